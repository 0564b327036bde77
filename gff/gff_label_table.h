// The 16-byte field labels of writer trees, each distinct label stored once
// and named by a small id. A tree of an area file holds a field per record
// of the file but only a few hundred distinct labels, so fields keep the id
// instead of the bytes. Trees whose fields move between them share one
// table (a run's templates and areas, built on several threads at once),
// since a field keeps its id: adding and finding labels take a lock, so a
// reader's labels are added a whole block at a time; the bytes of an id are
// read without one. A run reads thousands of templates of a few kinds, whose
// files mostly share their label block: a block met again gets the ids it
// got before without a lookup per label.
#ifndef KESTRANE_GFF_GFF_LABEL_TABLE_H_
#define KESTRANE_GFF_GFF_LABEL_TABLE_H_

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/hash_map.h"

namespace kestrane {

class GffLabelTable {
 public:
  // Id 0 is the empty label (16 zero bytes).
  static constexpr std::uint32_t kEmptyLabel = 0;

  GffLabelTable();
  GffLabelTable(const GffLabelTable&) = delete;
  GffLabelTable& operator=(const GffLabelTable&) = delete;

  // The id of the 16 label bytes, adding them if they are new.
  std::uint32_t Intern(const char label[16]);
  // The ids of the |count| label records of a file's label block, as the
  // file stores them (the bytes after a record's first zero are no part of
  // its label), into |ids|.
  void InternBlock(const char* records, std::size_t count, std::uint32_t* ids);
  // The id of the 16 label bytes if they are in the table.
  bool Find(const char label[16], std::uint32_t* id) const;
  // The 16 bytes of an id the table gave out; they stay where they are.
  const char* Bytes(std::uint32_t id) const {
    const std::uint32_t chunk = ChunkOf(id);
    return chunks_[chunk].load(std::memory_order_acquire)[id - FirstIdOf(chunk)].bytes;
  }
  // The label's text: its bytes up to the first zero, at most 16.
  std::string Text(std::uint32_t id) const;
  // Number of ids given out; every id is below it.
  std::uint32_t size() const;

 private:
  struct Entry {
    char bytes[16];
  };
  // The 16 bytes as two words, for the map.
  struct Key {
    std::uint64_t low;
    std::uint64_t high;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t mixed = key.low ^ (key.high * 0x9E3779B97F4A7C15ull);
      mixed ^= mixed >> 33;
      mixed *= 0xFF51AFD7ED558CCDull;
      mixed ^= mixed >> 33;
      return static_cast<std::size_t>(mixed);
    }
  };
  static Key KeyOf(const char label[16]);
  // Entries live in chunks that never move, each twice the size of the one
  // before, so that an id's bytes are found without a lock: a chunk's place
  // is filled before any id in it is given out.
  static constexpr std::uint32_t kFirstChunkBits = 8;
  static constexpr std::uint32_t kChunks = 24;
  static std::uint32_t ChunkOf(std::uint32_t id) {
    return static_cast<std::uint32_t>(std::bit_width((id >> kFirstChunkBits) + 1)) - 1;
  }
  static std::uint32_t FirstIdOf(std::uint32_t chunk) {
    return ((1u << chunk) - 1) << kFirstChunkBits;
  }
  // The lock is held.
  std::uint32_t Add(const char label[16]);
  static std::uint64_t HashBlock(const char* records, std::size_t count);

  // Blocks met before, by hash: null for a block met once, since most such
  // blocks (an area's own) are never met again; the ids of one met again.
  // Only blocks of at most kMostBlockLabels are kept, and at most
  // kMostBlocks of them, so that odd files cannot make the table grow
  // without bound.
  struct Block {
    std::vector<char> records;
    std::vector<std::uint32_t> ids;
  };
  static constexpr std::size_t kMostBlockLabels = 512;
  static constexpr std::size_t kMostBlocks = 512;
  static constexpr std::size_t kMostBlocksMet = 1 << 16;

  mutable std::mutex mutex_;
  std::atomic<Entry*> chunks_[kChunks] = {};
  std::unique_ptr<Entry[]> owned_chunks_[kChunks];
  std::atomic<std::uint32_t> count_{0};
  HashMap<Key, std::uint32_t, KeyHash> ids_;
  HashMap<std::uint64_t, std::unique_ptr<Block>> blocks_;
  std::size_t blocks_kept_ = 0;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_LABEL_TABLE_H_
