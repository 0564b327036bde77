#include "support/common/failure_of.h"

#include <stdexcept>

#include "common/exception.h"

namespace kestrane {

std::string FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const BaseException& e) {
    return std::string("base: ") + e.what();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace kestrane
