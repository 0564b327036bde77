// The 16-byte field labels of every writer tree, each distinct label stored
// once and named by a small id. A tree of an area file holds a field per
// record of the file but only a few hundred distinct labels, so fields keep
// the id instead of the bytes. The table is shared by all writers: nodes and
// fields move between trees and handles that belong to no writer, and an id
// must name the same label everywhere. Labels are never removed.
//
// Trees are built on several threads at once. A label that is in the table
// is found without a lock: the bytes never move and every slot array stays
// until the process ends, so a reader always sees a consistent array.
// Adding a label takes the lock.
#ifndef KESTRANE_GFF_GFF_LABEL_TABLE_H_
#define KESTRANE_GFF_GFF_LABEL_TABLE_H_

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrane {

class GffLabelTable {
 public:
  // Id 0 is the empty label (16 zero bytes).
  static constexpr std::uint32_t kEmptyLabel = 0;

  static GffLabelTable& Shared();

  // The id of the 16 label bytes, adding them if they are new.
  std::uint32_t Intern(const char label[16]);
  // The id of the 16 label bytes if they are in the table.
  bool Find(const char label[16], std::uint32_t* id) const;
  // The 16 bytes of an id the table gave out; they stay where they are.
  const char* Bytes(std::uint32_t id) const {
    const std::uint32_t chunk = ChunkOf(id);
    return chunks_[chunk][id - FirstIdOf(chunk)].bytes;
  }
  // Number of ids given out; every id is below it.
  std::uint32_t size() const;

 private:
  struct Entry {
    char bytes[16];
  };
  // Chunk k holds 256 << k labels, so that a table of a few hundred labels
  // stays small and ids of any size have a place.
  static constexpr std::uint32_t kFirstChunkLabels = 256;
  static constexpr std::uint32_t kMaxChunks = 24;
  static std::uint32_t ChunkOf(std::uint32_t id) {
    return static_cast<std::uint32_t>(std::bit_width(id / kFirstChunkLabels + 1u)) - 1;
  }
  // FirstIdOf(kMaxChunks) is the table's capacity.
  static constexpr std::uint32_t FirstIdOf(std::uint32_t chunk) {
    return kFirstChunkLabels * ((1u << chunk) - 1);
  }

  GffLabelTable();

  // Open addressing: id + 1 per slot, 0 for an empty slot, and a copy of
  // the label's bytes beside it, so that a probe reads one place. The bytes
  // are written before the id that publishes them, and never change.
  struct Slot {
    std::atomic<std::uint32_t> id_plus_one{0};
    std::uint32_t unused = 0;
    std::uint64_t words[2] = {};
  };
  struct Slots {
    explicit Slots(std::size_t size) : size(size), slot(new Slot[size]) {}
    std::size_t size;
    std::unique_ptr<Slot[]> slot;
  };

  // The slot's id + 1, or 0 at the empty slot where the label would go.
  static std::uint32_t FindIn(const Slots& slots, const std::uint64_t words[2], std::size_t hash);
  static void Place(const Slots& slots, std::uint32_t id, const std::uint64_t words[2],
                    std::size_t hash);
  void Grow();

  mutable std::mutex mutex_;
  std::unique_ptr<Entry[]> chunks_[kMaxChunks];
  std::atomic<std::uint32_t> count_ = 0;
  std::atomic<const Slots*> slots_;
  // Every array the table has had, the current one last.
  std::vector<std::unique_ptr<Slots>> all_slots_;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_LABEL_TABLE_H_
