// Reference-counted shared pointer with an atomically changed 32-bit count:
// allocated beside the object, or, for a class that derives from
// SharedRefCounted and says so through SharedRefCountInObject, held in the
// object itself (no allocation of its own, no separate cache line to touch,
// and a one-pointer SharedRef).
#ifndef KESTRANE_COMMON_SHARED_REF_H_
#define KESTRANE_COMMON_SHARED_REF_H_

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace kestrane {

template <class T>
class SharedRef;

// The count of a class that carries its own. A copy of the object is a new
// object: it starts unshared, whatever the count of the original.
class SharedRefCounted {
 protected:
  SharedRefCounted() = default;
  SharedRefCounted(const SharedRefCounted&) noexcept {}
  SharedRefCounted& operator=(const SharedRefCounted&) noexcept { return *this; }
  ~SharedRefCounted() = default;

 private:
  template <class T>
  friend class SharedRef;

  mutable std::atomic<std::uint32_t> shared_ref_count_{0};
};

// Specialized as true for a class derived from SharedRefCounted, beside its
// first declaration (a trait, not a test for the base class, so that the
// class may still be incomplete where a SharedRef of it is named).
template <class T>
struct SharedRefCountInObject : std::false_type {};

namespace shared_ref_internal {

struct NoCount {};

}  // namespace shared_ref_internal

template <class T>
class SharedRef {
  static constexpr bool kCountInObject = SharedRefCountInObject<std::remove_cv_t<T>>::value;

 public:
  using Count = std::atomic<std::uint32_t>;

  SharedRef() = default;
  // Takes ownership of |object|, which no SharedRef holds yet. If the count
  // cannot be allocated the object is destroyed and the failure propagates.
  explicit SharedRef(T* object) : object_(object) {
    if (object_ == nullptr) return;
    if constexpr (kCountInObject) {
      CountOf(object_)->store(1, std::memory_order_relaxed);
    } else {
      try {
        count_ = new Count(1);
      } catch (...) {
        delete object_;
        object_ = nullptr;
        throw;
      }
    }
  }
  SharedRef(const SharedRef& other) : object_(other.object_), count_(other.count_) { AddRef(); }
  SharedRef(SharedRef&& other) noexcept : object_(other.object_), count_(other.count_) {
    other.object_ = nullptr;
    other.count_ = {};
  }
  // Shares a derived object's count, so a container list can hold the base.
  template <class U>
  SharedRef(const SharedRef<U>& other)  // NOLINT(google-explicit-constructor)
      : object_(other.object_), count_(other.count_) {
    static_assert(SharedRef<U>::kCountInObject == kCountInObject,
                  "a count in the object and one beside it do not mix");
    AddRef();
  }
  ~SharedRef() { Drop(); }

  SharedRef& operator=(const SharedRef& other) {
    if (object_ == other.object_) return *this;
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
      other.count_ = {};
    }
    return *this;
  }

  void Reset() { Drop(); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  std::uint32_t use_count() const {
    const Count* count = CurrentCount();
    return count ? count->load() : 0;
  }

 private:
  template <class U>
  friend class SharedRef;

  using CountHolder = std::conditional_t<kCountInObject, shared_ref_internal::NoCount, Count*>;

  static Count* CountOf(T* object) {
    return &static_cast<const SharedRefCounted*>(object)->shared_ref_count_;
  }
  Count* CurrentCount() const {
    if constexpr (kCountInObject) {
      return object_ ? CountOf(object_) : nullptr;
    } else {
      return count_;
    }
  }
  void AddRef() {
    if (Count* count = CurrentCount()) count->fetch_add(1, std::memory_order_relaxed);
  }
  // A holder that sees a count of 1 is the only one: no other thread holds
  // a share it could drop or copy, so the object goes without an atomic
  // change (the acquire load orders the others' earlier drops before it).
  void Drop() {
    if (Count* count = CurrentCount()) {
      if (count->load(std::memory_order_acquire) == 1 ||
          count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete object_;
        if constexpr (!kCountInObject) delete count;
      }
    }
    object_ = nullptr;
    count_ = {};
  }
  void Swap(SharedRef& other) {
    std::swap(object_, other.object_);
    std::swap(count_, other.count_);
  }

  T* object_ = nullptr;
  [[no_unique_address]] CountHolder count_ = {};
};

}  // namespace kestrane

#endif  // KESTRANE_COMMON_SHARED_REF_H_
