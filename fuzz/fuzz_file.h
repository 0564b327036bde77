// The harnesses' way of handing fuzzed bytes to readers that open files:
// one file per harness process, rewritten for every input.
#ifndef KESTRANE_FUZZ_FUZZ_FILE_H_
#define KESTRANE_FUZZ_FUZZ_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

namespace fuzz {

// A private directory under the temporary directory, removed at exit.
const std::string& WorkDirectory();

// Writes |size| bytes to WorkDirectory() + "/" + |relative| (folders
// created as needed) and returns the path.
std::string WriteInput(const std::string& relative, const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> ReadBack(const std::string& path);

// A finding: prints |what| and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzz

}  // namespace kestrane

#endif  // KESTRANE_FUZZ_FUZZ_FILE_H_
