// Archives damaged at random places: a container must either refuse the file
// with an exception or serve it without crashing, hanging or reading outside
// it. Run under the sanitizers this is where out-of-bounds reads show.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "containers/bif_container.h"
#include "containers/erf_container.h"
#include "containers/key_container.h"
#include "containers/zip_container.h"
#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/container_reads.h"
#include "support/containers/erf_encoder.h"
#include "support/containers/key_encoder.h"
#include "support/containers/zip_writer.h"

namespace kestrane {

namespace {

using containertest::Bytes;
using containertest::PatternBytes;

// A small generator with a fixed rule, so a seed gives the same damage on every system and a
// failing round can be repeated by its number.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  // Gives a number from 0 to bound - 1; bound must not be 0. The lowest 8 bits are dropped because
  // in a generator of this form they repeat after short periods.
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

// Overwrites a few bytes with values that like to break tables (0, all
// ones, small and huge numbers), sometimes also cuts the file.
std::vector<std::uint8_t> Damage(std::vector<std::uint8_t> bytes, Random* random) {
  const std::uint8_t values[] = {0x00, 0xFF, 0x01, 0x7F, 0x80, 0x10};
  // One to four edits. Two may hit the same byte or write the value already there, so a round can
  // leave the file intact.
  const int edits = 1 + static_cast<int>(random->Next(4));
  for (int i = 0; i < edits && !bytes.empty(); ++i)
    bytes[random->Next(static_cast<std::uint32_t>(bytes.size()))] = values[random->Next(6)];
  // About one file in four is also cut, to anything from nothing at all to one byte less than its
  // length.
  if (random->Next(4) == 0) bytes.resize(random->Next(static_cast<std::uint32_t>(bytes.size())));
  return bytes;
}

// Enumerates and reads everything the container admits to holding.
void Exercise(ResourceContainer& container) {
  // The count comes from the possibly damaged file, and each index below it must have an entry
  // even if that entry cannot be opened.
  const std::uint64_t count = container.GetEncapsulatedFileCount();
  for (FileIndex i = 0; i < count; ++i) {
    ResRef name;
    ResType type;
    ASSERT_TRUE(container.GetEncapsulatedFileEntry(i, &name, &type));
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(i);
    // Refusing a single damaged entry is a valid answer, so this is no failure.
    if (handle == 0) continue;
    std::vector<std::uint8_t> bytes;
    // The bytes are not compared, since damage may have changed them; what counts is that the
    // reading comes to an end.
    containertest::ReadChunked(container, handle, &bytes);
    container.GetEncapsulatedFileType(handle);
    container.CloseEncapsulatedFile(handle);
  }
}

// One archive format: make returns the bytes of an intact file and may put companion files into
// the directory, and open builds the container on the damaged copy there.
struct Kind {
  const char* label;
  std::function<std::vector<std::uint8_t>(const TempDir&)> make;
  std::function<std::unique_ptr<ResourceContainer>(const std::string&, const TempDir&)> open;
};

std::vector<Kind> Kinds() {
  return {
      {"erf32",
       [](const TempDir&) {
         return erftest::Encode(
             {{"a", 10, Bytes("alpha")}, {"b", 2027, PatternBytes(9000, 1)}, {"c", 3, {}}});
       },
       [](const std::string& path, const TempDir&) {
         return std::make_unique<ErfContainer>(path, ErfNameWidth::kLong32);
       }},
      {"erf16",
       [](const TempDir&) {
         erftest::EncodeOptions options;
         // Must agree with the width that open passes below, because the container is told the
         // width by its caller.
         options.name_width = 16;
         return erftest::Encode({{"a", 10, Bytes("alpha")}, {"b", 2027, PatternBytes(5000, 2)}},
                                options);
       },
       [](const std::string& path, const TempDir&) {
         return std::make_unique<ErfContainer>(path, ErfNameWidth::kShort16);
       }},
      {"bif",
       [](const TempDir&) {
         return biftest::Encode({{2017, Bytes("2da")}, {3, PatternBytes(7000, 3)}, {10, {}}});
       },
       [](const std::string& path, const TempDir&) {
         return std::make_unique<BifContainer>(path);
       }},
      {"key",
       [](const TempDir& temp) {
         // The two data files stay intact; only the KEY file that refers to them is damaged. Its
         // three entries carry the types stored at those positions: 2017 and 3 in the first file,
         // 10 in the second.
         testfs::WriteFile(temp.Join("data/a.bif"),
                           biftest::Encode({{2017, Bytes("2da")}, {3, PatternBytes(3000, 4)}}));
         testfs::WriteFile(temp.Join("data/b.bif"), biftest::Encode({{10, Bytes("txt")}}));
         return keytest::Encode({{"data\\a.bif"}, {"data\\b.bif"}},
                                {{"x", 2017, keytest::ResId(0, 0)},
                                 {"y", 3, keytest::ResId(0, 1)},
                                 {"z", 10, keytest::ResId(1, 0)}});
       },
       [](const std::string& path, const TempDir& temp) {
         return std::make_unique<KeyContainer>(path, temp.path());
       }},
      {"zip",
       [](const TempDir& temp) {
         // The writer works on a path, so the archive is made on disk and read back. Its entries
         // cover both values of the writer's flag and a directory.
         const std::string path = temp.Join("source.zip");
         ziptest::WriteZip(path, {{"a/b.utc", PatternBytes(20000, 5), true},
                                  {"c.tga", Bytes("stored"), false},
                                  {"d/", {}, false},
                                  {"e.txt", PatternBytes(3000, 6), true}});
         return testfs::ReadFile(path);
       },
       [](const std::string& path, const TempDir&) {
         return std::make_unique<ZipContainer>(path);
       }},
  };
}

TEST(DamagedArchiveTest, EveryContainerRefusesOrServesDamagedFilesSafely) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.label);
    TempDir temp;
    const std::vector<std::uint8_t> good = kind.make(temp);
    const std::string path = temp.Join(std::string("damaged.") + kind.label);
    // Each format starts from the same seed, so its rounds do not depend on the formats before it.
    Random random(12345);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(round);
      // Each round damages a fresh copy, so damage does not add up. The container of the round
      // before is already gone when its file is overwritten.
      testfs::WriteFile(path, Damage(good, &random));
      std::unique_ptr<ResourceContainer> container;
      // Only opening may throw. Exercise runs outside this block, so an exception while reading
      // from an accepted file fails the test.
      try {
        container = kind.open(path, temp);
      } catch (const std::exception&) {
        ++refused;
        continue;
      }
      Exercise(*container);
    }
    // The damage is real: some files are refused, some still served.
    EXPECT_GT(refused, 0);
    // Were all 300 refused, Exercise would never have run and the test would prove nothing about
    // reading.
    EXPECT_LT(refused, 300);
  }
}

}  // namespace

}  // namespace kestrane
