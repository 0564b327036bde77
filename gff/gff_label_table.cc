#include "gff/gff_label_table.h"

#include <cstring>
#include <stdexcept>

#include "gff/gff_label.h"

namespace kestrane {

GffLabelTable::Key GffLabelTable::KeyOf(const char label[16]) {
  Key key;
  std::memcpy(&key.low, label, 8);
  std::memcpy(&key.high, label + 8, 8);
  return key;
}

GffLabelTable::GffLabelTable() {
  const char empty[16] = {};
  Intern(empty);
}

std::string GffLabelTable::Text(std::uint32_t id) const { return GffLabelText(Bytes(id)); }

std::uint32_t GffLabelTable::size() const { return count_.load(std::memory_order_acquire); }

bool GffLabelTable::Find(const char label[16], std::uint32_t* id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = ids_.find(KeyOf(label));
  if (found == ids_.end()) return false;
  *id = found->second;
  return true;
}

std::uint32_t GffLabelTable::Intern(const char label[16]) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Add(label);
}

// Every word of every record counts, so that blocks that differ in one
// label's last byte differ here.
std::uint64_t GffLabelTable::HashBlock(const char* records, std::size_t count) {
  std::uint64_t hash = count * 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < 2 * count; ++i) {
    std::uint64_t word;
    std::memcpy(&word, records + 8 * i, sizeof(word));
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 29;
  }
  return hash;
}

void GffLabelTable::InternBlock(const char* records, std::size_t count, std::uint32_t* ids) {
  const std::uint64_t hash = HashBlock(records, count);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = blocks_.find(hash);
  if (found != blocks_.end() && found->second != nullptr) {
    const Block& block = *found->second;
    if (block.ids.size() == count && std::memcmp(block.records.data(), records, 16 * count) == 0) {
      std::memcpy(ids, block.ids.data(), count * sizeof(*ids));
      return;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    char label[16];
    std::memcpy(label, records + 16 * i, sizeof(label));
    GffTidyLabel(label);
    ids[i] = Add(label);
  }
  if (found == blocks_.end()) {
    if (blocks_.size() < kMostBlocksMet) blocks_.emplace(hash, nullptr);
  } else if (found->second == nullptr && count <= kMostBlockLabels && blocks_kept_ < kMostBlocks) {
    auto block = std::make_unique<Block>();
    block->records.assign(records, records + 16 * count);
    block->ids.assign(ids, ids + count);
    found->second = std::move(block);
    ++blocks_kept_;
  }
}

std::uint32_t GffLabelTable::Add(const char label[16]) {
  const std::uint32_t count = count_.load(std::memory_order_relaxed);
  const auto [at, added] = ids_.try_emplace(KeyOf(label), count);
  if (!added) return at->second;
  const std::uint32_t chunk = ChunkOf(count);
  if (chunk >= kChunks) {
    ids_.erase(at);
    throw std::length_error("GFF label table is full.");
  }
  Entry* entries = chunks_[chunk].load(std::memory_order_relaxed);
  if (entries == nullptr) {
    owned_chunks_[chunk] = std::make_unique<Entry[]>(std::size_t{1} << (kFirstChunkBits + chunk));
    entries = owned_chunks_[chunk].get();
    chunks_[chunk].store(entries, std::memory_order_release);
  }
  std::memcpy(entries[count - FirstIdOf(chunk)].bytes, label, 16);
  count_.store(count + 1, std::memory_order_release);
  return count;
}

}  // namespace kestrane
