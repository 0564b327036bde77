// Labels that place an instance or name it as one of a kind: copied from a
// template, they would move every instance to one spot or give them all one
// identity. No blueprint the game's toolset makes holds them, but one made
// by another tool might.
#ifndef KESTRANE_APP_PLACEMENT_LABELS_H_
#define KESTRANE_APP_PLACEMENT_LABELS_H_

#include <mutex>
#include <string>
#include <vector>

#include "common/hash_map.h"

namespace kestrane {

class GffReader;
class GffReaderStruct;

// Whether |label| is a position, orientation or identity label (X,
// XPosition, Position, Orientation, Bearing, XOrientation, ObjectId, a GUID
// ...), in any letter case.
bool IsPlacementLabel(const std::string& label);

// The top-level labels of |root| that IsPlacementLabel takes, in order.
std::vector<std::string> PlacementLabels(const GffReaderStruct& root);

// PlacementLabels of many files' roots, for a run's templates: a label
// block that holds no such label at all gives every file that has it an
// empty list without a look at its fields. The templates of one kind mostly
// share one block, and nearly every block holds none. Safe to call from
// several threads.
class PlacementLabelCheck {
 public:
  std::vector<std::string> LabelsOf(const GffReader& reader);

 private:
  // Whether no label of the block is a placement label, at its first sight.
  static bool HoldsNone(std::string_view records);

  std::mutex mutex_;
  // The blocks known to hold none, by their bytes; a few hundred at most in
  // a module, and never more than kMostBlocks of at most kMostLabels.
  TextMap<bool> clean_blocks_;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_PLACEMENT_LABELS_H_
