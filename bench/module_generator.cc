// Writes one of the benchmarks' generated modules into a directory, for
// profiling and for comparing two builds on the same input:
//   module_generator [-sourcetree] <shape> <directory> [pack]
// prints the arguments of a full refresh one per line (a response file for
// the tool) and lists the shapes when the name is unknown. With "pack" the
// module is kept as an archive, <module directory>.mod, as a toolset packs it.
// With -sourcetree the module is also written as a JSON source tree
// (<directory>/Module Src) and the arguments refresh that.
#include <cstdio>
#include <string>
#include <vector>

#include "module_shapes.h"
#include "support/app/generated_module.h"
#include "support/app/generated_source_tree.h"
#include "support/app/module_archive.h"

using namespace kestrane;

namespace {

std::vector<NamedShape> AllShapes() {
  std::vector<NamedShape> shapes = ModuleShapes();
  for (const NamedShape& shape : ScalingShapes()) shapes.push_back(shape);
  return shapes;
}

}  // namespace

int main(int argc, char** argv) {
  const bool source_tree = argc > 1 && std::string(argv[1]) == "-sourcetree";
  if (source_tree) {
    ++argv;
    --argc;
  }
  const std::vector<NamedShape> shapes = AllShapes();
  const NamedShape* chosen = nullptr;
  for (const NamedShape& shape : shapes) {
    if ((argc == 3 || (argc == 4 && argv[3] == std::string("pack"))) &&
        shape.name == std::string(argv[1]))
      chosen = &shape;
  }
  if (chosen == nullptr) {
    std::fprintf(stderr,
                 "usage: module_generator [-sourcetree] <shape> <directory> [pack]\nshapes:");
    for (const NamedShape& shape : shapes) std::fprintf(stderr, " %s", shape.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const apptest::GeneratedModule module = apptest::GenerateModule(argv[2], chosen->shape);
  std::vector<std::string> arguments = apptest::FullRefreshArguments(module, chosen->shape);
  if (source_tree) {
    const std::string tree = std::string(argv[2]) + "/Module Src";
    apptest::MakeSourceTree(module, tree);
    arguments = apptest::SourceTreeArguments(arguments, tree);
    std::fprintf(stderr, "source tree: %s\n", tree.c_str());
  }
  for (const std::string& argument : arguments) std::printf("%s\n", argument.c_str());
  if (argc == 4) {
    const std::string archive = apptest::PackModuleInPlace(
        module.module_directory, apptest::ModuleArchiveOptions(chosen->shape.nwn1 ? 16 : 32));
    std::fprintf(stderr, "module archive: %s\n", archive.c_str());
    return 0;
  }
  std::fprintf(stderr, "module directory: %s\n", module.module_directory.c_str());
  return 0;
}
