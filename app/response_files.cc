#include "app/response_files.h"

#include <string_view>

#include "platform/file.h"

namespace {

bool ReadWholeFile(const std::string& path, std::string* text) {
  platform::OsFile file = platform::OpenInputForRead(path);
  if (file == platform::kInvalidFile) return false;
  bool ok = true;
  char buffer[65536];
  for (;;) {
    std::size_t done = 0;
    if (!platform::ReadFile(file, buffer, sizeof(buffer), &done)) {
      ok = false;
      break;
    }
    if (done == 0) break;
    text->append(buffer, done);
  }
  platform::CloseFile(file);
  return ok;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool Expand(const std::string& argument, int depth, std::vector<std::string>* arguments,
            std::string* error);

bool ExpandFile(const std::string& path, int depth, std::vector<std::string>* arguments,
                std::string* error) {
  if (depth > kMaxResponseFileDepth) {
    *error = "Response file '" + path + "' is nested more than " +
             std::to_string(kMaxResponseFileDepth) + " levels deep.";
    return false;
  }
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    *error = "Failed to read response file '" + path + "'.";
    return false;
  }
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (IsBlank(line) || line.front() == '#') continue;
    if (!Expand(std::string(line), depth, arguments, error)) return false;
  }
  return true;
}

bool Expand(const std::string& argument, int depth, std::vector<std::string>* arguments,
            std::string* error) {
  if (argument.empty() || argument.front() != '@') {
    arguments->push_back(argument);
    return true;
  }
  return ExpandFile(argument.substr(1), depth + 1, arguments, error);
}

}  // namespace

bool ExpandResponseFiles(int argc, const char* const* argv, std::vector<std::string>* arguments,
                         std::string* error) {
  for (int i = 1; i < argc; ++i) {
    if (!Expand(argv[i], 0, arguments, error)) return false;
  }
  return true;
}
