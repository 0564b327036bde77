#include "app/response_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

bool ReadWholeFile(const std::string& path, std::string* text, std::string* reason) {
  platform::OsFile file = platform::OpenInputForRead(path);
  if (file == platform::kInvalidFile) {
    *reason = platform::LastErrorText();
    return false;
  }
  bool ok = true;
  // Read in place, into room made once when the size is known; a file that
  // grows meanwhile, or one without a size, is read on until its end.
  constexpr std::size_t kChunk = 65536;
  std::uint64_t size = 0;
  if (platform::GetFileSize(file, &size) && size < (std::uint64_t{1} << 30))
    text->reserve(text->size() + static_cast<std::size_t>(size) + kChunk);
  for (;;) {
    const std::size_t at = text->size();
    text->resize(at + kChunk);
    std::size_t done = 0;
    if (!platform::ReadFile(file, text->data() + at, kChunk, &done)) {
      *reason = platform::LastErrorText();
      text->resize(at);
      ok = false;
      break;
    }
    text->resize(at + done);
    if (done == 0) break;
  }
  platform::CloseFile(file);
  return ok;
}

// memchr from newline to newline: a plain loop over the bytes is not made
// into vector instructions, and a file may hold a million of them.
std::size_t CountLines(std::string_view text) {
  std::size_t lines = 1;
  const char* at = text.data();
  const char* const end = at + text.size();
  while ((at = static_cast<const char*>(
              std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
    ++lines;
    ++at;
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

bool IsAbsolute(std::string_view path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return true;
  return path.size() >= 2 && path[1] == ':';
}

// Where the paths in the file at |path| are taken from: its directory,
// ending with its separator; empty for the current directory.
std::string_view DirectoryOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

struct Expansion {
  std::vector<std::string>* arguments;
  std::string* error;
  std::string* reason;
};

bool Expand(std::string_view argument, std::string_view base, int depth, const Expansion& out);

bool ExpandFile(const std::string& path, int depth, const Expansion& out) {
  std::vector<std::string>* arguments = out.arguments;
  std::string* error = out.error;
  if (depth > kMaxResponseFileDepth) {
    *error = "Response file '" + path + "' is nested more than " +
             std::to_string(kMaxResponseFileDepth) + " levels deep.";
    return false;
  }
  std::string text;
  if (!ReadWholeFile(path, &text, out.reason)) {
    *error = "Failed to read response file '" + path + "'.";
    *out.reason = "response file '" + path + "' could not be read: " + *out.reason;
    return false;
  }
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  // Room for one argument a line: a file of thousands of template names
  // grows the list once (and many small files as often as ever).
  const std::size_t needed = arguments->size() + CountLines(rest);
  if (needed > arguments->capacity())
    arguments->reserve(std::max(needed, 2 * arguments->capacity()));
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A space or a tab left at a line's end is never meant ("Tag ").
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (IsBlank(line) || line.front() == '#') continue;
    if (!Expand(line, DirectoryOf(path), depth, out)) return false;
  }
  return true;
}

bool Expand(std::string_view argument, std::string_view base, int depth, const Expansion& out) {
  if (argument.empty() || argument.front() != '@') {
    out.arguments->emplace_back(argument);
    return true;
  }
  const std::string_view named = argument.substr(1);
  std::string path = IsAbsolute(named) ? std::string() : std::string(base);
  path += named;
  return ExpandFile(path, depth + 1, out);
}

}  // namespace

bool ExpandResponseFiles(int argc, const char* const* argv, std::vector<std::string>* arguments,
                         std::string* error, std::string* reason) {
  std::string unused;
  const Expansion out{arguments, error, reason != nullptr ? reason : &unused};
  for (int i = 1; i < argc; ++i) {
    if (!Expand(argv[i], std::string_view(), 0, out)) return false;
  }
  return true;
}

}  // namespace kestrane
