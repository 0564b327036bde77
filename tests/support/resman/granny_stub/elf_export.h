// Renames an exported symbol of a 64-bit little-endian ELF shared object,
// for names that no ELF linker will produce ("_GrannyConvertFileToRaw@8":
// the linkers take "@8" for a symbol version). The new name must have the
// length of the old one; the object must carry a sysv hash table only
// (linked with --hash-style=sysv), which is rebuilt for the new name.
#ifndef KESTRANE_TESTS_SUPPORT_RESMAN_GRANNY_STUB_ELF_EXPORT_H_
#define KESTRANE_TESTS_SUPPORT_RESMAN_GRANNY_STUB_ELF_EXPORT_H_

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrane {

namespace elftest {

namespace detail {

// Builds the value from the highest byte down, so the result does not depend on the host's byte
// order: bytes 34 12 with width 2 give 0x1234. A field may end exactly at the end of the file.
inline std::uint64_t Get(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, int width) {
  if (offset + width > bytes.size()) throw std::runtime_error("ELF field outside the file");
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return value;
}

// The counterpart of Get for 32-bit fields, low byte first. It never resizes the vector, so
// pointers into the bytes stay valid across calls.
inline void Put32(std::vector<std::uint8_t>* bytes, std::uint64_t offset, std::uint32_t value) {
  if (offset + 4 > bytes->size()) throw std::runtime_error("ELF field outside the file");
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The sysv ELF symbol hash.
inline std::uint32_t SysvHash(const char* name) {
  // The dynamic loader computes the same hash at lookup, so each step must match it bit for bit.
  // "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
  std::uint32_t h = 0;
  for (; *name != '\0'; ++name) {
    // Without the cast, bytes above 0x7F would be sign-extended where char is signed and change
    // the hash.
    h = (h << 4) + static_cast<unsigned char>(*name);
    const std::uint32_t g = h & 0xF0000000u;
    // The top four bits are folded into bits 4 to 7 and then cleared, so h stays below 2^28.
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// The section header fields RenameExport works with. For the dynamic symbol table, link is the
// index of the section holding its names.
struct Section {
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t link;
};

constexpr std::uint32_t kShtHash = 5;
constexpr std::uint32_t kShtDynsym = 11;
constexpr std::uint32_t kShtGnuHash = 0x6ffffff6;
// One 64-bit symbol entry; its first four bytes are the offset of its name in the string table.
constexpr std::uint64_t kSymbolSize = 24;

// Keeps the sections in file order, because link values are used as indexes into the result.
inline std::vector<Section> ReadSections(const std::vector<std::uint8_t>& elf) {
  // The size test comes first so that the reads after it stay inside the header. The magic is
  // split in two literals because "E" is a hex digit and would be taken into the \x7f escape.
  if (elf.size() < 64 ||
      std::memcmp(elf.data(),
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      elf[4] != 2 || elf[5] != 1)
    throw std::runtime_error("not a 64-bit little-endian ELF file");
  const std::uint64_t table = Get(elf, 0x28, 8);
  const std::uint64_t entry_size = Get(elf, 0x3A, 2);
  const std::uint64_t count = Get(elf, 0x3C, 2);
  std::vector<Section> sections;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = table + i * entry_size;
    sections.push_back({static_cast<std::uint32_t>(Get(elf, at + 4, 4)), Get(elf, at + 0x18, 8),
                        Get(elf, at + 0x20, 8),
                        static_cast<std::uint32_t>(Get(elf, at + 0x28, 4))});
  }
  return sections;
}

// Works in place: it finds the tables, overwrites the name, then rebuilds the hash table from the
// names as they now stand. A throw after the overwrite leaves the bytes half changed, so the
// caller must not use them then.
inline void RenameExport(std::vector<std::uint8_t>* elf, const std::string& old_name,
                         const std::string& new_name) {
  if (old_name.size() != new_name.size()) throw std::runtime_error("names differ in length");
  const std::vector<Section> sections = ReadSections(*elf);
  const Section* dynsym = nullptr;
  const Section* hash = nullptr;
  for (const Section& section : sections) {
    if (section.type == kShtDynsym) dynsym = &section;
    if (section.type == kShtHash) hash = &section;
    // A GNU table would still hold the old name's hash, and only the sysv table is rebuilt below.
    if (section.type == kShtGnuHash) throw std::runtime_error("GNU hash table present");
  }
  if (dynsym == nullptr || hash == nullptr || dynsym->link >= sections.size())
    throw std::runtime_error("no dynamic symbol or hash table");
  const Section& dynstr = sections[dynsym->link];

  const std::uint64_t symbols = dynsym->size / kSymbolSize;
  const auto name_at = [&](std::uint64_t symbol) {
    const std::uint64_t offset =
        dynstr.offset + Get(*elf, dynsym->offset + symbol * kSymbolSize, 4);
    if (offset >= elf->size()) throw std::runtime_error("symbol name outside the file");
    return reinterpret_cast<char*>(elf->data() + offset);
  };
  bool renamed = false;
  // Symbol 0 is the reserved null symbol. The loop does not stop at a match, so each entry with
  // the old name is renamed.
  for (std::uint64_t i = 1; i < symbols; ++i) {
    char* name = name_at(i);
    if (old_name == name) {
      // The terminating zero is not copied; the old one still ends the name, as the lengths are
      // equal.
      std::memcpy(name, new_name.data(), new_name.size());
      renamed = true;
    }
  }
  if (!renamed) throw std::runtime_error("export " + old_name + " not found");

  const std::uint32_t buckets = static_cast<std::uint32_t>(Get(*elf, hash->offset, 4));
  const std::uint32_t chains = static_cast<std::uint32_t>(Get(*elf, hash->offset + 4, 4));
  // Zero buckets would make the modulo below divide by zero, and the chain array needs one slot
  // per symbol.
  if (buckets == 0 || chains != symbols) throw std::runtime_error("unexpected hash table");
  // The table is a run of 32-bit words: both counts, the buckets, then the chains. With 3 buckets,
  // the buckets start at byte 8 and the chains at byte 20.
  const std::uint64_t bucket_at = hash->offset + 8;
  const std::uint64_t chain_at = bucket_at + 4ull * buckets;
  // Zero ends a chain, so the buckets must be cleared before the first symbol is linked in.
  for (std::uint32_t b = 0; b < buckets; ++b) Put32(elf, bucket_at + 4ull * b, 0);
  for (std::uint32_t c = 0; c < chains; ++c) Put32(elf, chain_at + 4ull * c, 0);
  for (std::uint32_t i = 1; i < symbols; ++i) {
    const std::uint32_t b = SysvHash(name_at(i)) % buckets;
    // Puts the symbol at the head of its bucket. The old head must be saved in the chain before
    // the bucket is overwritten. If symbols 1 and 4 share a bucket, it ends up holding 4, chain[4]
    // is 1 and chain[1] is 0.
    Put32(elf, chain_at + 4ull * i, static_cast<std::uint32_t>(Get(*elf, bucket_at + 4ull * b, 4)));
    Put32(elf, bucket_at + 4ull * b, i);
  }
}

}  // namespace detail

// Copies the shared object |source| to |target|, renaming the export
// |old_name| to |new_name| on the way.
inline void CopyWithRenamedExport(const std::string& source, const std::string& target,
                                  const std::string& old_name, const std::string& new_name) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + source);
  std::vector<std::uint8_t> elf((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // Runs before the target is opened, so a failed rename does not truncate an existing target.
  detail::RenameExport(&elf, old_name, new_name);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(elf.data()), static_cast<std::streamsize>(elf.size()));
  if (!out) throw std::runtime_error("cannot write " + target);
}

}  // namespace elftest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_RESMAN_GRANNY_STUB_ELF_EXPORT_H_
