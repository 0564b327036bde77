#include "app/memory_allowance.h"

namespace kestrane {

bool MemoryAllowance::Take(std::size_t bytes) {
  std::size_t left = left_.load(std::memory_order_relaxed);
  do {
    if (left < bytes) return false;
  } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
  return true;
}

}  // namespace kestrane
