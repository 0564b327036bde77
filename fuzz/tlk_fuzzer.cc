// Talk table: open, then every string (as many as the input could hold).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/fuzz_file.h"
#include "tlk/talk_table.h"

using namespace kestrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteInput("dialog.tlk", data, size);
  try {
    TalkTable table(path);
    const std::uint32_t count = table.GetStringCount();
    if (count > size / 40 + 1) fuzz::Fail("more strings than the file has records");
    std::string text;
    for (std::uint32_t i = 0; i <= count; ++i) {
      try {
        const bool found = table.GetString(i, &text);
        if (found != (i < count)) fuzz::Fail("GetString disagrees with the count");
      } catch (const std::exception&) {
        // a text outside the file: the reader's failure
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
