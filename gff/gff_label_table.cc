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

GffLabelTable::GffLabelTable() {
  const char empty[16] = {};
  Intern(empty);
}

std::uint32_t GffLabelTable::size() const {
  std::shared_lock lock(mutex_);
  return static_cast<std::uint32_t>(entries_.size());
}

bool GffLabelTable::Find(const char label[16], std::uint32_t* id) const {
  const Key key = KeyOf(label);
  if (const Map* published = published_.load(std::memory_order_acquire)) {
    const auto found = published->find(key);
    if (found != published->end()) {
      *id = found->second;
      return true;
    }
  }
  std::shared_lock lock(mutex_);
  const auto found = ids_.find(key);
  if (found == ids_.end()) return false;
  *id = found->second;
  return true;
}

std::uint32_t GffLabelTable::Intern(const char label[16]) {
  std::uint32_t id;
  if (Find(label, &id)) return id;
  std::unique_lock lock(mutex_);
  if (entries_.size() >= 0xFFFFFFFFu) throw std::length_error("GFF label table is full.");
  const auto [at, added] =
      ids_.try_emplace(KeyOf(label), static_cast<std::uint32_t>(entries_.size()));
  if (added) {
    Entry& entry = entries_.emplace_back();
    std::memcpy(entry.bytes, label, 16);
    const Map* published = published_.load(std::memory_order_relaxed);
    if (published == nullptr || ids_.size() >= 2 * published->size()) {
      copies_.push_back(std::make_unique<const Map>(ids_));
      published_.store(copies_.back().get(), std::memory_order_release);
    }
  }
  return at->second;
}

const char* GffLabelTable::Bytes(std::uint32_t id) const {
  std::shared_lock lock(mutex_);
  return entries_[id].bytes;
}

}  // namespace kestrane
