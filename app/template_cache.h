// The templates of a run, each located, read and checked once and shared by
// every instance made from it. A template that could not be located or
// loaded keeps its failure and the lines logged on the way, so that each of
// its instances fails the same way, with the same lines, as the first did.
#ifndef KESTRANE_APP_TEMPLATE_CACHE_H_
#define KESTRANE_APP_TEMPLATE_CACHE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/placement_labels.h"
#include "common/hash_map.h"
#include "common/log_buffer.h"
#include "common/res_ref.h"
#include "common/typed_res_ref.h"
#include "gff/gff_json_writer.h"
#include "gff/gff_template_fields.h"

namespace kestrane {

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
    // Its top-level position and identity labels (see PlacementLabels).
    std::vector<std::string> placement_labels;
    // For a template in JSON form, what a rewrite takes of its text; null
    // for one in GFF form.
    std::shared_ptr<const GffJsonTemplateText> json_text;

   private:
    friend class TemplateCache;
    // Its fields, copied once for its instances after the first (see
    // Copies); null when one of them cannot be copied on its own. A mutex
    // and a flag rather than std::call_once, whose completion costs a
    // system call (a wake-up of waiters) even when nobody waits.
    mutable std::atomic<std::uint32_t> uses_{0};
    mutable std::atomic<bool> copied_{false};
    mutable std::mutex copying_;
    mutable std::unique_ptr<const GffTemplateFields> fields_;
    mutable const GffArena* arena_ = nullptr;  // where fields_ was made
    // Its own "TemplateResRef" (see OwnTemplateResRef), once read.
    mutable std::atomic<bool> own_read_{false};
    mutable bool has_own_ = false;
    mutable ResRef own_{};
  };

  // |workers|: the run's workers, whose number of threads free the
  // templates at the end (see ~TemplateCache).
  explicit TemplateCache(ResourceManager* manager, unsigned workers = 1);
  ~TemplateCache();
  TemplateCache(const TemplateCache&) = delete;
  TemplateCache& operator=(const TemplateCache&) = delete;

  // The template |name| of |type|, loaded on first use. Safe to call from
  // several threads; the entry stays valid as long as the cache.
  const Template& Get(const ResRef& name, ResType type);
  // The copies of a loaded template's fields for one more instance, made
  // when the second instance asks: the first copies from the bytes, so a
  // template used once costs no copies (nor their memory). Null for the
  // first, and for a template with a field that cannot be copied on its
  // own: such an instance copies from the bytes and fails as it always has.
  // Safe to call from several threads.
  const GffTemplateFields* Copies(const Template& value);
  // A template's own "TemplateResRef", read from its bytes once for every
  // area that meets it; false when it has none. Only for a template whose
  // copies exist, so that the reader over its bytes cannot fail. Safe to
  // call from several threads.
  bool OwnTemplateResRef(const Template& value, ResRef* own);

  // The label table of the copies, which the trees they go into share.
  const std::shared_ptr<GffLabelTable>& labels() const { return labels_; }

 private:
  struct Entry {
    std::atomic<bool> loaded{false};
    std::mutex loading;
    Template value;
  };

  void Load(const ResRef& name, ResType type, Template* value);
  // An arena for one copy of a template's fields, lent to one copy at a
  // time: the copies of many templates share a few arenas, instead of each
  // leaving most of a slab of its own unused.
  GffArena* LendArena();
  void ReturnArena(GffArena* arena);
  // Frees the entries on up to |workers_| threads, the copies made in one
  // arena on one thread; what it cannot take ends with the maps.
  void FreeEntriesSideBySide() noexcept;

  // Workers look templates up all the time: the entries, by type and
  // lower-case name, are spread over several maps with a lock each.
  struct Shard {
    std::mutex mutex;
    HashMap<TypedResRef, std::unique_ptr<Entry>, TypedResRefHash> entries;
  };
  static constexpr std::size_t kShards = 32;

  ResourceManager* manager_;
  unsigned workers_;
  PlacementLabelCheck placement_check_;
  std::shared_ptr<GffLabelTable> labels_ = std::make_shared<GffLabelTable>();
  // The arenas of the copies; they end after the entries that hold them.
  std::mutex arenas_mutex_;
  std::vector<std::unique_ptr<GffArena>> arenas_;
  std::vector<GffArena*> idle_arenas_;
  Shard shards_[kShards];
};

}  // namespace kestrane

#endif  // KESTRANE_APP_TEMPLATE_CACHE_H_
