#include "app/placement_labels.h"

#include <string_view>

#include "gff/gff_reader.h"
#include "platform/ascii.h"

namespace kestrane {

bool IsPlacementLabel(const std::string& label) {
  // Every template's labels pass here: compared in lower case, by length first.
  static constexpr std::string_view kLabels[] = {
      "x",            "y",            "z",            "xposition",    "yposition",
      "zposition",    "position",     "orientation",  "bearing",      "xorientation",
      "yorientation", "zorientation", "orientationx", "orientationy", "orientationz",
      "orientationw", "objectid",     "id",           "uuid"};
  char lowered[16];
  if (label.empty() || label.size() > sizeof(lowered)) return false;
  for (std::size_t i = 0; i < label.size(); ++i) lowered[i] = AsciiToLower(label[i]);
  const std::string_view text(lowered, label.size());
  if (text.find("guid") != std::string_view::npos) return true;
  // The known labels start with one of these letters; most labels do not.
  if (std::string_view("xyzpobiu").find(text[0]) == std::string_view::npos) return false;
  for (const std::string_view known : kLabels) {
    if (known == text) return true;
  }
  return false;
}

std::vector<std::string> PlacementLabels(const GffReaderStruct& root) {
  std::vector<std::string> labels;
  std::string label;
  for (std::uint32_t i = 0, count = root.GetFieldCount(); i < count; ++i) {
    if (root.GetFieldName(i, &label) && IsPlacementLabel(label)) labels.push_back(label);
  }
  return labels;
}

}  // namespace kestrane
