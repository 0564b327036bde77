#include "support/app/module_archive.h"

#include <cctype>

#include "common/res_ref.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace apptest {

erftest::EncodeOptions ModuleArchiveOptions(int name_width) {
  erftest::EncodeOptions options;
  options.name_width = name_width;
  options.file_type = "MOD ";
  options.version = name_width == 16 ? "V1.0" : "V1.1";
  options.strings = {{0, "A module kept as one archive"}, {3, "Ein Modul in einem Archiv"}};
  options.build_year = 126;
  options.build_day = 361;
  options.description_strref = 0x01000007;
  return options;
}

std::vector<std::uint8_t> PackDirectory(const std::string& directory,
                                        const erftest::EncodeOptions& options) {
  std::vector<erftest::Entry> entries;
  for (const std::string& name : testfs::ListNames(directory)) {
    const std::size_t dot = name.rfind('.');
    std::string stem = name.substr(0, dot);
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    erftest::Entry entry{stem, ExtToResType(name.substr(dot + 1).c_str()),
                         testfs::ReadFile(directory + "/" + name)};
    if (name == "module.ifo")
      entries.insert(entries.begin(), std::move(entry));
    else
      entries.push_back(std::move(entry));
  }
  return erftest::Encode(entries, options);
}

std::string PackModuleInPlace(const std::string& module_directory,
                              const erftest::EncodeOptions& options) {
  const std::string archive = module_directory + ".mod";
  testfs::WriteFile(archive, PackDirectory(module_directory, options));
  testfs::RemoveTree(module_directory);
  return archive;
}

}  // namespace apptest

}  // namespace kestrane
