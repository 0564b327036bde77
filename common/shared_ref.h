// Reference-counted shared pointer with a separately allocated, atomically
// changed 32-bit count.
#ifndef KESTRANE_COMMON_SHARED_REF_H_
#define KESTRANE_COMMON_SHARED_REF_H_

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

template <class T>
class SharedRef {
 public:
  using Count = std::atomic<std::uint32_t>;

  SharedRef() = default;
  // Takes ownership of |object|. If the count cannot be allocated the object
  // is destroyed and the failure propagates.
  explicit SharedRef(T* object) : object_(object) {
    if (object_ == nullptr) return;
    try {
      count_ = new Count(1);
    } catch (...) {
      delete object_;
      object_ = nullptr;
      throw;
    }
  }
  SharedRef(const SharedRef& other) : object_(other.object_), count_(other.count_) { AddRef(); }
  SharedRef(SharedRef&& other) noexcept : object_(other.object_), count_(other.count_) {
    other.object_ = nullptr;
    other.count_ = nullptr;
  }
  // Shares a derived object's count, so a container list can hold the base.
  template <class U>
  SharedRef(const SharedRef<U>& other)  // NOLINT(google-explicit-constructor)
      : object_(other.object_), count_(other.count_) {
    AddRef();
  }
  ~SharedRef() { Drop(); }

  SharedRef& operator=(const SharedRef& other) {
    if (count_ == other.count_) return *this;
    SharedRef copy(other);
    Swap(copy);
    return *this;
  }
  SharedRef& operator=(SharedRef&& other) noexcept {
    if (this != &other) {
      Drop();
      object_ = other.object_;
      count_ = other.count_;
      other.object_ = nullptr;
      other.count_ = nullptr;
    }
    return *this;
  }

  void Reset() {
    Drop();
    object_ = nullptr;
    count_ = nullptr;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  std::uint32_t use_count() const { return count_ ? count_->load() : 0; }

 private:
  template <class U>
  friend class SharedRef;

  void AddRef() {
    if (count_) count_->fetch_add(1, std::memory_order_relaxed);
  }
  void Drop() {
    if (count_ && count_->fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete object_;
      delete count_;
    }
    object_ = nullptr;
    count_ = nullptr;
  }
  void Swap(SharedRef& other) {
    std::swap(object_, other.object_);
    std::swap(count_, other.count_);
  }

  T* object_ = nullptr;
  Count* count_ = nullptr;
};

#endif  // KESTRANE_COMMON_SHARED_REF_H_
