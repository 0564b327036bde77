#include "common/log_capture.h"

#include <cstring>

#include "common/text_output.h"

namespace kestrane {

namespace {

thread_local LogBuffer* active_capture = nullptr;

struct MessageHead {
  std::uint16_t attributes;
  std::uint32_t length;
};

}  // namespace

void LogBuffer::Append(std::uint16_t attributes, const char* text, std::size_t length) {
  const MessageHead head{attributes, static_cast<std::uint32_t>(length)};
  bytes_.append(reinterpret_cast<const char*>(&head), sizeof(head));
  bytes_.append(text, length);
}

void LogBuffer::WriteTo(TextOutput* log) const {
  std::size_t at = 0;
  std::string text;
  while (at + sizeof(MessageHead) <= bytes_.size()) {
    MessageHead head;
    // Copied because a head that follows a text of odd length may be unaligned.
    std::memcpy(&head, bytes_.data() + at, sizeof(head));
    at += sizeof(head);
    text.assign(bytes_, at, head.length);
    at += head.length;
    // Passing the text as an argument keeps its percent signs literal.
    log->WriteColoredText(head.attributes, "%s", text.c_str());
  }
}

ScopedLogCapture::ScopedLogCapture(LogBuffer* buffer) : previous_(active_capture) {
  active_capture = buffer;
}

ScopedLogCapture::~ScopedLogCapture() { active_capture = previous_; }

LogBuffer* ActiveLogCapture() { return active_capture; }

}  // namespace kestrane
