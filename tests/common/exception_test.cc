#include "common/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrane {

namespace {

// What a handler that catches the parts sees, and which of the standard
// kinds the error is caught as.
struct Caught {
  std::string text;
  std::string file;
  std::string what_failed;
  bool runtime_error = false;
};

Caught Catch(const std::function<void()>& thrower) {
  Caught caught;
  try {
    thrower();
  } catch (const std::runtime_error& error) {
    caught.runtime_error = true;
    caught.text = error.what();
    const auto* context = dynamic_cast<const ErrorContext*>(&error);
    if (context != nullptr) {
      caught.file = context->file();
      caught.what_failed = context->what_failed();
    }
  } catch (const BaseException& error) {
    caught.text = error.what();
    caught.file = error.file();
    caught.what_failed = error.what_failed();
  }
  return caught;
}

TEST(ExceptionTest, TextsAreComposedFromTheFileAndWhatFailed) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    Caught expected;
  };
  const std::vector<Case> cases = {
      {"base kind without a file",
       [] { throw BaseException("Failed to open GFF file."); },
       {"Failed to open GFF file.", "", "Failed to open GFF file.", false}},
      // The lines that report the base kind name the file themselves.
      {"base kind with its file",
       [] { throw BaseException("C:/Games/NWN/hak/My Hak.hak", "Failed to open ERF file."); },
       {"Failed to open ERF file.", "C:/Games/NWN/hak/My Hak.hak", "Failed to open ERF file.",
        false}},
      {"runtime error in a file",
       [] { throw FileError("Areas/Caf\xE9 Dock.git.json", "line 3, column 7: expected ','"); },
       {"Areas/Caf\xE9 Dock.git.json: line 3, column 7: expected ','",
        "Areas/Caf\xE9 Dock.git.json", "line 3, column 7: expected ','", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Caught caught = Catch(c.thrower);
    EXPECT_EQ(caught.text, c.expected.text);
    EXPECT_EQ(caught.file, c.expected.file);
    EXPECT_EQ(caught.what_failed, c.expected.what_failed);
    EXPECT_EQ(caught.runtime_error, c.expected.runtime_error);
  }
}

}  // namespace

}  // namespace kestrane
