// The review page's text: the report embedded so that nothing in it can
// end its element or be read as markup, inside the page's fixed parts.
#include "app/review_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace kestrane {

namespace {

using nlohmann::ordered_json;

TEST(EmbeddedReportData, NoTextEndsTheElementAndEveryTextReadsBack) {
  const std::string kTexts[] = {
      "</script><script>alert(1)</script>",
      "</SCRIPT >",
      "<!--<script>",
      "]]>",
      "&lt; &amp; & &#x3c;",
      "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph",
      "caf\xC3\xA9 fen\xC3\xAAtre",
      "quote \" backslash \\ tab \t nul",
      std::string("nul \0 byte", 10),
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    ordered_json report;
    report["module"] = text;
    report["areas"] = ordered_json::array({{{"tag", text}, {text, 1}}});
    const std::string data = EmbeddedReportData(report);
    EXPECT_EQ(data.find_first_of("<>&"), std::string::npos) << data;
    EXPECT_EQ(data.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(data.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_EQ(ordered_json::parse(data), report);
  }
}

TEST(FormatReviewPage, IsTheFixedPartsAroundTheData) {
  ordered_json report;
  report["module"] = "</script>";
  const std::string page = FormatReviewPage(report);
  const std::string start = kReviewPageStart;
  const std::string end = kReviewPageEnd;
  ASSERT_EQ(page, start + EmbeddedReportData(report) + end);
  EXPECT_EQ(start.rfind("<!DOCTYPE html>", 0), 0u);
  const std::string data_element = "<script type=\"application/json\" id=\"report-data\">";
  EXPECT_EQ(start.substr(start.size() - data_element.size()), data_element);
  // One script element closes the data and one the script: the script
  // itself says neither "</script" nor "<!--", which would end or bend it.
  EXPECT_EQ(end.rfind("</script>\n<script>\n", 0), 0u);
  const std::string script = end.substr(19);
  EXPECT_EQ(script.find("</script"), script.rfind("</script>\n</body>\n</html>\n"));
  EXPECT_EQ(script.find("<!--"), std::string::npos);
  EXPECT_EQ(start.find("<script"), start.size() - data_element.size());
  // Nothing outside the file: no address the browser would load.
  for (const std::string& part : {start, end}) {
    EXPECT_EQ(part.find("://"), std::string::npos);
    EXPECT_EQ(part.find("src="), std::string::npos);
    EXPECT_EQ(part.find("@import"), std::string::npos);
    EXPECT_EQ(part.find("url("), std::string::npos);
  }
}

}  // namespace

}  // namespace kestrane
