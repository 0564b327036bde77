#include "gff/gff_label_blocks.h"

#include <cstring>
#include <exception>

#include "gff/gff_label.h"
#include "gff/gff_label_table.h"

namespace kestrane {

namespace {

// Every input bit reaches the low bits that pick the slot.
std::uint64_t Mix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xFF51AFD7ED558CCDull;
  k ^= k >> 33;
  return k;
}

std::uint64_t HashBlock(const std::uint8_t* block, std::uint32_t count) {
  std::uint64_t hash = count;
  const std::size_t words = std::size_t{count} * 2;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t word;
    std::memcpy(&word, block + 8 * i, sizeof(word));
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
  }
  return Mix(hash);
}

}  // namespace

GffLabelBlocks& GffLabelBlocks::Shared() {
  static GffLabelBlocks* blocks = new GffLabelBlocks;  // lives as long as the process
  return *blocks;
}

const GffLabelBlocks::Block* GffLabelBlocks::Find(const std::uint8_t* block, std::uint32_t count,
                                                  std::uint64_t hash) const {
  for (std::size_t at = hash % kSlots;; at = (at + 1) % kSlots) {
    const Block* found = slots_[at].load(std::memory_order_acquire);
    if (found == nullptr) return nullptr;
    if (found->hash == hash && found->count == count &&
        std::memcmp(found->bytes.get(), block, std::size_t{count} * 16) == 0)
      return found;
  }
}

// Under the lock: the block is whole before its slot names it.
const GffLabelBlocks::Block* GffLabelBlocks::Add(const std::uint8_t* block, std::uint32_t count,
                                                 std::uint64_t hash) {
  if (const Block* found = Find(block, count, hash)) return found;
  if (blocks_.size() == kMostBlocks) return nullptr;
  auto added = std::make_unique<Block>();
  added->hash = hash;
  added->count = count;
  added->bytes.reset(new std::uint8_t[std::size_t{count} * 16]);
  std::memcpy(added->bytes.get(), block, std::size_t{count} * 16);
  added->ids.reset(new std::uint32_t[count]);
  GffLabelTable& table = GffLabelTable::Shared();
  for (std::uint32_t i = 0; i < count; ++i) {
    char label[16];
    std::memcpy(label, block + 16 * std::size_t{i}, sizeof(label));
    GffTidyLabel(label);
    added->ids[i] = table.Intern(label);
  }
  std::size_t at = hash % kSlots;
  while (slots_[at].load(std::memory_order_relaxed) != nullptr) at = (at + 1) % kSlots;
  slots_[at].store(added.get(), std::memory_order_release);
  blocks_.push_back(std::move(added));
  return blocks_.back().get();
}

bool GffLabelBlocks::IdsOf(const std::uint8_t* block, std::uint32_t count,
                           std::vector<std::uint32_t>* ids) {
  if (count == 0 || count > kMostLabels) return false;
  const std::uint64_t hash = HashBlock(block, count);
  const Block* found = Find(block, count, hash);
  if (found == nullptr) {
    // A block met for the first time is only noted: most such blocks, an
    // area's own, are never met again.
    std::atomic<std::uint64_t>& met = met_once_[(hash >> 32) % kMetOnce];
    if (met.exchange(hash, std::memory_order_relaxed) != hash) return false;
    std::lock_guard<std::mutex> lock(adding_);
    try {
      found = Add(block, count, hash);
    } catch (const std::exception&) {
      // A label the table has no room for: the labels go one by one, and
      // only those used fail.
      return false;
    }
  }
  if (found == nullptr) return false;
  ids->assign(found->ids.get(), found->ids.get() + count);
  return true;
}

}  // namespace kestrane
