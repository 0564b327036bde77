// The generated module shapes the benchmarks measure: the modules builders
// have, and a base with one doubling per dimension.
#ifndef KESTRANE_BENCH_MODULE_SHAPES_H_
#define KESTRANE_BENCH_MODULE_SHAPES_H_

#include <vector>

#include "support/app/generated_module.h"

namespace kestrane {

struct NamedShape {
  const char* name;
  apptest::ModuleShape shape;
};

// The three modules builders measured, and one enormous area.
std::vector<NamedShape> ModuleShapes();
// A base and one doubling per dimension; equal areas, so only the one
// dimension changes.
std::vector<NamedShape> ScalingShapes();

}  // namespace kestrane

#endif  // KESTRANE_BENCH_MODULE_SHAPES_H_
