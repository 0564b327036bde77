// The templates whose instances a run refreshes, as the -template options
// name them: names in any letter case, a name with the extension of its
// kind's template type ("guard01.utc", as the log names templates), and
// patterns with * and ? ("ptp_*", "*").
#ifndef KESTRANE_APP_TEMPLATE_CHOICE_H_
#define KESTRANE_APP_TEMPLATE_CHOICE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/hash_map.h"
#include "common/res_ref.h"

namespace kestrane {

class TemplateChoice {
 public:
  explicit TemplateChoice(const std::vector<std::string>& template_names);

  // A -template option as the choice reads it: in lower case, without the
  // extension of a template type, and that type (kInvalidResType: a name
  // for every type, or a name whose last dot starts no type's extension).
  static std::pair<std::string, ResType> NameOf(const std::string& given);
  // Whether a name from NameOf is a pattern, with * or ?.
  static bool IsPattern(const std::string& name);

  // |name| is an instance's template name as ResRefToString gives it (lower
  // case); |template_type| is the template type of the instance's kind. One
  // hash lookup; the patterns are tried only when no name matches.
  bool IsChosen(std::string_view name, ResType template_type) const;

 private:
  // The template types a name chooses: every type when it was given once
  // without an extension, otherwise those its extensions named.
  struct Types {
    bool every = false;
    std::vector<ResType> listed;
  };
  struct Pattern {
    std::string text;  // lower case, for the directory listing's wildcard match
    ResType type;      // kInvalidResType: templates of every type
  };

  void AddName(const std::string& name, ResType type);

  // Names of at most a resource name's 32 characters: a longer one names no
  // instance's template.
  TextMap<Types> names_;
  std::vector<Pattern> patterns_;  // each pattern and type once, in command-line order
};

}  // namespace kestrane

#endif  // KESTRANE_APP_TEMPLATE_CHOICE_H_
