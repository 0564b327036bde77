// Notices on standard error: what a builder should know that is not part of
// the log on standard output, which scripts read.
#ifndef KESTRANE_APP_STANDARD_ERROR_H_
#define KESTRANE_APP_STANDARD_ERROR_H_

#include <string>

namespace kestrane {

// Writes "kestrane: " + |text| and a newline.
void WriteNotice(const std::string& text);

}  // namespace kestrane

#endif  // KESTRANE_APP_STANDARD_ERROR_H_
