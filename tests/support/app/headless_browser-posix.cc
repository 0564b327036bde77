#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/app/headless_browser.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace apptest {

std::string FindChromium() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  const std::string directories = path;
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::size_t start = 0;
    while (start <= directories.size()) {
      std::size_t end = directories.find(':', start);
      if (end == std::string::npos) end = directories.size();
      const std::string directory = directories.substr(start, end - start);
      const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
      struct stat info;
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
      start = end + 1;
    }
  }
  return std::string();
}

HeadlessBrowser::HeadlessBrowser(std::string chromium, std::string scratch_directory)
    : chromium_(std::move(chromium)), scratch_(std::move(scratch_directory)) {}

std::string HeadlessBrowser::Run(const std::string& page, const std::string& fragment,
                                 const std::vector<std::string>& actions) {
  // Each page gets a profile of its own, so nothing carries over.
  const std::string profile = scratch_ + "/chromium-profile-" + std::to_string(++runs_);
  testfs::MakeDirectories(profile);
  std::vector<std::string> arguments = {chromium_,
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + profile};
  // Chromium's sandbox refuses to start as root; elsewhere it stays on.
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.insert(arguments.end(), actions.begin(), actions.end());
  arguments.push_back("file://" + page + fragment);
  const ProcessResult result = RunProcess(arguments, {"HOME=" + profile});
  if (result.status != 0) {
    throw std::runtime_error("Chromium ended with status " + std::to_string(result.status) +
                             " on " + page + ": " + result.err.substr(0, 2000));
  }
  return result.out;
}

std::string HeadlessBrowser::DumpDom(const std::string& page, const std::string& fragment) {
  return Run(page, fragment, {"--dump-dom"});
}

void HeadlessBrowser::Screenshot(const std::string& page, const std::string& fragment,
                                 const std::string& png, int width, int height) {
  Run(page, fragment,
      {"--window-size=" + std::to_string(width) + "," + std::to_string(height), "--hide-scrollbars",
       "--screenshot=" + png});
}

}  // namespace apptest

}  // namespace kestrane
