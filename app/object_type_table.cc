#include "app/object_type_table.h"

namespace kestrane {

const ObjectTypeRow kObjectTypeTable[kObjectTypeCount] = {
    {20, "tree", "TreeList", 3003},
    {12, "waypoint", "WaypointList", 2058},
    {22, "placedeffect", "PlacedFXList", 3011},
    {9, "placeable", "Placeable List", 2044},
    {10, "door", "Door List", 2042},
    {6, "item", "List", 2025},
    {19, "environmentobject", "EnvironmentList", 2044},
    {21, "light", "LightList", 3005},
    {5, "creature", "Creature List", 2027},
    {7, "trigger", "TriggerList", 2032},
    {16, "sound", "SoundList", 2035},
    {18, "staticcamera", "StaticCameraList", 3001},
    {14, "store", "StoreList", 2051},
    // Added after the others so that the order of the kinds before it stays.
    {13, "encounter", "Encounter List", 2040},
};

}  // namespace kestrane
