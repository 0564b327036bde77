// The review page of a run (-report <file>.html): one HTML file that any
// browser opens from the disk, with its style and script inline and the
// report document embedded as data, which the script renders.
#ifndef KESTRANE_APP_REVIEW_PAGE_H_
#define KESTRANE_APP_REVIEW_PAGE_H_

#include <nlohmann/json.hpp>
#include <string>

namespace kestrane {

// The page's text.
std::string FormatReviewPage(const nlohmann::ordered_json& report);

// The report as the page embeds it: compact JSON in which "<", ">", "&",
// U+2028 and U+2029 are written as \u escapes, so that no text of the run
// can end the script element that holds it or be read as markup.
std::string EmbeddedReportData(const nlohmann::ordered_json& report);

// The page's fixed parts, around the embedded data.
extern const char kReviewPageStart[];  // up to the opening of the data element
extern const char kReviewPageEnd[];    // from the closing of the data element

}  // namespace kestrane

#endif  // KESTRANE_APP_REVIEW_PAGE_H_
