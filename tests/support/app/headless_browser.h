// A real browser for tests of pages the tool writes: headless Chromium,
// started for one page at a time with a fresh profile and nothing that
// reaches the network.
#ifndef KESTRANE_TESTS_SUPPORT_APP_HEADLESS_BROWSER_H_
#define KESTRANE_TESTS_SUPPORT_APP_HEADLESS_BROWSER_H_

#include <string>
#include <vector>

namespace kestrane {

namespace apptest {

// The path of Chromium on PATH ("chromium", "chromium-browser"), or empty.
std::string FindChromium();

class HeadlessBrowser {
 public:
  // |chromium| from FindChromium(); profiles go under |scratch_directory|.
  HeadlessBrowser(std::string chromium, std::string scratch_directory);

  // The page's DOM once it has loaded and its script has run, as Chromium
  // serializes it, for the file |page| opened with |fragment| ("#..." or
  // empty). Throws when Chromium fails.
  std::string DumpDom(const std::string& page, const std::string& fragment = std::string());
  // A PNG of the page's first |width| x |height| pixels, written to |png|.
  void Screenshot(const std::string& page, const std::string& fragment, const std::string& png,
                  int width, int height);

 private:
  std::string Run(const std::string& page, const std::string& fragment,
                  const std::vector<std::string>& actions);

  std::string chromium_;
  std::string scratch_;
  int runs_ = 0;
};

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_HEADLESS_BROWSER_H_
