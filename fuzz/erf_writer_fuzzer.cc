// ERF writer: read, replace a resource, write, read again. The first byte
// chooses the name width (bit 0), whether a resource is replaced (bit 1) and
// which (the rest); the replacement's bytes are the input's last bytes.
// What the writer accepts the container must accept; the written archive
// must hold the same keys and bytes, lie in the writer's own layout, and
// come out of a second write unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "containers/erf_container.h"
#include "containers/erf_writer.h"
#include "fuzz/fuzz_file.h"

using namespace kestrane;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
  ResRef name;
  ResType type;
  Bytes data;
};

Bytes Extract(ErfContainer& container, FileIndex index) {
  const FileHandle handle = container.OpenEncapsulatedFileByIndex(index);
  Bytes bytes(container.GetEncapsulatedFileSize(handle));
  std::uint32_t read = 0;
  if (!bytes.empty() &&
      (!container.ReadEncapsulatedFile(handle, 0, static_cast<std::uint32_t>(bytes.size()), &read,
                                       bytes.data()) ||
       read != bytes.size()))
    fuzz::Fail("a resource of the archive cannot be read back");
  container.CloseEncapsulatedFile(handle);
  return bytes;
}

std::vector<Entry> Entries(const std::string& path, ErfNameWidth width) {
  ErfContainer container(path, width);
  std::vector<Entry> entries(container.GetEncapsulatedFileCount());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!container.GetEncapsulatedFileEntry(i, &entries[i].name, &entries[i].type))
      fuzz::Fail("an entry below the count cannot be listed");
    entries[i].data = Extract(container, i);
  }
  return entries;
}

bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].name == b[i].name) || a[i].type != b[i].type || a[i].data != b[i].data) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ErfNameWidth width = (data[0] & 1) ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32;
  const bool replace = (data[0] & 2) != 0;
  const std::string path = fuzz::WriteInput("input.mod", data + 1, size - 1);
  std::optional<ErfWriter> writer;
  try {
    writer.emplace(path, width);
  } catch (const std::exception&) {
    return 0;
  }
  std::vector<Entry> expected;
  try {
    expected = Entries(path, width);
  } catch (const std::exception&) {
    fuzz::Fail("the writer accepts an archive that the container refuses");
  }
  if (replace && !expected.empty()) {
    const std::size_t index = (data[0] >> 2) % expected.size();
    const std::size_t tail = std::min<std::size_t>(size - 1, data[0] >> 2);
    expected[index].data.assign(data + size - tail, data + size);
    writer->ReplaceResource(index, expected[index].data);
  }
  const bool changes = writer->changes_file();
  Bytes written;
  try {
    written = writer->WriteToMemory();
  } catch (const std::exception&) {
    fuzz::Fail("an archive the writer accepted cannot be written");
  }
  if (!changes && (written.size() != size - 1 || std::memcmp(written.data(), data + 1, size - 1)))
    fuzz::Fail("an unchanged archive in the writer's layout comes out different");
  writer.reset();

  const std::string again = fuzz::WriteInput("written.mod", written.data(), written.size());
  try {
    if (!SameEntries(Entries(again, width), expected))
      fuzz::Fail("the written archive holds other resources");
    ErfWriter second(again, width);
    if (!second.canonical()) fuzz::Fail("the written archive is not in the writer's layout");
    if (second.WriteToMemory() != written) fuzz::Fail("a second write changes the archive");
  } catch (const std::exception&) {
    fuzz::Fail("the written archive cannot be read back");
  }
  return 0;
}
