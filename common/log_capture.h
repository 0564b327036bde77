// Log messages kept back to be written later, in order. While a capture is
// active on a thread, every message written there through any TextOutput is
// kept in the capture's buffer instead of reaching its sink: an area worked
// on by a worker thread keeps its lines until it is its turn to be logged,
// and a failure remembered for later reuse keeps the lines it wrote.
#ifndef KESTRANE_COMMON_LOG_CAPTURE_H_
#define KESTRANE_COMMON_LOG_CAPTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrane {

class TextOutput;

class LogBuffer {
 public:
  void Append(std::uint16_t attributes, const char* text, std::size_t length);
  // Writes every kept message through |log| as it was written, in order;
  // the buffer keeps them.
  void WriteTo(TextOutput* log) const;
  bool empty() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }

 private:
  // Per message: its attributes, its length and its text.
  std::string bytes_;
};

// Captures the thread's messages into |buffer| for its lifetime; captures
// nest, the innermost one receives the messages.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(LogBuffer* buffer);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

 private:
  LogBuffer* previous_;
};

// The buffer of the thread's innermost capture, or null.
LogBuffer* ActiveLogCapture();

}  // namespace kestrane

#endif  // KESTRANE_COMMON_LOG_CAPTURE_H_
