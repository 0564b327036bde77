#include "app/review_page.h"

#include <cstring>

namespace kestrane {

std::string EmbeddedReportData(const nlohmann::ordered_json& report) {
  const std::string json = report.dump();
  std::string data;
  data.reserve(json.size() + json.size() / 16);
  // These bytes stand only inside JSON strings, where a \u escape reads the
  // same; the lead bytes of U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      data += "\\u003c";
    } else if (c == '>') {
      data += "\\u003e";
    } else if (c == '&') {
      data += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      data += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      data += c;
    }
  }
  return data;
}

std::string FormatReviewPage(const nlohmann::ordered_json& report) {
  const std::string data = EmbeddedReportData(report);
  std::string page;
  page.reserve(std::strlen(kReviewPageStart) + data.size() + std::strlen(kReviewPageEnd));
  page += kReviewPageStart;
  page += data;
  page += kReviewPageEnd;
  return page;
}

}  // namespace kestrane
