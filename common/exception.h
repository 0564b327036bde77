// The error kind for files that cannot be opened or sized when a reader or
// container is created: the standard base kind, carrying its message.
#ifndef KESTRANE_COMMON_EXCEPTION_H_
#define KESTRANE_COMMON_EXCEPTION_H_

#include <exception>
#include <string>

namespace kestrane {

class BaseException : public std::exception {
 public:
  explicit BaseException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace kestrane

#endif  // KESTRANE_COMMON_EXCEPTION_H_
