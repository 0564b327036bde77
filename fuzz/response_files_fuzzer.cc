// The response-file reader on up to four files made from the input (split
// at its zero bytes) that name each other: whatever they hold, the
// expansion ends with arguments as the lines give them or with one line
// saying why not. A line naming a file is changed to name one of the four,
// so no file of the machine is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/response_files.h"
#include "fuzz/fuzz_file.h"

using namespace kestrane;

namespace {

constexpr int kFiles = 4;

std::string FileName(int index) { return "f" + std::to_string(index); }

// |text| with each line that would name a file naming "f0" to "f3"
// instead, by its second byte.
std::string KeptInside(std::string_view text) {
  std::string kept;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::string_view body = line;
    if (first && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (!body.empty() && body.front() == '@') {
      kept.append(line.substr(0, line.size() - body.size()));
      kept += "@" + FileName(body.size() > 1 ? static_cast<unsigned char>(body[1]) % kFiles : 0);
      if (line.back() == '\r') kept += '\r';
    } else {
      kept.append(line);
    }
    if (end != std::string_view::npos) kept += '\n';
    first = false;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string first_path;
  for (int i = 0; i < kFiles; ++i) {
    const std::size_t end = rest.find('\0');
    const std::string text = KeptInside(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::string path = fuzz::WriteInput(
        "response/" + FileName(i), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (i == 0) first_path = path;
  }
  const std::string named = "@" + first_path;
  const char* argv[] = {"kestrane", named.c_str(), "-last", nullptr};
  std::vector<std::string> arguments;
  std::string error;
  std::string reason;
  if (!ExpandResponseFiles(3, argv, &arguments, &error, &reason)) {
    if (error.empty() || error.find('\n') != std::string::npos)
      fuzz::Fail("a refused expansion does not say why in one line");
    return 0;
  }
  if (arguments.empty() || arguments.back() != "-last")
    fuzz::Fail("the arguments after the file are lost");
  if (arguments.size() > kMaxResponseFileArguments + 1) fuzz::Fail("more arguments than allowed");
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument.front() == '#' || argument.front() == '@')
      fuzz::Fail("a blank, comment or file line became an argument");
    if (argument.find('\n') != std::string::npos) fuzz::Fail("an argument holds a line break");
    const char last = argument.back();
    if (last == ' ' || last == '\t') fuzz::Fail("an argument ends with a space or tab");
  }
  return 0;
}
