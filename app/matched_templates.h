// The templates that matched instances over a run, gathered area by area as
// the areas end (while the workers prepare the next ones), so that the
// summary at the end of a run of thousands of templates has only the
// -template options to look up.
#ifndef KESTRANE_APP_MATCHED_TEMPLATES_H_
#define KESTRANE_APP_MATCHED_TEMPLATES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "app/area_record.h"
#include "common/hash_map.h"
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
  // The template types of the kinds whose instances a name (lower case)
  // matched: one type nearly always.
  struct Types {
    ResType type;
    std::vector<ResType> more;
    bool Has(ResType wanted) const;
  };

  TextMap<Types> names_;
  std::size_t areas_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_MATCHED_TEMPLATES_H_
