// The errors of the format and resource layers carry their context as
// parts: the file they concern, when one is known, what failed, and the
// system's words when it was the system that refused. The lines of the log
// that quote an error take its text from ErrorText, which composes it from
// the parts as the log has always shown it. Only the platform layer answers
// with a bool and the system's words; the layers above turn those into
// these errors.
#ifndef KESTRANE_COMMON_EXCEPTION_H_
#define KESTRANE_COMMON_EXCEPTION_H_

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrane {

// The parts of an error: which file, then what failed, and the system's
// own words when it was the system that refused.
class ErrorContext {
 public:
  // The file the error concerns; empty when none is known.
  const std::string& file() const { return file_; }
  const std::string& what_failed() const { return what_failed_; }
  // Empty unless the system refused ("No space left on device").
  const std::string& system_reason() const { return system_reason_; }

 protected:
  ErrorContext(std::string file, std::string what_failed, std::string system_reason = {})
      : file_(std::move(file)),
        what_failed_(std::move(what_failed)),
        system_reason_(std::move(system_reason)) {}

 private:
  std::string file_;
  std::string what_failed_;
  std::string system_reason_;
};

// A file that cannot be opened or sized when a reader or container is
// created: the standard base kind, not a runtime error. Its text is what
// failed alone, since the lines that report it name the file in their own
// words ("Failed to load HAK file 'x' (exception 'Failed to open ERF
// file.')").
class BaseException : public std::exception, public ErrorContext {
 public:
  explicit BaseException(std::string what_failed)
      : ErrorContext(std::string(), std::move(what_failed)) {}
  BaseException(std::string file, std::string what_failed)
      : ErrorContext(std::move(file), std::move(what_failed)) {}
  const char* what() const noexcept override { return what_failed().c_str(); }
};

// The runtime error kind of the format and resource layers: the file when
// the layer knows it, and what failed. Its text is what failed alone, as the
// lines that quote it name the file, template or archive in their own words.
class RuntimeError : public std::runtime_error, public ErrorContext {
 public:
  explicit RuntimeError(const std::string& what_failed)
      : RuntimeError(std::string(), what_failed) {}
  RuntimeError(std::string file, const std::string& what_failed, std::string system_reason = {})
      : std::runtime_error(what_failed),
        ErrorContext(std::move(file), what_failed, std::move(system_reason)) {}
};

// A runtime error met in a named file: its text is "<file>: <what failed>".
class FileError : public std::runtime_error, public ErrorContext {
 public:
  FileError(std::string file, const std::string& what_failed)
      : std::runtime_error(file + ": " + what_failed), ErrorContext(std::move(file), what_failed) {}
};

// The text the log's warning and error lines quote for |error|: composed
// from its parts when it carries them, else its own text.
std::string ErrorText(const std::exception& error);

// Why a file could not be written, as the lines that report it say: the
// system's own words when it refused, else the error's text.
std::string ReasonText(const std::exception& error);

// |error| again with |file| as its file when it names none; any other error
// as it is. For a reader that knows the path its lower layers do not.
[[noreturn]] void RethrowInFile(const std::string& file);

}  // namespace kestrane

#endif  // KESTRANE_COMMON_EXCEPTION_H_
