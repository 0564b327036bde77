// The templates whose instances a run refreshes, as the -template options
// name them: names in any letter case, a name with the extension of its
// kind's template type ("guard01.utc", as the log names templates), and
// patterns with * and ? ("ptp_*", "*").
#ifndef KESTRANE_APP_TEMPLATE_CHOICE_H_
#define KESTRANE_APP_TEMPLATE_CHOICE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/res_ref.h"

namespace kestrane {

class TemplateChoice {
 public:
  explicit TemplateChoice(const std::vector<std::string>& template_names);

  // A -template option as the choice reads it: in lower case, without the
  // extension of a template type, and that type (InvalidResType: a name
  // for every type, or a name whose last dot starts no type's extension).
  static std::pair<std::string, ResType> NameOf(const std::string& given);
  // Whether a name from NameOf is a pattern, with * or ?.
  static bool IsPattern(const std::string& name);

  // |name| is an instance's template name as ResRefToString gives it (lower
  // case); |template_type| is the template type of the instance's kind. One
  // hash lookup; the patterns are tried only when no name matches.
  bool IsChosen(std::string_view name, ResType template_type) const;

 private:
  // A name once, with the template types it chooses: every type when it was
  // given once without an extension, otherwise those its extensions named. A
  // name has at most a resource name's 32 characters: a longer one names no
  // instance's template.
  struct Entry {
    char text[32] = {};
    std::uint8_t length = 0;
    bool every = false;
    std::vector<ResType> listed;
    std::string_view Text() const { return std::string_view(text, length); }
  };
  // One place of the open-addressed table over the entries: part of the
  // name's hash beside the entry's number, so that the table stays small
  // (16,000 names take a quarter of a megabyte) and a lookup reads an entry
  // only when the hash agrees.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = kFree;
  };
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  struct Pattern {
    std::string text;  // lower case, for the directory listing's wildcard match
    ResType type;      // InvalidResType: templates of every type
  };

  void AddName(const std::string& name, ResType type);
  std::size_t SlotOf(std::string_view name, std::size_t hash) const;

  std::vector<Slot> slots_;        // a power of two of them, at most half in use
  std::vector<Entry> entries_;     // in the order the names were first given
  std::vector<Pattern> patterns_;  // each pattern and type once, in command-line order
};

}  // namespace kestrane

#endif  // KESTRANE_APP_TEMPLATE_CHOICE_H_
