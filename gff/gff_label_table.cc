#include "gff/gff_label_table.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace kestrane {

GffLabelTable& GffLabelTable::Shared() {
  static GffLabelTable table;
  return table;
}

GffLabelTable::Key GffLabelTable::KeyOf(const char label[16]) {
  Key key;
  std::memcpy(&key.low, label, 8);
  std::memcpy(&key.high, label + 8, 8);
  return key;
}

GffLabelTable::GffLabelTable() : chunks_(new std::atomic<Entry*>[kChunks]) {
  for (std::uint32_t i = 0; i < kChunks; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
  const char empty[16] = {};
  Intern(empty);
}

std::uint32_t GffLabelTable::size() const { return count_.load(std::memory_order_acquire); }

bool GffLabelTable::Find(const char label[16], std::uint32_t* id) const {
  const Key key = KeyOf(label);
  if (const Map* published = published_.load(std::memory_order_acquire)) {
    const auto found = published->find(key);
    if (found != published->end()) {
      *id = found->second;
      return true;
    }
  }
  {
    std::shared_lock lock(mutex_);
    const auto found = ids_.find(key);
    if (found == ids_.end()) return false;
    *id = found->second;
  }
  // A label added since the last copy: once such lookups add up, a new
  // copy takes them off the lock.
  constexpr std::uint32_t kMissesForACopy = 64;
  if (misses_.fetch_add(1, std::memory_order_relaxed) + 1 >= kMissesForACopy) {
    std::unique_lock lock(mutex_);
    const Map* published = published_.load(std::memory_order_relaxed);
    if (published == nullptr || published->size() < ids_.size())
      const_cast<GffLabelTable*>(this)->Publish();
  }
  return true;
}

void GffLabelTable::Publish() {
  copies_.push_back(std::make_unique<const Map>(ids_));
  published_.store(copies_.back().get(), std::memory_order_release);
  misses_.store(0, std::memory_order_relaxed);
}

std::uint32_t GffLabelTable::Intern(const char label[16]) {
  std::uint32_t id;
  if (Find(label, &id)) return id;
  std::unique_lock lock(mutex_);
  const std::uint32_t count = count_.load(std::memory_order_relaxed);
  const auto [at, added] = ids_.try_emplace(KeyOf(label), count);
  if (!added) return at->second;
  if (count >= kChunks << kChunkBits) {
    ids_.erase(at);
    throw std::length_error("GFF label table is full.");
  }
  Entry* chunk = chunks_[count >> kChunkBits].load(std::memory_order_relaxed);
  if (chunk == nullptr) {
    owned_chunks_.push_back(std::make_unique<Entry[]>(std::size_t{1} << kChunkBits));
    chunk = owned_chunks_.back().get();
    chunks_[count >> kChunkBits].store(chunk, std::memory_order_release);
  }
  std::memcpy(chunk[count & ((1u << kChunkBits) - 1)].bytes, label, 16);
  count_.store(count + 1, std::memory_order_release);
  const Map* published = published_.load(std::memory_order_relaxed);
  if (published == nullptr || ids_.size() >= 2 * published->size()) Publish();
  return count;
}

const char* GffLabelTable::Bytes(std::uint32_t id) const {
  return chunks_[id >> kChunkBits].load(std::memory_order_acquire)[id & ((1u << kChunkBits) - 1)]
      .bytes;
}

}  // namespace kestrane
