#include "support/app/generated_source_tree.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/common/ascii_lower.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"
#include "support/gff/gff_json_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

namespace fs = std::filesystem;

bool IsTemplateExtension(const std::string& extension) {
  static const char* const kTemplates[] = {".utc", ".utp", ".utd", ".uti", ".utw",
                                           ".utt", ".uts", ".utm", ".utr", ".upe"};
  return std::find(std::begin(kTemplates), std::end(kTemplates), extension) != std::end(kTemplates);
}

}  // namespace

GeneratedSourceTree MakeSourceTree(const GeneratedModule& module, const std::string& directory) {
  GeneratedSourceTree tree;
  tree.directory = directory;
  // Where each file of the module directory went.
  std::map<std::string, std::string> moved;
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(module.module_directory)) {
    entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  int gff_files = 0;
  int templates = 0;
  for (const fs::path& path : entries) {
    const std::string name = path.filename().string();
    const std::string extension = testtext::AsciiLower(path.extension().string());
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(path.string());
    const std::string folder =
        directory + "/src/" + (extension.empty() ? std::string("other") : extension.substr(1));
    testfs::MakeDirectories(folder);
    // One template in forty stays in binary form, as trees hold a few.
    const bool binary_template = IsTemplateExtension(extension) && templates++ % 40 == 5;
    std::string target = folder + "/" + name;
    if (!gfftest::IsBinaryGff(bytes) || binary_template) {
      testfs::WriteFile(target, bytes);
    } else {
      gfftest::JsonStyle style;
      style.raw_bytes = ++gff_files % 3 == 0;
      style.mixed_floats = true;
      target += ".json";
      testfs::WriteFile(target, gfftest::GffToJson(bytes, style));
    }
    moved[path.string()] = target;
  }
  auto in_tree = [&moved](const std::string& file) {
    auto it = moved.find(file);
    return it == moved.end() ? file : it->second;
  };
  for (const std::string& file : module.are_files) tree.are_files.push_back(in_tree(file));
  for (const std::string& file : module.git_files) {
    tree.git_files.push_back(in_tree(file));
    const std::uint64_t size = fs::file_size(tree.git_files.back());
    tree.git_bytes += size;
    tree.largest_git_bytes = std::max(tree.largest_git_bytes, size);
  }
  for (const std::string& file : module.template_files) {
    tree.template_files.push_back(in_tree(file));
  }
  return tree;
}

std::vector<std::string> SourceTreeArguments(std::vector<std::string> arguments,
                                             const std::string& tree) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-module") {
      arguments[i] = "-sourcetree";
      arguments[i + 1] = tree;
    }
  }
  return arguments;
}

}  // namespace apptest

}  // namespace kestrane
