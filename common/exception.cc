#include "common/exception.h"

#include <stdexcept>
#include <string>

namespace kestrane {

std::string ErrorText(const std::exception& error) {
  if (const auto* in_file = dynamic_cast<const FileError*>(&error)) {
    return in_file->file() + ": " + in_file->what_failed();
  }
  if (const auto* context = dynamic_cast<const ErrorContext*>(&error)) {
    return context->what_failed();
  }
  return error.what();
}

std::string ReasonText(const std::exception& error) {
  const auto* context = dynamic_cast<const ErrorContext*>(&error);
  if (context != nullptr && !context->system_reason().empty()) return context->system_reason();
  return ErrorText(error);
}

void RethrowInFile(const std::string& file) {
  try {
    throw;
  } catch (const BaseException& error) {
    if (!error.file().empty() || file.empty()) throw;
    throw BaseException(file, error.what_failed());
  } catch (const std::runtime_error& error) {
    const auto* context = dynamic_cast<const ErrorContext*>(&error);
    if (file.empty() || (context != nullptr && !context->file().empty())) throw;
    if (context == nullptr) throw RuntimeError(file, error.what());
    throw RuntimeError(file, context->what_failed(), context->system_reason());
  }
}

}  // namespace kestrane
