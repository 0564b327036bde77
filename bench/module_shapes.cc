#include "module_shapes.h"

#include <cstdint>

namespace kestrane {

using apptest::ModuleShape;

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

ModuleShape Shape(bool nwn1, int areas, std::uint64_t git_megabytes, double largest_megabytes,
                  int templates, int refreshes, int fields) {
  ModuleShape shape;
  shape.nwn1 = nwn1;
  shape.areas = areas;
  shape.git_bytes = git_megabytes * kMegabyte;
  // The size may be fractional and is cut to whole bytes: 1.2 gives 1258291.
  shape.largest_git_bytes = static_cast<std::uint64_t>(largest_megabytes * kMegabyte);
  shape.templates = templates;
  shape.refreshes = refreshes;
  shape.fields_per_instance = fields;
  return shape;
}

}  // namespace

std::vector<NamedShape> ModuleShapes() {
  ModuleShape one_area;
  one_area.areas = 1;
  one_area.instances = 100000;
  one_area.spread = false;
  one_area.fields_per_instance = 40;
  one_area.templates = 2000;
  one_area.refreshes = 30000;
  return {
      {"nwn1_87_areas", Shape(true, 87, 18, 1.2, 5928, 1694, 40)},
      {"nwn1_187_areas", Shape(true, 187, 55, 1.6, 16284, 40960, 40)},
      {"nwn2_297_areas", Shape(false, 297, 110, 1.6, 4738, 20000, 80)},
      {"one_area_100k", one_area},
  };
}

std::vector<NamedShape> ScalingShapes() {
  ModuleShape base;
  base.spread = false;
  base.areas = 40;
  // Forty areas with 250 instances each.
  base.instances = 40 * 250;
  base.fields_per_instance = 40;
  base.templates = 2000;
  base.refreshes = 5000;
  std::vector<NamedShape> shapes = {{"base", base}};
  ModuleShape areas = base;
  areas.areas *= 2;
  // Instances and refreshes grow with the areas, so each area still holds 250 instances and the
  // same share of the refreshes.
  areas.instances *= 2;
  areas.refreshes *= 2;
  shapes.push_back({"areas_x2", areas});
  ModuleShape per_area = base;
  per_area.instances *= 2;
  per_area.refreshes *= 2;
  shapes.push_back({"instances_per_area_x2", per_area});
  ModuleShape fields = base;
  fields.fields_per_instance *= 2;
  shapes.push_back({"fields_per_instance_x2", fields});
  ModuleShape names = base;
  names.templates *= 2;
  shapes.push_back({"template_names_x2", names});
  return shapes;
}

}  // namespace kestrane
