// The tool's log lines, spelled once for the end-to-end tests.
#ifndef KESTRANE_TESTS_SUPPORT_APP_LOG_LINES_H_
#define KESTRANE_TESTS_SUPPORT_APP_LOG_LINES_H_

#include <string>

namespace kestrane {

namespace apptest {

// An empty name drops the second line altogether.
inline std::string LoadingLines(const std::string& module_name) {
  std::string text = "Loading module...\n";
  if (!module_name.empty()) text += "The module name is: " + module_name + ".\n";
  return text;
}

inline std::string UpdatingLine(const std::string& name, const std::string& tag) {
  return "Updating instance information for area " + name + " (tag " + tag + ")...\n";
}

// Object 3, "creature", "gob01" and "utc" give "object #3 of type creature (template gob01.utc)";
// the dot is added here, so the extension comes without one.
inline std::string RefreshingLine(unsigned number, const std::string& type, const std::string& name,
                                  const std::string& extension) {
  return "Refreshing template data for object #" + std::to_string(number) + " of type " + type +
         " (template " + name + "." + extension + ")...\n";
}

// The exception's own text ends in a quoted name, so two apostrophes follow it: the inner quote
// closes, then the outer one.
inline std::string LocatingWarning(const std::string& name, const std::string& extension) {
  return "WARNING:  Exception 'Failed to locate RESREF '" + name + "'' locating template " + name +
         "." + extension + ", skipping object instance...\n";
}

// Takes the error text from the caller, since here the template was found and the failure can be
// of various kinds.
inline std::string RefreshingWarning(const std::string& error, const std::string& name,
                                     const std::string& extension) {
  return "WARNING:  Exception '" + error + "' refreshing object instance from template " + name +
         "." + extension + ", skipping object instance...\n";
}

inline std::string ErrorLine(const std::string& error) {
  return "ERROR: Exception '" + error + "'.\n";
}

// Ends in a newline like the lines above, so expected output is built by plain joining.
inline const char kFinishedLine[] = "Finished processing module.\n";

}  // namespace apptest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_APP_LOG_LINES_H_
