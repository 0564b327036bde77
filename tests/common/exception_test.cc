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
  std::string logged;  // what the log's lines quote
};

Caught Catch(const std::function<void()>& thrower) {
  Caught caught;
  try {
    thrower();
  } catch (const std::runtime_error& error) {
    caught.runtime_error = true;
    caught.text = error.what();
    caught.logged = ErrorText(error);
    const auto* context = dynamic_cast<const ErrorContext*>(&error);
    if (context != nullptr) {
      caught.file = context->file();
      caught.what_failed = context->what_failed();
    }
  } catch (const BaseException& error) {
    caught.text = error.what();
    caught.logged = ErrorText(error);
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
       {"Failed to open GFF file.", "", "Failed to open GFF file.", false,
        "Failed to open GFF file."}},
      // The lines that report the base kind name the file themselves.
      {"base kind with its file",
       [] { throw BaseException("C:/Games/NWN/hak/My Hak.hak", "Failed to open ERF file."); },
       {"Failed to open ERF file.", "C:/Games/NWN/hak/My Hak.hak", "Failed to open ERF file.",
        false, "Failed to open ERF file."}},
      {"runtime error in a file",
       [] { throw FileError("Areas/Caf\xE9 Dock.git.json", "line 3, column 7: expected ','"); },
       {"Areas/Caf\xE9 Dock.git.json: line 3, column 7: expected ','",
        "Areas/Caf\xE9 Dock.git.json", "line 3, column 7: expected ','", true,
        "Areas/Caf\xE9 Dock.git.json: line 3, column 7: expected ','"}},
      // The lines that quote a format's runtime error name the template,
      // area or archive in their own words.
      {"runtime error of a format without its file",
       [] { throw RuntimeError("ReadFile( &m_Header ) failed."); },
       {"ReadFile( &m_Header ) failed.", "", "ReadFile( &m_Header ) failed.", true,
        "ReadFile( &m_Header ) failed."}},
      {"runtime error of a format in its file",
       [] { throw RuntimeError("Modules/Harbor/Area 01.GIT", "Struct accounting is incorrect."); },
       {"Struct accounting is incorrect.", "Modules/Harbor/Area 01.GIT",
        "Struct accounting is incorrect.", true, "Struct accounting is incorrect."}},
      {"standard runtime error",
       [] { throw std::runtime_error("Internal error: GFF reader/writer out of sync."); },
       {"Internal error: GFF reader/writer out of sync.", "", "", true,
        "Internal error: GFF reader/writer out of sync."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Caught caught = Catch(c.thrower);
    EXPECT_EQ(caught.text, c.expected.text);
    EXPECT_EQ(caught.file, c.expected.file);
    EXPECT_EQ(caught.what_failed, c.expected.what_failed);
    EXPECT_EQ(caught.runtime_error, c.expected.runtime_error);
    EXPECT_EQ(caught.logged, c.expected.logged);
  }
}

// A reader that knows its file's path names it in the errors met below it,
// and leaves alone those that name a file already or are of another kind.
TEST(ExceptionTest, RethrowInFileNamesTheFileOnlyWhereNoneIsNamed) {
  const std::string area = "Modules/Harbor/Area 01.GIT";
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string file;  // given to RethrowInFile
    Caught expected;
  };
  const std::vector<Case> cases = {
      {"runtime error of a format",
       [] { throw RuntimeError("SeekOffset( GFFHeader ) failed."); },
       area,
       {"SeekOffset( GFFHeader ) failed.", area, "SeekOffset( GFFHeader ) failed.", true,
        "SeekOffset( GFFHeader ) failed."}},
      {"standard runtime error",
       [] { throw std::range_error("out of range"); },
       area,
       {"out of range", area, "out of range", true, "out of range"}},
      {"base kind",
       [] { throw BaseException("Failed to read file size."); },
       area,
       {"Failed to read file size.", area, "Failed to read file size.", false,
        "Failed to read file size."}},
      {"an error naming its file already",
       [] { throw FileError("Templates/Guard.utc.json", "line 1, column 2: expected '{'"); },
       area,
       {"Templates/Guard.utc.json: line 1, column 2: expected '{'", "Templates/Guard.utc.json",
        "line 1, column 2: expected '{'", true,
        "Templates/Guard.utc.json: line 1, column 2: expected '{'"}},
      {"no file known",
       [] { throw RuntimeError("Illegal field index."); },
       "",
       {"Illegal field index.", "", "Illegal field index.", true, "Illegal field index."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Caught caught = Catch([&c] {
      try {
        c.thrower();
      } catch (...) {
        RethrowInFile(c.file);
      }
    });
    EXPECT_EQ(caught.text, c.expected.text);
    EXPECT_EQ(caught.file, c.expected.file);
    EXPECT_EQ(caught.what_failed, c.expected.what_failed);
    EXPECT_EQ(caught.runtime_error, c.expected.runtime_error);
    EXPECT_EQ(caught.logged, c.expected.logged);
  }
  // Errors of no standard kind pass unchanged.
  EXPECT_THROW(
      {
        try {
          throw 7;
        } catch (...) {
          RethrowInFile(area);
        }
      },
      int);
}

// A file not written is reported with the system's own words when it was
// the system that refused, and with the error's text otherwise.
TEST(ExceptionTest, ReasonTextPrefersTheSystemsWords) {
  const std::string area = "Modules/Harbor/Caf\xE9 Dock.git";
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string reason;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"refused by the system",
       [] {
         throw RuntimeError("", "GffWriteContext::Write failed to write to file.",
                            "No space left on device");
       },
       "No space left on device", "GffWriteContext::Write failed to write to file."},
      {"refused by the system, named again by its reader",
       [&area] {
         try {
           throw RuntimeError("", "GffWriteContext::Read failed to read from file.",
                              "Input/output error");
         } catch (...) {
           RethrowInFile(area);
         }
       },
       "Input/output error", "GffWriteContext::Read failed to read from file."},
      {"refused by the format", [] { throw RuntimeError("GFF file is too large."); },
       "GFF file is too large.", "GFF file is too large."},
      {"in a named file", [&area] { throw FileError(area, "line 1, column 1: expected '{'"); },
       area + ": line 1, column 1: expected '{'", area + ": line 1, column 1: expected '{'"},
      {"standard error", [] { throw std::runtime_error("File too large"); }, "File too large",
       "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.thrower();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& error) {
      EXPECT_EQ(ReasonText(error), c.reason);
      EXPECT_EQ(ErrorText(error), c.logged);
    }
  }
}

}  // namespace

}  // namespace kestrane
