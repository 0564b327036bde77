// Response files: an argument "@<path>" stands for the arguments in that
// file, one per line, so long command lines (thousands of templates, paths
// with spaces) fit in a file that a script or a builder keeps.
#ifndef KESTRANE_APP_RESPONSE_FILES_H_
#define KESTRANE_APP_RESPONSE_FILES_H_

#include <string>
#include <vector>

namespace kestrane {

// How many response files may be nested inside each other: one named on the
// command line is level 1. Deeper nesting (a file naming itself, say) is
// rejected.
inline constexpr int kMaxResponseFileDepth = 8;

// The arguments after the program name, with every "@<path>" replaced in
// place by the arguments of its file (recursively). In a file, each line is
// one argument taken as it stands; a trailing CR and a leading UTF-8
// byte-order mark are removed, so are spaces and tabs at a line's end, and
// lines that are empty, hold only spaces and tabs, or start with '#' are
// skipped. A relative path on the command line is taken from the current
// directory, one in a file from that file's directory. Returns false with a
// one-line message in |error| when a file cannot be read or nests too deep,
// and the system's reason, when it gave one, in |reason|.
bool ExpandResponseFiles(int argc, const char* const* argv, std::vector<std::string>* arguments,
                         std::string* error, std::string* reason = nullptr);

}  // namespace kestrane

#endif  // KESTRANE_APP_RESPONSE_FILES_H_
