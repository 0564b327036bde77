#include "app/response_files.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "app/standard_error.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

// A pipe or device that gives nothing for this long gets a note on
// standard error: a FIFO whose writer never comes would otherwise wait
// without a word.
constexpr std::chrono::seconds kQuietInputPatience{2};

// Writes the note unless the read it watches ends first.
class QuietInputNote {
 public:
  explicit QuietInputNote(const std::string& path) {
    if (platform::GetPathKind(path) != platform::PathKind::kOther) return;
    try {
      watcher_ = std::thread([this, path] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_changed_.wait_for(lock, kQuietInputPatience, [this] { return done_; })) {
          WriteNotice("waiting for response file '" + path +
                      "': nothing has arrived yet (a pipe that no one writes?)");
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: the read goes on without a note.
    }
  }
  ~QuietInputNote() {
    if (!watcher_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    watcher_.join();
  }
  QuietInputNote(const QuietInputNote&) = delete;
  QuietInputNote& operator=(const QuietInputNote&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread watcher_;
};

enum class ReadResult { kRead, kFailed, kTooLarge };

// Reads at most kMaxResponseFileBytes (and one chunk more, to tell a file
// past the limit): "@/dev/zero" ends there.
ReadResult ReadWholeFile(const std::string& path, std::string* text, std::string* reason) {
  // The open itself waits for a FIFO's writer.
  QuietInputNote note(path);
  platform::OsFile file = platform::OpenInputForRead(path);
  if (file == platform::kInvalidFile) {
    *reason = platform::LastErrorText();
    return ReadResult::kFailed;
  }
  ReadResult result = ReadResult::kRead;
  // Read in place, into room made once when the size is known; a file that
  // grows meanwhile, or one without a size, is read on until its end.
  constexpr std::size_t kChunk = 65536;
  std::uint64_t size = 0;
  if (platform::GetFileSize(file, &size) && size <= kMaxResponseFileBytes)
    text->reserve(text->size() + static_cast<std::size_t>(size) + kChunk);
  for (;;) {
    if (text->size() > kMaxResponseFileBytes) {
      result = ReadResult::kTooLarge;
      break;
    }
    const std::size_t at = text->size();
    text->resize(at + kChunk);
    std::size_t done = 0;
    if (!platform::ReadFile(file, text->data() + at, kChunk, &done)) {
      *reason = platform::LastErrorText();
      text->resize(at);
      result = ReadResult::kFailed;
      break;
    }
    text->resize(at + done);
    if (done == 0) break;
  }
  platform::CloseFile(file);
  return result;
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

// One expansion of a command line: where its results go, what it has
// taken of its limits, the files it is inside (outermost first), and the
// files it has read, each read once however often it is named.
struct Expansion {
  std::vector<std::string>* arguments = nullptr;
  std::string* error = nullptr;
  std::string* reason = nullptr;
  std::size_t lines = 0;  // arguments and "@" lines taken from files
  std::size_t text_bytes = 0;
  std::size_t read_bytes = 0;
  // A file as read: its text and what it is, so that it is neither read
  // nor looked at again when named again.
  struct File {
    std::string path;
    bool known = false;
    platform::FileIdentity identity;
    std::string text;
  };
  std::vector<const File*> chain;
  std::map<std::string, File> files;
};

bool Expand(std::string_view argument, std::string_view base, int depth, Expansion* out);

bool Fail(Expansion* out, std::string message) {
  *out->error = std::move(message);
  return false;
}

// A file that is already being expanded further out names itself.
bool NamesItself(const Expansion::File& file, Expansion* out) {
  for (std::size_t i = 0; i < out->chain.size(); ++i) {
    const Expansion::File& outer = *out->chain[i];
    if (!(file.known && outer.known ? outer.identity == file.identity : outer.path == file.path))
      continue;
    std::string names;
    for (std::size_t j = i; j < out->chain.size(); ++j)
      names += "'" + out->chain[j]->path + "' -> ";
    Fail(out, "Response file '" + file.path + "' names itself: " + names + "'" + file.path + "'.");
    return true;
  }
  return false;
}

// |path| as read, once per expansion.
const Expansion::File* Read(const std::string& path, Expansion* out) {
  const auto known = out->files.find(path);
  if (known != out->files.end()) return &known->second;
  Expansion::File file;
  file.path = path;
  switch (ReadWholeFile(path, &file.text, out->reason)) {
    case ReadResult::kRead:
      break;
    case ReadResult::kFailed:
      Fail(out, "Failed to read response file '" + path + "'.");
      *out->reason = "response file '" + path + "' could not be read: " + *out->reason;
      return nullptr;
    case ReadResult::kTooLarge:
      Fail(out, "Response file '" + path + "' is larger than " +
                    std::to_string(kMaxResponseFileBytes >> 20) + " MB.");
      return nullptr;
  }
  out->read_bytes += file.text.size();
  if (out->read_bytes > kMaxResponseFileBytes) {
    Fail(out, "Response files hold more than " + std::to_string(kMaxResponseFileBytes >> 20) +
                  " MB in all (at '" + path + "').");
    return nullptr;
  }
  file.known = platform::GetFileIdentity(path, &file.identity);
  return &out->files.emplace(path, std::move(file)).first->second;
}

bool ExpandFile(const std::string& path, int depth, Expansion* out) {
  std::vector<std::string>* arguments = out->arguments;
  if (depth > kMaxResponseFileDepth) {
    return Fail(out, "Response file '" + path + "' is nested more than " +
                         std::to_string(kMaxResponseFileDepth) + " levels deep.");
  }
  const Expansion::File* file = Read(path, out);
  if (file == nullptr || NamesItself(*file, out)) return false;
  std::string_view rest(file->text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  // Room for one argument a line: a file of thousands of template names
  // grows the list once (and many small files as often as ever).
  const std::size_t needed =
      std::min(arguments->size() + CountLines(rest), kMaxResponseFileArguments);
  if (needed > arguments->capacity())
    arguments->reserve(std::max(needed, 2 * arguments->capacity()));
  out->chain.push_back(file);
  const std::string_view directory = DirectoryOf(path);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A space or a tab left at a line's end is never meant ("Tag ").
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (IsBlank(line) || line.front() == '#') continue;
    // Every line counts, a file's name too: files that name each other
    // many times over end here, however few arguments they give.
    if (++out->lines > kMaxResponseFileArguments) {
      return Fail(out, "Response files give more than " +
                           std::to_string(kMaxResponseFileArguments) + " arguments (at '" + path +
                           "').");
    }
    if (!Expand(line, directory, depth, out)) return false;
  }
  out->chain.pop_back();
  return true;
}

bool Expand(std::string_view argument, std::string_view base, int depth, Expansion* out) {
  if (argument.empty() || argument.front() != '@') {
    out->text_bytes += argument.size();
    if (out->text_bytes > kMaxResponseFileBytes) {
      return Fail(out, "Response files give more than " +
                           std::to_string(kMaxResponseFileBytes >> 20) + " MB of arguments.");
    }
    out->arguments->emplace_back(argument);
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
  Expansion out;
  out.arguments = arguments;
  out.error = error;
  out.reason = reason != nullptr ? reason : &unused;
  for (int i = 1; i < argc; ++i) {
    if (!Expand(argv[i], std::string_view(), 0, &out)) return false;
  }
  return true;
}

}  // namespace kestrane
