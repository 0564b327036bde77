// The templates that matched instances over a run, gathered area by area as
// the areas end (while the workers prepare the next ones), so that the
// summary at the end of a run of thousands of templates has only the
// -template options to look up.
#ifndef KESTRANE_APP_MATCHED_TEMPLATES_H_
#define KESTRANE_APP_MATCHED_TEMPLATES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/area_record.h"
#include "common/res_ref.h"

namespace kestrane {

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
  // A template name (lower case) once, with the template types of the
  // kinds whose instances it matched: one type nearly always.
  struct Name {
    std::string text;
    ResType type;
    std::vector<ResType> more_types;
    bool Has(ResType wanted) const;
  };
  // One place of the open-addressed table over the names: part of the
  // name's hash beside its number, so that a lookup reads one place and,
  // when the hash agrees, the name (a node map with a copy of each name
  // cost more than the rest of the summary).
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t name = kFree;
  };
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;

  std::size_t SlotOf(std::string_view name, std::size_t hash) const;
  const Name* Find(std::string_view name) const;
  void Grow();

  std::vector<Slot> slots_;  // a power of two of them, at most half in use
  std::vector<Name> names_;
  std::vector<std::size_t> hashes_;  // beside names_
  std::size_t areas_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_MATCHED_TEMPLATES_H_
