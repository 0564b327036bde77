// Response files: an argument "@<path>" stands for the arguments in that
// file, one per line, so long command lines (thousands of templates, paths
// with spaces) fit in a file that a script or a builder keeps.
#ifndef KESTRANE_APP_RESPONSE_FILES_H_
#define KESTRANE_APP_RESPONSE_FILES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kestrane {

// How many response files may be nested inside each other: one named on the
// command line is level 1. Deeper nesting (a file naming itself, say) is
// rejected.
inline constexpr int kMaxResponseFileDepth = 8;
// What one response file may hold, and what all of them may hold and give
// in all: bytes read, bytes of arguments, and lines that are arguments or
// name a file. A file of thousands of templates takes a few hundred
// kilobytes; past these limits the input is taken to be a mistake.
inline constexpr std::size_t kMaxResponseFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxResponseFileArguments = 1000000;

// The arguments after the program name, with every "@<path>" replaced in
// place by the arguments of its file (recursively). In a file, each line is
// one argument taken as it stands; a trailing CR and a leading UTF-8
// byte-order mark are removed, so are spaces and tabs at a line's end, and
// lines that are empty, hold only spaces and tabs, or start with '#' are
// skipped. A relative path on the command line is taken from the current
// directory, one in a file from that file's directory. Each file is read
// once however often it is named. Returns false with a one-line message in
// |error| when a file cannot be read, nests too deep, names itself
// (directly or through others), or the limits above are passed, and the
// system's reason, when it gave one, in |reason|. A pipe or device that
// gives nothing for two seconds gets a note on standard error.
bool ExpandResponseFiles(int argc, const char* const* argv, std::vector<std::string>* arguments,
                         std::string* error, std::string* reason = nullptr);

}  // namespace kestrane

#endif  // KESTRANE_APP_RESPONSE_FILES_H_
