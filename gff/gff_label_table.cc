#include "gff/gff_label_table.h"

#include <cstring>
#include <stdexcept>

namespace {

std::size_t HashLabel(const char label[16]) {
  std::uint64_t low, high;
  std::memcpy(&low, label, 8);
  std::memcpy(&high, label + 8, 8);
  std::uint64_t h = low * 0x9E3779B97F4A7C15ull;
  h ^= (high + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

GffLabelTable& GffLabelTable::Shared() {
  static GffLabelTable* table = new GffLabelTable;  // lives as long as the process
  return *table;
}

GffLabelTable::GffLabelTable() : slots_(1024, 0) {
  const char empty[16] = {};
  Intern(empty);
}

std::uint32_t GffLabelTable::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

// The slot's id + 1, or 0 at the empty slot where the label would go.
std::uint32_t GffLabelTable::FindLocked(const char label[16], std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0 || std::memcmp(Bytes(slot - 1), label, 16) == 0) return slot;
  }
}

bool GffLabelTable::Find(const char label[16], std::uint32_t* id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint32_t slot = FindLocked(label, HashLabel(label));
  if (slot == 0) return false;
  *id = slot - 1;
  return true;
}

std::uint32_t GffLabelTable::Intern(const char label[16]) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t hash = HashLabel(label);
  const std::uint32_t slot = FindLocked(label, hash);
  if (slot != 0) return slot - 1;
  if (count_ == FirstIdOf(kMaxChunks)) throw std::runtime_error("Too many GFF labels.");
  const std::uint32_t chunk_index = ChunkOf(count_);
  std::unique_ptr<Entry[]>& chunk = chunks_[chunk_index];
  if (!chunk) chunk.reset(new Entry[kFirstChunkLabels << chunk_index]);
  if (2 * (static_cast<std::size_t>(count_) + 1) > slots_.size()) Grow();
  std::memcpy(chunk[count_ - FirstIdOf(chunk_index)].bytes, label, 16);
  const std::uint32_t id = count_++;
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = id + 1;
  return id;
}

void GffLabelTable::Grow() {
  std::vector<std::uint32_t> slots(2 * slots_.size(), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t id = 0; id < count_; ++id) {
    std::size_t at = HashLabel(Bytes(id)) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = id + 1;
  }
  slots_.swap(slots);
}
