// GFF reader: every getter over every reachable struct, then a copy into a
// writer tree, serialization to memory and through Commit (the same bytes),
// and a re-read of those bytes that copies and serializes to them again.
// The file read whole and the bytes handed over in memory must answer,
// copy and fail exactly as the mapped file does.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "fuzz/gff_bytes.h"
#include "gff/gff_reader.h"
#include "gff/gff_writer.h"

using namespace kestrane;

namespace {

constexpr std::uint32_t kMaxDepth = 40;
// Lookups by label are linear in the struct's field count: only the first
// fields of a struct are also looked up by label, and each lookup spends
// the budget by the fields it may pass.
constexpr std::uint32_t kLookedUpByLabel = 8;

// Structs may be shared or cyclic in a damaged file: the walk visits at
// most a budget proportional to the input.
bool Spend(std::size_t* budget, std::size_t cost = 1) {
  if (*budget < cost) return false;
  *budget -= cost;
  return true;
}

// What a lookup answered, for the comparison of the ways of opening a file.
void Note(std::string* out, bool ok, const std::string& value) {
  *out += ok ? value : std::string("-");
  *out += '\n';
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void Walk(const GffReaderStruct& node, std::uint32_t depth, std::size_t* budget, std::string* out) {
  if (depth > kMaxDepth || !Spend(budget)) return;
  const std::uint32_t count = node.GetFieldCount();
  for (std::uint32_t i = 0; i < count && Spend(budget); ++i) {
    std::string name;
    std::uint32_t type = 0;
    const bool named = node.GetFieldName(i, &name);
    Note(out, named, name);
    const bool typed = node.GetFieldType(i, &type);
    Note(out, typed, std::to_string(type));
    if (!typed) continue;
    std::vector<std::uint8_t> raw;
    std::string label;
    std::uint32_t raw_type = 0;
    bool complex = false;
    Note(out, node.GetFieldRawData(i, &raw, &label, &raw_type, &complex),
         Text(raw) + label + std::to_string(raw_type) + (complex ? "c" : ""));
    const bool by_label = named && i < kLookedUpByLabel && Spend(budget, 8 * std::size_t{count});
    if (by_label) {
      std::uint32_t by_name = 0;
      Note(out, node.GetFieldTypeByName(name.c_str(), &by_name), std::to_string(by_name));
      std::string text;
      ResRef ref{};
      std::vector<std::uint8_t> bytes;
      Note(out, node.GetCExoString(name.c_str(), &text), text);
      Note(out, node.GetCExoStringAsResRef(name.c_str(), &ref), ResRefToString(ref));
      Note(out, node.GetCResRef(name.c_str(), &ref), ResRefToString(ref));
      Note(out, node.GetCExoLocString(name.c_str(), &text), text);
      Note(out, node.GetVOID(name.c_str(), &bytes), Text(bytes));
    }
    GffReaderStruct child;
    if (type == kGffStruct && node.GetStruct(i, &child)) Walk(child, depth + 1, budget, out);
    if (type == kGffList) {
      for (std::uint32_t n = 0; Spend(budget) && node.GetListElementByIndex(i, n, &child); ++n) {
        Walk(child, depth + 1, budget, out);
        if (by_label && n < kLookedUpByLabel && Spend(budget, count)) {
          Note(out, node.GetListElement(name.c_str(), n, &child), std::to_string(child.GetType()));
        }
      }
    }
  }
}

// |text| with every mention of |path| as a message's file ("<path>: ")
// taken out, as a reader of bytes in memory writes its messages.
std::string WithoutFileNamed(std::string text, const std::string& path) {
  const std::string prefix = path + ": ";
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
    text.erase(at, prefix.size());
  }
  return text;
}

// Opens the input one way, walks it and copies it whole; the transcript of
// it all, and the reader when it opened.
std::string Describe(const std::function<GffReader*()>& open, std::size_t size,
                     std::unique_ptr<GffReader>* kept) {
  std::string out;
  std::unique_ptr<GffReader> reader;
  try {
    reader.reset(open());
  } catch (const std::exception& error) {
    return std::string("open: ") + error.what();
  }
  std::size_t budget = 256 + size;
  Walk(reader->GetRootStruct(), 0, &budget, &out);
  GffWriter writer;
  try {
    writer.InitializeFromReader(*reader);
    out += "copied " + Text(fuzz::WriteToMemory(writer));
  } catch (const std::exception& error) {
    out += std::string("copy: ") + error.what();
  }
  if (kept != nullptr) *kept = std::move(reader);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteInput("input.gff", data, size);
  std::unique_ptr<GffReader> reader;
  const std::string mapped = Describe([&] { return new GffReader(path, nullptr); }, size, &reader);
  if (Describe([&] { return new GffReader(path, nullptr, GffReader::kReadWhole); }, size,
               nullptr) != mapped) {
    fuzz::Fail("the file read whole reads differently from the mapped file");
  }
  // No bytes at all are refused in memory before a header is read. Bytes in
  // memory have no file for a message to name.
  if (size != 0 && Describe([&] { return new GffReader(data, size, nullptr); }, size, nullptr) !=
                       WithoutFileNamed(mapped, path)) {
    fuzz::Fail("the bytes in memory read differently from the mapped file");
  }
  if (reader == nullptr) return 0;

  GffWriter writer;
  try {
    writer.InitializeFromReader(*reader);
  } catch (const std::exception&) {
    return 0;  // a damaged file that the copy refuses
  }
  reader.reset();
  std::vector<std::uint8_t> written;
  try {
    written = fuzz::WriteToMemory(writer);
  } catch (const std::exception&) {
    // Only a tree too large for the format may fail, and then Commit too.
    if (writer.Commit(fuzz::WorkDirectory() + "/output.gff", 0, kWriteFlagSequentialize))
      fuzz::Fail("Write failed where Commit succeeded");
    return 0;
  }
  const std::string output = fuzz::WorkDirectory() + "/output.gff";
  if (!writer.Commit(output, 0, kWriteFlagSequentialize))
    fuzz::Fail("Commit failed where Write succeeded");
  if (fuzz::ReadBack(output) != written) fuzz::Fail("Write and Commit bytes differ");

  std::unique_ptr<GffReader> again;
  try {
    again = std::make_unique<GffReader>(output, nullptr);
  } catch (const std::exception& error) {
    fuzz::Fail(error.what());
  }
  GffWriter copy;
  try {
    copy.InitializeFromReader(*again);
  } catch (const std::exception& error) {
    fuzz::Fail(error.what());
  }
  if (fuzz::WriteToMemory(copy) != written) fuzz::Fail("re-read tree differs from the written one");
  return 0;
}
