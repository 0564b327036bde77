// A lookup that misses (no field of that label, one of another type, or a
// field whose value lies outside its block in a damaged file) is no error:
// the reader answers "absent" without throwing anything inside.
// Exceptions are counted where the C++ runtime makes them, so a miss that
// throws and catches its own exception is seen too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace {

std::atomic<int> exceptions_made{0};

}  // namespace

// Every exception of this test program is made here first.
extern "C" void* __cxa_allocate_exception(std::size_t size) noexcept {
  using Allocate = void* (*)(std::size_t) noexcept;
  static const Allocate next =
      reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
  ++exceptions_made;
  return next(size);
}

namespace kestrane {

namespace {

using gfftest::Struct;

// Each getter with a label that no field has, or a field of another type.
void LookUpWhatIsNotThere(const GffReaderStruct& top) {
  std::string text;
  ResRef name;
  std::vector<std::uint8_t> data;
  GffReaderStruct child;
  std::uint32_t type = 0;
  EXPECT_FALSE(top.GetCExoString("NoSuchLabel", &text));
  EXPECT_FALSE(top.GetCResRef("Tag", &name));  // another type
  EXPECT_FALSE(top.GetCExoLocString("NoSuchLabel", &text));
  EXPECT_FALSE(top.GetVOID("NoSuchLabel", &data));
  EXPECT_FALSE(top.GetFieldTypeByName("NoSuchLabel", &type));
  EXPECT_FALSE(top.GetListElement("NoSuchList", 0, &child));
  EXPECT_FALSE(top.GetListElement("Creature List", 5, &child));  // past its end
}

TEST(GffReaderLookups, MissesAnswerAbsentWithoutAnException) {
  Struct root;
  root.fields = {gfftest::ExoString("Tag", "GATE"),
                 gfftest::ListField("Creature List", {Struct{}})};
  const std::vector<std::uint8_t> bytes = gfftest::Encode(root);
  TempDir dir;
  const std::string path = dir.Join("area.git");
  testfs::WriteFile(path, bytes);

  // The same file with the Tag's text and the list's run pointing past
  // their blocks.
  gfftest::Layout layout;
  std::vector<std::uint8_t> damaged = gfftest::Encode(root, {}, &layout);
  for (const std::uint32_t field : {layout.field_entries[0], layout.field_entries[1]}) {
    const std::uint32_t far = 0x7FFFFFF0u;
    std::memcpy(damaged.data() + field + 8, &far, sizeof(far));
  }

  const int before = exceptions_made.load();
  {
    GffReader broken(damaged.data(), damaged.size(), nullptr);
    std::string text;
    GffReaderStruct child;
    EXPECT_FALSE(broken.GetRootStruct().GetCExoString("Tag", &text));
    EXPECT_FALSE(broken.GetRootStruct().GetListElement("Creature List", 0, &child));
    GffReader in_memory(bytes.data(), bytes.size(), nullptr);
    LookUpWhatIsNotThere(in_memory.GetRootStruct());
    GffReader from_file(path, nullptr);
    LookUpWhatIsNotThere(from_file.GetRootStruct());
    GffReader read_whole(path, nullptr, GffReader::kReadWhole);
    LookUpWhatIsNotThere(read_whole.GetRootStruct());
  }
  EXPECT_EQ(exceptions_made.load(), before) << "a lookup that missed threw inside the reader";
  // The counting sees exceptions at all: the reader's own, for damaged bytes.
  EXPECT_ANY_THROW(GffReader(bytes.data(), 8, nullptr));
  EXPECT_GT(exceptions_made.load(), before);
}

}  // namespace

}  // namespace kestrane
