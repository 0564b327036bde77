// Game directory trees for resource-manager and end-to-end tests: the
// user's home directory and the installation directory, laid out the way
// the game lays them out, filled from the fixture encoders.
//
//   <root>/home/Modules/<module>/...      directory module
//   <root>/home/Modules/<module>.mod      module archive
//   <root>/home/pwc/<module>.pwc          persistent-world archive
//   <root>/home/HAK/<hak>.hak             hak pack
//   <root>/home/override/...              loose override files
//   <root>/home/Campaigns/<dir>/campaign.cam
//   <root>/home/Data/<name>.zip           data archive
//   <root>/home/tlk/<name>.tlk            custom talk table
//   <root>/install/...                    the same kinds, plus nwm/ and dialog.tlk
//
// Every Add... call creates what is missing on the way and returns the full
// path of what it wrote.
#ifndef KESTRANE_TESTS_SUPPORT_RESMAN_GAME_TREE_H_
#define KESTRANE_TESTS_SUPPORT_RESMAN_GAME_TREE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "support/common/test_system.h"

namespace kestrane {

namespace restest {

// One resource file: its name with extension ("goblin01.utc") and its bytes.
// In archives the name's base becomes the entry name (as given, so case is
// kept) and the extension its type code.
struct File {
  std::string name;
  std::vector<std::uint8_t> data;
};

// A file whose bytes are the text (convenient for marker contents).
File TextFile(const std::string& name, const std::string& text);

// The game's type code for an extension (any letter case), or 0xFFFF.
// A table of the fixtures' own, kept apart from the product's.
std::uint16_t TypeOfExtension(const std::string& extension);

// ERF archive bytes of the files; |name_width| 32 (second game) or 16
// (first game). |file_type| is "MOD ", "HAK ", "ERF ", ...
std::vector<std::uint8_t> EncodeErf(const std::vector<File>& files, int name_width = 32,
                                    const std::string& file_type = "MOD ");

// What a module.ifo says about the module. Empty fields are left out of
// the file (no "Mod_CustomTlk", no "Mod_Name", ...).
struct ModuleInfo {
  std::string name;                // "Mod_Name" (localized string, no STRREF)
  std::string custom_tlk;          // "Mod_CustomTlk"
  std::vector<std::string> haks;   // "Mod_HakList" elements with "Mod_Hak"
  std::vector<std::string> areas;  // "Mod_Area_list" elements with "Area_Name"
};
std::vector<std::uint8_t> EncodeModuleIfo(const ModuleInfo& info);
// module.ifo as a File, ready to go into a module directory or archive.
File ModuleIfoFile(const ModuleInfo& info = {});

// A campaign.cam GFF whose VOID field "GUID" holds |guid| (any length, so
// malformed GUIDs can be written too).
std::vector<std::uint8_t> EncodeCampaignCam(const std::vector<std::uint8_t>& guid);

enum class Root { kHome, kInstall };

class GameTree {
 public:
  // Creates <root>/home and <root>/install/dialog.tlk: a real installation
  // always has its base talk table (here one string, "Bad Strref"), and
  // without one every load warns. Replace it with AddDialogTlk, or delete it.
  explicit GameTree(const std::string& root);

  const std::string& home() const { return home_; }
  const std::string& install() const { return install_; }
  const std::string& PathOf(Root root) const { return root == Root::kHome ? home_ : install_; }

  // Modules/<module>/ holding the files.
  std::string AddModuleDirectory(Root root, const std::string& module,
                                 const std::vector<File>& files);
  // Modules/<module>.mod.
  std::string AddModuleArchive(Root root, const std::string& module, const std::vector<File>& files,
                               int name_width = 32);
  // pwc/<module>.pwc.
  std::string AddPwcArchive(Root root, const std::string& module, const std::vector<File>& files);
  // install/nwm/<module>.nwm.
  std::string AddNwmArchive(const std::string& module, const std::vector<File>& files);
  // HAK/<hak>.hak.
  std::string AddHak(Root root, const std::string& hak, const std::vector<File>& files,
                     int name_width = 32);
  // Loose files in override/ or pwc/; returns the directory.
  std::string AddOverrideFiles(Root root, const std::vector<File>& files);
  std::string AddPwcFiles(Root root, const std::vector<File>& files);
  // Campaigns/<directory>/campaign.cam with |guid|, plus the files; returns
  // the campaign directory.
  std::string AddCampaign(Root root, const std::string& directory,
                          const std::vector<std::uint8_t>& guid,
                          const std::vector<File>& files = {});
  // Data/<zip_name> (give the extension, e.g. "2da.zip"); members are the
  // files' names as given (they may contain "/" folders).
  std::string AddDataZip(Root root, const std::string& zip_name, const std::vector<File>& files);
  // install/<key>.key indexing one BIF, install/data/<bif>.bif, that holds
  // the files (first-game data; names cut to 16 characters).
  std::string AddKeyArchive(const std::string& key, const std::string& bif,
                            const std::vector<File>& files);
  // tlk/<name>.tlk with the strings at indices 0, 1, ...
  std::string AddTalkTable(Root root, const std::string& name,
                           const std::vector<std::string>& strings);
  // install/dialog.tlk.
  std::string AddDialogTlk(const std::vector<std::string>& strings);
  // Any bytes at <root>/<relative>.
  std::string WriteFile(Root root, const std::string& relative,
                        const std::vector<std::uint8_t>& bytes);

 private:
  std::string WriteFiles(const std::string& directory, const std::vector<File>& files);

  std::string home_;
  std::string install_;
};

// Points the temporary directory (TMPDIR; TMP and TEMP on Windows) at
// |directory| for the object's lifetime, so the resource manager's instance
// directories land there; restores the old values.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& directory);
  ~ScopedTmpDir();
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

 private:
  testsys::ScopedTemporaryDirectory variables_;
};

}  // namespace restest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_RESMAN_GAME_TREE_H_
