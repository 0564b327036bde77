// Every container opens regular files only: a FIFO, device, socket or
// directory in place of an archive, or of a file in a mounted directory, is
// refused with the container's usual failure instead of being waited on.
#include "support/common/special_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "containers/bif_container.h"
#include "containers/directory_container.h"
#include "containers/erf_container.h"
#include "containers/key_container.h"
#include "containers/zip_container.h"
#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"

namespace kestrane {

namespace {

using containertest::FailureOf;

// Runs each container type against each kind of special file. A container that waited on a FIFO
// would hang the test rather than fail it.
TEST(SpecialFiles, ArchivesAreRefusedWithTheirOpenFailure) {
  TempDir dir;
  const struct {
    const char* container;
    std::function<void(const std::string&)> create;
    // A function of the path, since the zip message quotes the file name while the others are
    // fixed text.
    std::function<std::string(const std::string&)> failure;
  } containers[] = {
      {"ERF", [](const std::string& p) { ErfContainer c(p, ErfNameWidth::kLong32); },
       [](const std::string&) { return "base: Failed to open ERF file."; }},
      {"ERF of the first game",
       [](const std::string& p) { ErfContainer c(p, ErfNameWidth::kShort16); },
       [](const std::string&) { return "base: Failed to open ERF file."; }},
      {"BIF", [](const std::string& p) { BifContainer c(p); },
       [](const std::string&) { return "base: Failed to open BIF file."; }},
      {"KEY", [&](const std::string& p) { KeyContainer c(p, dir.path()); },
       [](const std::string&) { return "base: Failed to open KEY file."; }},
      {"zip", [](const std::string& p) { ZipContainer c(p); },
       [](const std::string& p) { return "Failed to open .zip archive '" + p + "'."; }},
  };
  const auto specials = testfs::MakeSpecialFiles(dir, "archive");
  for (const auto& container : containers) {
    for (const testfs::SpecialFile& special : specials) {
      SCOPED_TRACE(std::string(container.container) + " on " + special.kind);
      // The whole message is compared, so a failure from a later stage, such as parsing the
      // header, would not pass for a refusal to open.
      EXPECT_EQ(FailureOf([&] { container.create(special.path); }),
                container.failure(special.path));
    }
  }
}

TEST(SpecialFiles, DirectoryContainerOpensNoneOfThem) {
  TempDir dir;
  testfs::MakeDirectories(dir.Join("module"));
  // The one regular file in the directory, which shows that the container still opens what it
  // should.
  testfs::WriteFile(dir.Join("module/real.utc"), "real");
  testfs::MakeSpecialFiles(dir, "module/x.utc");
  DirectoryContainer container(dir.Join("module"));
  int opened = 0;
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
    ResRef name;
    ResType type;
    // A special file may appear in the listing, but any entry that is listed must have a readable
    // name and type; the refusal is looked for at opening.
    ASSERT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(i);
    // A zero handle is the refusal, so there is nothing to close.
    if (handle == 0) continue;
    ++opened;
    EXPECT_STREQ(name.ref_str, "real");
    container.CloseEncapsulatedFile(handle);
  }
  // Exactly one open must succeed. This also catches a container that refuses everything, for
  // which the loop alone would pass.
  EXPECT_EQ(opened, 1);
  ResRef fifo{};
  // Copies six characters without a terminator; the zero-initialised ResRef supplies the padding
  // after them.
  std::memcpy(fifo.ref_str, "x-fifo", 6);
  // Lookup by name is a second way to a file, so it has to refuse the FIFO just as opening by
  // index does.
  EXPECT_EQ(container.OpenEncapsulatedFile(fifo, 2027), 0u);
}

}  // namespace

}  // namespace kestrane
