// The templates whose instances a run refreshes, as the -template options
// name them: names in any letter case, a name with the extension of its
// kind's template type ("guard01.utc", as the log names templates), and
// patterns with * and ? ("ptp_*", "*").
#ifndef KESTRANE_APP_TEMPLATE_CHOICE_H_
#define KESTRANE_APP_TEMPLATE_CHOICE_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "common/res_ref.h"

class TemplateChoice {
 public:
  explicit TemplateChoice(const std::vector<std::string>& template_names);

  // |name| is an instance's template name as ResRefToString gives it (lower
  // case); |template_type| is the template type of the instance's kind. One
  // hash lookup; the patterns are tried only when no name matches.
  bool IsChosen(const std::string& name, ResType template_type) const;

 private:
  // The template types a name chooses: every type when it was given once
  // without an extension, otherwise those its extensions named.
  struct Types {
    bool every = false;
    std::vector<ResType> listed;
  };
  struct Pattern {
    std::string text;  // lower case, for the directory listing's wildcard match
    ResType type;      // InvalidResType: templates of every type
  };

  void AddName(const std::string& name, ResType type);

  std::unordered_map<std::string, Types> names_;  // keys in lower case
  std::vector<Pattern> patterns_;  // each pattern and type once, in command-line order
};

#endif  // KESTRANE_APP_TEMPLATE_CHOICE_H_
