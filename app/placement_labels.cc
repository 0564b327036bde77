#include "app/placement_labels.h"

#include "gff/gff_reader.h"
#include "platform/ascii.h"

namespace kestrane {

bool IsPlacementLabel(const std::string& label) {
  static const char* const kLabels[] = {"X",
                                        "Y",
                                        "Z",
                                        "XPosition",
                                        "YPosition",
                                        "ZPosition",
                                        "Position",
                                        "Orientation",
                                        "Bearing",
                                        "XOrientation",
                                        "YOrientation",
                                        "ZOrientation",
                                        "OrientationX",
                                        "OrientationY",
                                        "OrientationZ",
                                        "OrientationW",
                                        "ObjectId",
                                        "Id",
                                        "UUID"};
  for (const char* known : kLabels) {
    if (AsciiEqualsIgnoreCase(label, known)) return true;
  }
  return AsciiLowerCase(label).find("guid") != std::string::npos;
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
