// The templates of a run, each located, read and checked once and shared by
// every instance made from it. A template that could not be located or
// loaded keeps its failure and the lines logged on the way, so that each of
// its instances fails the same way, with the same lines, as the first did.
#ifndef KESTRANE_APP_TEMPLATE_CACHE_H_
#define KESTRANE_APP_TEMPLATE_CACHE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/log_capture.h"
#include "common/res_ref.h"
#include "gff/gff_template_fields.h"

class ResourceManager;

class TemplateCache {
 public:
  enum class Outcome { kLoaded, kNotLocated, kNotLoaded };

  struct Template {
    Outcome outcome = Outcome::kLoaded;
    std::string error;  // the failure's text
    LogBuffer lines;    // what locating and loading the template logged
    // The template file, for readers over memory; its demand is released
    // as soon as it has been read.
    std::vector<std::uint8_t> bytes;
    // The file or directory it came from (a hak, the override directory).
    std::string source;
    // Its fields, copied once for all its instances; null when one of them
    // cannot be copied on its own, so that each instance copies from the
    // bytes and fails as it always has.
    std::unique_ptr<const GffTemplateFields> fields;
  };

  explicit TemplateCache(ResourceManager* manager);
  ~TemplateCache();
  TemplateCache(const TemplateCache&) = delete;
  TemplateCache& operator=(const TemplateCache&) = delete;

  // The template |name| of |type|, loaded on first use. Safe to call from
  // several threads; the entry stays valid as long as the cache.
  const Template& Get(const ResRef& name, ResType type);

 private:
  struct Entry {
    std::once_flag loaded;
    Template value;
  };
  // Lookups spread over several maps, each with its own lock.
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries;
  };
  static constexpr std::size_t kShards = 32;

  void Load(const ResRef& name, ResType type, Template* value);
  void LoadBytes(const ResRef& name, ResType type, Template* value);

  ResourceManager* manager_;
  Shard shards_[kShards];
};

#endif  // KESTRANE_APP_TEMPLATE_CACHE_H_
