#include "gff/gff_label_table.h"

#include <cstring>
#include <stdexcept>

namespace kestrane {

namespace {

// Every input bit reaches every output bit: the table indexes by the low
// bits, and labels such as "Prop_001" and "Prop_002" differ only in their
// high bytes.
std::uint64_t Mix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xFF51AFD7ED558CCDull;
  k ^= k >> 33;
  k *= 0xC4CEB9FE1A85EC53ull;
  k ^= k >> 33;
  return k;
}

void LabelWords(const char label[16], std::uint64_t words[2]) {
  std::memcpy(&words[0], label, 8);
  std::memcpy(&words[1], label + 8, 8);
}

// The high word's multiple is one to one, so two labels that share either
// word differ in what Mix is given.
std::size_t HashLabel(const std::uint64_t words[2]) {
  return static_cast<std::size_t>(Mix(words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull)));
}

}  // namespace

GffLabelTable& GffLabelTable::Shared() {
  static GffLabelTable* table = new GffLabelTable;  // lives as long as the process
  return *table;
}

GffLabelTable::GffLabelTable() {
  all_slots_.push_back(std::make_unique<Slots>(1024));
  slots_.store(all_slots_.back().get(), std::memory_order_release);
  const char empty[16] = {};
  Intern(empty);
}

std::uint32_t GffLabelTable::size() const { return count_.load(std::memory_order_acquire); }

std::uint32_t GffLabelTable::FindIn(const Slots& slots, const std::uint64_t words[2],
                                    std::size_t hash) {
  const std::size_t mask = slots.size - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots.slot[at];
    const std::uint32_t id_plus_one = slot.id_plus_one.load(std::memory_order_acquire);
    if (id_plus_one == 0) return 0;
    if (slot.words[0] == words[0] && slot.words[1] == words[1]) return id_plus_one;
  }
}

// In an array readers do not see yet, or under the lock: the bytes first,
// then the id that makes them visible.
void GffLabelTable::Place(const Slots& slots, std::uint32_t id, const std::uint64_t words[2],
                          std::size_t hash) {
  const std::size_t mask = slots.size - 1;
  std::size_t at = hash & mask;
  while (slots.slot[at].id_plus_one.load(std::memory_order_relaxed) != 0) at = (at + 1) & mask;
  Slot& slot = slots.slot[at];
  slot.words[0] = words[0];
  slot.words[1] = words[1];
  slot.id_plus_one.store(id + 1, std::memory_order_release);
}

bool GffLabelTable::Find(const char label[16], std::uint32_t* id) const {
  std::uint64_t words[2];
  LabelWords(label, words);
  const std::size_t hash = HashLabel(words);
  std::uint32_t slot = FindIn(*slots_.load(std::memory_order_acquire), words, hash);
  if (slot == 0) {
    // Added since the array was read, or not there at all.
    std::lock_guard<std::mutex> lock(mutex_);
    slot = FindIn(*slots_.load(std::memory_order_relaxed), words, hash);
  }
  if (slot == 0) return false;
  *id = slot - 1;
  return true;
}

std::uint32_t GffLabelTable::Intern(const char label[16]) {
  std::uint64_t words[2];
  LabelWords(label, words);
  const std::size_t hash = HashLabel(words);
  const std::uint32_t found = FindIn(*slots_.load(std::memory_order_acquire), words, hash);
  if (found != 0) return found - 1;

  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint32_t slot = FindIn(*slots_.load(std::memory_order_relaxed), words, hash);
  if (slot != 0) return slot - 1;
  const std::uint32_t count = count_.load(std::memory_order_relaxed);
  if (count == FirstIdOf(kMaxChunks)) throw std::runtime_error("Too many GFF labels.");
  const std::uint32_t chunk_index = ChunkOf(count);
  std::unique_ptr<Entry[]>& chunk = chunks_[chunk_index];
  if (!chunk) chunk.reset(new Entry[kFirstChunkLabels << chunk_index]);
  if (2 * (static_cast<std::size_t>(count) + 1) > slots_.load(std::memory_order_relaxed)->size)
    Grow();
  // The bytes are in place before the slot that names them is published.
  std::memcpy(chunk[count - FirstIdOf(chunk_index)].bytes, label, 16);
  Place(*slots_.load(std::memory_order_relaxed), count, words, hash);
  count_.store(count + 1, std::memory_order_release);
  return count;
}

// A new array, filled before it is published; the old one stays for readers
// still probing it.
void GffLabelTable::Grow() {
  const Slots& old = *slots_.load(std::memory_order_relaxed);
  auto grown = std::make_unique<Slots>(2 * old.size);
  const std::uint32_t count = count_.load(std::memory_order_relaxed);
  for (std::uint32_t id = 0; id < count; ++id) {
    std::uint64_t words[2];
    LabelWords(Bytes(id), words);
    Place(*grown, id, words, HashLabel(words));
  }
  slots_.store(grown.get(), std::memory_order_release);
  all_slots_.push_back(std::move(grown));
}

}  // namespace kestrane
