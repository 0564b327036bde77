// A generated module for runs that review what a refresh does: areas of
// very different sizes with names in spaces and capitals (one stored as
// KEEP.ARE / KEEP.GIT), templates in the module directory, a hak, the
// override directory and a data zip, instances already up to date (some
// with their fields in another order than the template's), stale ones, a
// template that exists nowhere and one whose own TemplateResRef names
// another template. Some areas change on a refresh, others do not; every
// .git is laid out unlike the tool writes it.
#ifndef KESTRANE_TESTS_SUPPORT_APP_REVIEW_MODULE_H_
#define KESTRANE_TESTS_SUPPORT_APP_REVIEW_MODULE_H_

#include <string>
#include <vector>

#include "support/resman/game_tree.h"

namespace kestrane {

namespace apptest {

struct ReviewModule {
  std::string module_directory;
  std::vector<std::string> areas;      // the area list, in order
  std::vector<std::string> git_files;  // each area's .git as stored
  std::vector<bool> changes;           // whether a refresh changes the area
  // -template and -objecttype options of a refresh of every template, one
  // misspelt name among them.
  std::vector<std::string> options;
};

ReviewModule WriteReviewModule(restest::GameTree* tree, const std::string& module);

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_REVIEW_MODULE_H_
