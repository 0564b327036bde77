// The 16-byte field labels of every writer tree, each distinct label stored
// once and named by a small id. A tree of an area file holds a field per
// record of the file but only a few hundred distinct labels, so fields keep
// the id instead of the bytes. The table is shared by all writers: nodes and
// fields move between trees and handles that belong to no writer, and an id
// must name the same label everywhere. Labels are never removed. Trees are
// built on several threads at once, and look labels up for every instance
// they refresh: lookups go to a published copy of the map without a lock
// (a shared lock taken by every thread costs more than the lookup), adding
// takes the lock, and the copy is made again as the table doubles.
#ifndef KESTRANE_GFF_GFF_LABEL_TABLE_H_
#define KESTRANE_GFF_GFF_LABEL_TABLE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "common/hash_map.h"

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
  const char* Bytes(std::uint32_t id) const;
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
  GffLabelTable();
  // Makes a new published copy of the map; the lock is held exclusively.
  void Publish();

  using Map = HashMap<Key, std::uint32_t, KeyHash>;
  // Entries live in chunks that never move, found by id without a lock:
  // a chunk's place is filled before any id in it is given out.
  static constexpr std::uint32_t kChunkBits = 12;
  static constexpr std::uint32_t kChunks = 1u << 14;

  mutable std::shared_mutex mutex_;
  // The labels as of the last copy, never changed once published; every
  // copy is kept, since a lookup may still be reading an older one.
  std::atomic<const Map*> published_{nullptr};
  std::vector<std::unique_ptr<const Map>> copies_;
  // Lookups that found their label only in the map behind the lock since
  // the last copy: enough of them make a new copy.
  mutable std::atomic<std::uint32_t> misses_{0};
  std::unique_ptr<std::atomic<Entry*>[]> chunks_;
  std::vector<std::unique_ptr<Entry[]>> owned_chunks_;
  std::atomic<std::uint32_t> count_{0};
  Map ids_;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_GFF_LABEL_TABLE_H_
