// The value bytes of a writer field. Most GFF values are short (numbers,
// resource names, short tags), so up to 12 bytes live in the field itself
// and only longer values take a heap block of exactly their size.
#ifndef KESTRANE_GFF_GFF_FIELD_DATA_H_
#define KESTRANE_GFF_GFF_FIELD_DATA_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

// Holds a byte string of at most UINT32_MAX bytes whose length alone decides where the bytes live:
// up to kInline they sit in storage_, and beyond that the same array holds the pointer to an owned
// heap block. data() hides the choice from indexing, iteration and comparison. Changes of length
// go through resize, which assign builds on, while a move hands the block over. Pointers and
// iterators taken earlier do not survive a resize that reallocates.
class GffFieldData {
 public:
  using value_type = std::uint8_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  GffFieldData() = default;
  GffFieldData(std::initializer_list<std::uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
  GffFieldData(const GffFieldData& other) { assign(other.data(), other.size()); }
  GffFieldData(GffFieldData&& other) noexcept { TakeFrom(other); }
  ~GffFieldData() { Release(); }
  GffFieldData& operator=(const GffFieldData& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
  }
  GffFieldData& operator=(GffFieldData&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* data() { return is_inline() ? storage_ : heap(); }
  const std::uint8_t* data() const { return is_inline() ? storage_ : heap(); }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }
  std::uint8_t operator[](std::size_t i) const { return data()[i]; }

  // Keeps the first bytes; new bytes are zero.
  void resize(std::size_t size);
  void clear() { resize(0); }
  void assign(const std::uint8_t* bytes, std::size_t size);
  std::vector<std::uint8_t> ToVector() const { return std::vector<std::uint8_t>(begin(), end()); }

  bool operator==(const GffFieldData& other) const {
    return size_ == other.size_ && std::memcmp(data(), other.data(), size_) == 0;
  }
  friend bool operator==(const GffFieldData& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
  }

 private:
  static constexpr std::size_t kInline = 12;

  bool is_inline() const { return size_ <= kInline; }
  // Meaningful only while size_ is above kInline. storage_ is a byte array with no pointer
  // alignment, so the pointer goes in and out by memcpy.
  std::uint8_t* heap() const {
    std::uint8_t* pointer;
    std::memcpy(&pointer, storage_, sizeof(pointer));
    return pointer;
  }
  void set_heap(std::uint8_t* pointer) { std::memcpy(storage_, &pointer, sizeof(pointer)); }
  void Release() {
    if (!is_inline()) delete[] heap();
    size_ = 0;
  }
  // Copies all 12 bytes, be they value or pointer; size 0 then turns the other into an empty
  // inline value, so the block keeps one owner. Anything held here must be released first.
  void TakeFrom(GffFieldData& other) {
    std::memcpy(storage_, other.storage_, sizeof(storage_));
    size_ = other.size_;
    other.size_ = 0;
  }

  std::uint8_t storage_[kInline] = {};
  std::uint32_t size_ = 0;
};

inline void GffFieldData::resize(std::size_t size) {
  if (size == size_) return;
  if (size > UINT32_MAX) throw std::length_error("GffFieldData::resize");
  if (size <= kInline && is_inline()) {
    if (size > size_) std::memset(storage_ + size_, 0, size - size_);
    size_ = static_cast<std::uint32_t>(size);
    return;
  }
  // The new bytes are built aside because the old pointer sits in storage_ and is needed until
  // Release. Growing 9 bytes to 20 allocates 20, copies 9 and zeroes 11; shrinking 20 to 5 passes
  // through kept. A failed allocation throws before anything changes.
  std::uint8_t kept[kInline];
  std::uint8_t* fresh = size > kInline ? new std::uint8_t[size] : kept;
  const std::size_t common = size < size_ ? size : size_;
  if (common != 0) std::memcpy(fresh, data(), common);
  if (size > common) std::memset(fresh + common, 0, size - common);
  Release();
  if (size > kInline) {
    set_heap(fresh);
  } else {
    std::memcpy(storage_, kept, size);
  }
  size_ = static_cast<std::uint32_t>(size);
}

inline void GffFieldData::assign(const std::uint8_t* bytes, std::size_t size) {
  // Emptying first spares the second resize from carrying old bytes over. It also frees the old
  // block, so |bytes| must not point into this object, and a failed allocation leaves it empty.
  resize(0);
  resize(size);
  if (size != 0) std::memcpy(data(), bytes, size);
}

#endif  // KESTRANE_GFF_GFF_FIELD_DATA_H_
