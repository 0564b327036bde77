// Labels that place an instance or name it as one of a kind: copied from a
// template, they would move every instance to one spot or give them all one
// identity. No blueprint the game's toolset makes holds them, but one made
// by another tool might.
#ifndef KESTRANE_APP_PLACEMENT_LABELS_H_
#define KESTRANE_APP_PLACEMENT_LABELS_H_

#include <string>
#include <vector>

namespace kestrane {

class GffReaderStruct;

// Whether |label| is a position, orientation or identity label (X,
// XPosition, Position, Orientation, Bearing, XOrientation, ObjectId, a GUID
// ...), in any letter case.
bool IsPlacementLabel(const std::string& label);

// The top-level labels of |root| that IsPlacementLabel takes, in order.
std::vector<std::string> PlacementLabels(const GffReaderStruct& root);

}  // namespace kestrane

#endif  // KESTRANE_APP_PLACEMENT_LABELS_H_
