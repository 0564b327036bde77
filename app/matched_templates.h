// The templates that matched instances over a run, gathered area by area as
// the areas end (while the workers prepare the next ones), so that the
// summary at the end of a run of thousands of templates has only the
// -template options to look up.
#ifndef KESTRANE_APP_MATCHED_TEMPLATES_H_
#define KESTRANE_APP_MATCHED_TEMPLATES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/area_record.h"
#include "common/res_ref.h"

class MatchedTemplates {
 public:
  // Adds the templates |area| matched.
  void Add(const AreaRecord& area);
  // How many areas were added.
  std::size_t areas() const { return areas_; }

  // Whether one -template option chose any instance: a name is looked up
  // as the choice reads it, a pattern is tried on every matched name and
  // type.
  bool MatchedAny(const std::string& option) const;

 private:
  // Keys, each once, in an open-addressed table of their numbers: a node
  // per key (with a copy of its name) cost more than the rest of the
  // summary.
  template <typename Key>
  class KeySet {
   public:
    void Insert(const Key& key, std::size_t hash);
    bool Contains(const Key& key, std::size_t hash) const;
    const std::vector<Key>& keys() const { return keys_; }

   private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot {
      std::uint32_t hash = 0;
      std::uint32_t key = kFree;
    };
    std::size_t SlotOf(const Key& key, std::size_t hash) const;
    void Grow();

    std::vector<Slot> slots_;  // a power of two of them, at most half in use
    std::vector<Key> keys_;
    std::vector<std::size_t> hashes_;  // beside keys_
  };

  // A template name (lower case) with the template type of the kind whose
  // instance it matched.
  using Pair = std::pair<std::string, ResType>;

  KeySet<std::string> names_;
  KeySet<Pair> pairs_;
  std::size_t areas_ = 0;
};

#endif  // KESTRANE_APP_MATCHED_TEMPLATES_H_
