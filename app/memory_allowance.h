// Memory that a run's threads draw on for what they make ahead of its use,
// within a fixed total, so that working ahead never costs more than that.
#ifndef KESTRANE_APP_MEMORY_ALLOWANCE_H_
#define KESTRANE_APP_MEMORY_ALLOWANCE_H_

#include <atomic>
#include <cstddef>

namespace kestrane {

class MemoryAllowance {
 public:
  explicit MemoryAllowance(std::size_t total) : left_(total) {}

  std::size_t left() const { return left_.load(std::memory_order_relaxed); }
  // Takes |bytes|; false, taking nothing, when fewer are left.
  bool Take(std::size_t bytes);
  void GiveBack(std::size_t bytes) { left_.fetch_add(bytes, std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> left_;
};

}  // namespace kestrane

#endif  // KESTRANE_APP_MEMORY_ALLOWANCE_H_
