// The running process: its id, the temporary directory, liveness tokens.
#ifndef KESTRANE_PLATFORM_PROCESS_H_
#define KESTRANE_PLATFORM_PROCESS_H_

#include <functional>
#include <string>

namespace kestrane {

namespace platform {

unsigned long ProcessId();

// The user's temporary directory, always ending with a separator.
// Empty when none can be determined.
std::string TemporaryDirectory();

// A named mark that a live process holds; the system releases it when the
// process ends, however it ends. Other processes can test whether a name is
// held. On POSIX the name is the path of a lock file.
class LivenessToken {
 public:
  LivenessToken() = default;
  ~LivenessToken();
  LivenessToken(const LivenessToken&) = delete;
  LivenessToken& operator=(const LivenessToken&) = delete;

  // Takes the token named |name|. Fails when the name cannot be created as
  // this user's own (for example it is a link, or another user's file). Once
  // it returns true, every other process sees the name held. |after_create|
  // runs between creating the name and holding it, where another process may
  // act; tests widen that window through it.
  bool Acquire(const std::string& name, const std::function<void()>& after_create = {});
  // Gives the token up and removes its name.
  void Release();
  bool held() const { return file_ >= 0; }

  // True when some live process holds the token |name|.
  static bool IsHeld(const std::string& name);
  // Removes a token name that nobody holds; false when it is held or cannot go.
  static bool RemoveStale(const std::string& name);

 private:
  long file_ = -1;
  std::string name_;
};

// Switches the C runtime to a single-byte code page for the object's
// lifetime (a no-op where the runtime has no multibyte code page).
class ScopedSingleByteCodePage {
 public:
  ScopedSingleByteCodePage();
  ~ScopedSingleByteCodePage();
  ScopedSingleByteCodePage(const ScopedSingleByteCodePage&) = delete;
  ScopedSingleByteCodePage& operator=(const ScopedSingleByteCodePage&) = delete;

 private:
  [[maybe_unused]] int saved_ = 0;  // used where a code page exists
};

}  // namespace platform

}  // namespace kestrane

#endif  // KESTRANE_PLATFORM_PROCESS_H_
