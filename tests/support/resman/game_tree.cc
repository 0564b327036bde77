#include "support/resman/game_tree.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "support/common/ascii_lower.h"
#include "support/common/resource_types.h"
#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/erf_encoder.h"
#include "support/containers/key_encoder.h"
#include "support/containers/zip_writer.h"
#include "support/gff/gff_encoder.h"
#include "support/tlk/tlk_encoder.h"

namespace kestrane {

namespace restest {
namespace {

// "name.ext" -> ("name", "ext"); no dot gives an empty extension.
std::pair<std::string, std::string> SplitName(const std::string& file_name) {
  // The last dot decides, so "a.b.utc" splits into "a.b" and "utc".
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) return {file_name, ""};
  return {file_name.substr(0, dot), file_name.substr(dot + 1)};
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

File TextFile(const std::string& name, const std::string& text) { return {name, Bytes(text)}; }

std::uint16_t TypeOfExtension(const std::string& extension) {
  const std::string lower = testtext::AsciiLower(extension);
  for (const testtypes::ResourceType& type : testtypes::kResourceTypes)
    if (lower == type.extension) return type.code;
  return 0xFFFF;
}

// Entries keep the order of |files|, and repeated names are passed on as they are. An extension
// that is not in the type table does not fail; its entry gets type 0xFFFF.
std::vector<std::uint8_t> EncodeErf(const std::vector<File>& files, int name_width,
                                    const std::string& file_type) {
  std::vector<erftest::Entry> entries;
  entries.reserve(files.size());
  for (const File& file : files) {
    auto [base, extension] = SplitName(file.name);
    entries.push_back({base, TypeOfExtension(extension), file.data});
  }
  erftest::EncodeOptions options;
  options.name_width = name_width;
  options.file_type = file_type;
  // The version follows the name width, so the two cannot disagree: 16 gives V1.0, and any other
  // width gives V3.2.
  options.version = name_width == 16 ? "V1.0" : "V3.2";
  return erftest::Encode(entries, options);
}

// Fields are added in a fixed order and only when they have content, so a default ModuleInfo gives
// a root struct with no fields at all.
std::vector<std::uint8_t> EncodeModuleIfo(const ModuleInfo& info) {
  gfftest::Struct root;
  root.type = 0xFFFFFFFFu;
  if (!info.name.empty())
    root.fields.push_back(gfftest::LocString("Mod_Name", 0xFFFFFFFFu, {{0, info.name}}));
  if (!info.custom_tlk.empty())
    root.fields.push_back(gfftest::ExoString("Mod_CustomTlk", info.custom_tlk));
  if (!info.haks.empty()) {
    std::vector<gfftest::Struct> elements;
    for (const std::string& hak : info.haks) {
      gfftest::Struct element;
      // Each element of this list carries struct type 8, while the area list below uses 6.
      element.type = 8;
      element.fields.push_back(gfftest::ExoString("Mod_Hak", hak));
      elements.push_back(element);
    }
    root.fields.push_back(gfftest::ListField("Mod_HakList", elements));
  }
  if (!info.areas.empty()) {
    std::vector<gfftest::Struct> elements;
    for (const std::string& area : info.areas) {
      gfftest::Struct element;
      element.type = 6;
      // Area names are stored as a ResRef, with a one-byte length, unlike the hak names above,
      // which are ExoStrings with a four-byte length.
      element.fields.push_back(gfftest::ResRefField("Area_Name", area));
      elements.push_back(element);
    }
    root.fields.push_back(gfftest::ListField("Mod_Area_list", elements));
  }
  gfftest::EncodeOptions options;
  options.file_type = "IFO ";
  return gfftest::Encode(root, options);
}

File ModuleIfoFile(const ModuleInfo& info) { return {"module.ifo", EncodeModuleIfo(info)}; }

// |guid| goes in unchecked as a VOID field, so its length word is simply guid.size(): 16 bytes
// give 16, and an empty vector gives a field of length 0.
std::vector<std::uint8_t> EncodeCampaignCam(const std::vector<std::uint8_t>& guid) {
  gfftest::Struct root;
  root.type = 0xFFFFFFFFu;
  root.fields.push_back(gfftest::Void("GUID", guid));
  root.fields.push_back(gfftest::ExoString("DisplayName", "Fixture campaign"));
  gfftest::EncodeOptions options;
  options.file_type = "CAM ";
  return gfftest::Encode(root, options);
}

// Both paths are set before the body runs, which AddDialogTlk relies on because it writes under
// install_.
GameTree::GameTree(const std::string& root) : home_(root + "/home"), install_(root + "/install") {
  testfs::MakeDirectories(home_);
  testfs::MakeDirectories(install_);
  AddDialogTlk({"Bad Strref"});
}

// The directory is created even when |files| is empty, so a test can have an empty module or
// override folder.
std::string GameTree::WriteFiles(const std::string& directory, const std::vector<File>& files) {
  testfs::MakeDirectories(directory);
  for (const File& file : files) testfs::WriteFile(directory + "/" + file.name, file.data);
  return directory;
}

std::string GameTree::AddModuleDirectory(Root root, const std::string& module,
                                         const std::vector<File>& files) {
  return WriteFiles(PathOf(root) + "/Modules/" + module, files);
}

std::string GameTree::AddModuleArchive(Root root, const std::string& module,
                                       const std::vector<File>& files, int name_width) {
  return WriteFile(root, "Modules/" + module + ".mod", EncodeErf(files, name_width, "MOD "));
}

// Uses the "MOD " file type, as a module archive does; only the folder and the extension differ.
// The name width is fixed at 32, which selects V3.2.
std::string GameTree::AddPwcArchive(Root root, const std::string& module,
                                    const std::vector<File>& files) {
  return WriteFile(root, "pwc/" + module + ".pwc", EncodeErf(files, 32, "MOD "));
}

std::string GameTree::AddNwmArchive(const std::string& module, const std::vector<File>& files) {
  return WriteFile(Root::kInstall, "nwm/" + module + ".nwm", EncodeErf(files, 32, "MOD "));
}

std::string GameTree::AddHak(Root root, const std::string& hak, const std::vector<File>& files,
                             int name_width) {
  return WriteFile(root, "HAK/" + hak + ".hak", EncodeErf(files, name_width, "HAK "));
}

std::string GameTree::AddOverrideFiles(Root root, const std::vector<File>& files) {
  return WriteFiles(PathOf(root) + "/override", files);
}

std::string GameTree::AddPwcFiles(Root root, const std::vector<File>& files) {
  return WriteFiles(PathOf(root) + "/pwc", files);
}

std::string GameTree::AddCampaign(Root root, const std::string& directory,
                                  const std::vector<std::uint8_t>& guid,
                                  const std::vector<File>& files) {
  const std::string path = PathOf(root) + "/Campaigns/" + directory;
  WriteFiles(path, files);
  // Written after |files|, so if they include a campaign.cam, the one made from |guid| is the
  // later write to that path.
  testfs::WriteFile(path + "/campaign.cam", EncodeCampaignCam(guid));
  return path;
}

std::string GameTree::AddDataZip(Root root, const std::string& zip_name,
                                 const std::vector<File>& files) {
  const std::string directory = PathOf(root) + "/Data";
  // The zip writer opens the target path directly and does not create folders, so Data has to
  // exist first.
  testfs::MakeDirectories(directory);
  std::vector<ziptest::Member> members;
  members.reserve(files.size());
  for (const File& file : files) members.push_back({file.name, file.data, true});
  const std::string path = directory + "/" + zip_name;
  ziptest::WriteZip(path, members);
  return path;
}

// Resources and keys are filled in the same loop, so the key at position i refers to resource i of
// the BIF. The method writes two files but returns only the path of the key file.
std::string GameTree::AddKeyArchive(const std::string& key, const std::string& bif,
                                    const std::vector<File>& files) {
  std::vector<biftest::Resource> resources;
  std::vector<keytest::Key> keys;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto [base, extension] = SplitName(files[i].name);
    const std::uint16_t type = TypeOfExtension(extension);
    resources.push_back({type, files[i].data, 0});
    // The BIF index is 0 because the key file lists a single BIF. That leaves the upper bits
    // clear, so the third file gets (0 << 20) | 2 = 2.
    keys.push_back({base, type, keytest::ResId(0, static_cast<std::uint32_t>(i))});
  }
  WriteFile(Root::kInstall, "data/" + bif + ".bif", biftest::Encode(resources));
  // The name inside the key file uses a backslash, as the game stores it, while the file on disk
  // is written with a forward slash. Both must name the same BIF.
  return WriteFile(Root::kInstall, key + ".key",
                   keytest::Encode({keytest::Bif{"data\\" + bif + ".bif"}}, keys));
}

std::string GameTree::AddTalkTable(Root root, const std::string& name,
                                   const std::vector<std::string>& strings) {
  return WriteFile(root, "tlk/" + name + ".tlk", tlktest::Encode(strings));
}

std::string GameTree::AddDialogTlk(const std::vector<std::string>& strings) {
  return WriteFile(Root::kInstall, "dialog.tlk", tlktest::Encode(strings));
}

// |relative| is joined with a forward slash and must not start with one. Archive and talk-table
// methods return the path built here.
std::string GameTree::WriteFile(Root root, const std::string& relative,
                                const std::vector<std::uint8_t>& bytes) {
  const std::string path = PathOf(root) + "/" + relative;
  testfs::WriteFile(path, bytes);
  return path;
}

// The member does the work: its constructor receives the directory here, and the defaulted
// destructor ends its lifetime with this object's.
ScopedTmpDir::ScopedTmpDir(const std::string& directory) : variables_(directory) {}

ScopedTmpDir::~ScopedTmpDir() = default;

}  // namespace restest

}  // namespace kestrane
