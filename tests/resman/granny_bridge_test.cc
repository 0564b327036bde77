#include "resman/granny_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/common/temp_dir.h"
#include "support/resman/loaded_library.h"

namespace kestrane {

namespace {

namespace fs = std::filesystem;

constexpr const char kPlaceholderExport[] = "_GrannyConvertFileToRaw_8";
// "@8" is the ending the 32-bit Windows stdcall convention gives a function with eight bytes of
// arguments, here two ints. The placeholder differs in one character and has the same length.
constexpr const char kDecoratedExport[] = "_GrannyConvertFileToRaw@8";

using ConvertFileToRaw = int (*)(int, int);

// Installs the stub library as |path| with its export under the decorated name.
void InstallStub(const std::string& path) {
  restest::CopyLibraryWithRenamedExport(GRANNY_STUB_PATH, path, kPlaceholderExport,
                                        kDecoratedExport);
}

void ExpectMapped(const std::string& path, bool mapped) {
  const std::optional<bool> state = restest::IsLibraryLoaded(path);
  // Without a value the state is not known, and nothing is checked.
  if (state) {
    EXPECT_EQ(*state, mapped) << path;
  }
}

std::string LoadFailure(const std::string& path) {
  try {
    GrannyBridge bridge(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  // No case expects this text, so a load that succeeds against expectation shows up as a mismatch.
  return "loaded";
}

TEST(GrannyLibraryPath, PrefersTheInstallationDirectoryInAnyLetterCase) {
  TempDir install;
  // Without a file in the installation the bare name comes back, which leaves the search to the
  // system's loader.
  EXPECT_EQ(FindGrannyLibraryPath(install.path()), "granny2.dll");
  EXPECT_EQ(FindGrannyLibraryPath(install.Join("missing")), "granny2.dll");

  testfs::WriteFile(install.Join("Granny2.DLL"), "x");
  EXPECT_EQ(FindGrannyLibraryPath(install.path()), install.Join("Granny2.DLL"));
  // With both spellings present, the exact lower-case name wins.
  testfs::WriteFile(install.Join("granny2.dll"), "x");
  EXPECT_EQ(FindGrannyLibraryPath(install.path()), install.Join("granny2.dll"));
}

TEST(GrannyLibraryLoad, ResolvesTheDecoratedExportOfTheInstalledLibrary) {
  TempDir install;
  const std::string path = install.Join("granny2.dll");
  InstallStub(path);
  ASSERT_EQ(FindGrannyLibraryPath(install.path()), path);
  {
    GrannyBridge bridge(FindGrannyLibraryPath(install.path()));
    void* entry = bridge.library().GetConvertFileToRaw();
    ASSERT_NE(entry, nullptr);
    // The stub's own answer shows that this file, and not another, was loaded.
    EXPECT_EQ(reinterpret_cast<ConvertFileToRaw>(entry)(3, 4), 3004);
    ExpectMapped(path, true);
  }
  ExpectMapped(path, false);
}

TEST(GrannyLibraryLoad, CopiesOfTheBridgeShareOneLoadedLibrary) {
  TempDir install;
  const std::string path = install.Join("granny2.dll");
  InstallStub(path);
  // An optional, so that the first bridge can be destroyed while its copy lives on.
  std::optional<GrannyBridge> first(std::in_place, path);
  GrannyBridge second = *first;
  EXPECT_EQ(&first->library(), &second.library());
  first.reset();
  ExpectMapped(path, true);
  // The library still answers after the first bridge is gone. Both answers in these tests fit
  // first * 1000 + second: 1002 here and 3004 above, so swapped arguments would show.
  EXPECT_EQ(reinterpret_cast<ConvertFileToRaw>(second.library().GetConvertFileToRaw())(1, 2), 1002);
}

// The first three cases fail while loading. The last two load and then lack the decorated name, so
// the bridge has to unload the library again before its constructor throws.
TEST(GrannyLibraryLoad, FailuresLeaveNoLibraryLoaded) {
  TempDir install;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> install;  // null: no file at all
    const char* error;
  } cases[] = {
      {"no file", nullptr, "Failed to load granny2.dll"},
      {"a Windows library",
       [](const std::string& p) {
         testfs::WriteFile(p, std::string("MZ\x90\0\3\0\0\0", 8) + std::string(120, '\0'));
       },
       "Failed to load granny2.dll"},
      {"not a library at all", [](const std::string& p) { testfs::WriteFile(p, "text"); },
       "Failed to load granny2.dll"},
      {"only the undecorated name",
       [](const std::string& p) { fs::copy_file(GRANNY_STUB_WITHOUT_EXPORT_PATH, p); },
       "Failed to resolve GrannyConvertFileToRaw"},
      {"export under another name",
       [](const std::string& p) { fs::copy_file(GRANNY_STUB_PATH, p); },
       "Failed to resolve GrannyConvertFileToRaw"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory per case: a library once loaded stays known by path.
    const std::string dir = install.Join("case" + std::to_string(n++));
    testfs::MakeDirectories(dir);
    const std::string path = dir + "/granny2.dll";
    if (c.install) c.install(path);
    // The message names the bare file even though the path passed in has a directory whenever the
    // case installs a file.
    EXPECT_EQ(LoadFailure(FindGrannyLibraryPath(dir)), c.error);
    if (c.install) ExpectMapped(path, false);
  }
}

}  // namespace

}  // namespace kestrane
