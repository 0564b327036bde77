#include "app/run_error_notes.h"

#include "app/display_path.h"
#include "app/standard_error.h"
#include "platform/ascii.h"
#include "platform/directory.h"

namespace kestrane {

namespace {

bool EndsWithIgnoreCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         AsciiEqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

std::vector<std::string> ModuleSearchPlaces(const RunSettings& settings) {
  const std::string& name = settings.module_name;
  std::vector<std::string> places;
  for (const std::string* base : {&settings.home_directory, &settings.install_directory}) {
    const std::string modules = platform::JoinPath(*base, "Modules");
    places.push_back(DisplayPath(platform::JoinPath(modules, name + ".mod")));
    places.push_back(
        DisplayPath(platform::JoinPath(platform::JoinPath(*base, "pwc"), name + ".pwc")));
    places.push_back(DisplayPath(platform::JoinPath(modules, name)) + "/");
  }
  places.push_back(DisplayPath(
      platform::JoinPath(platform::JoinPath(settings.install_directory, "nwm"), name + ".nwm")));
  return places;
}

void ExplainRunError(const RunSettings& settings, const std::string& error) {
  if (error != "Couldn't locate module file.") return;
  std::string text = "module '" + settings.module_name + "' was looked for as";
  const std::vector<std::string> places = ModuleSearchPlaces(settings);
  for (std::size_t i = 0; i < places.size(); ++i) text += (i == 0 ? " " : ", ") + places[i];
  text += "; none of them is there (or holds a module.ifo).";
  WriteNotice(text);
  const std::string& name = settings.module_name;
  if (EndsWithIgnoreCase(name, ".mod") || name.find_first_of("/\\") != std::string::npos) {
    WriteNotice(
        "-module takes the module's resource name alone, without directory or "
        "extension (-module \"Harbour Town\", not Harbour Town.mod).");
  }
}

}  // namespace kestrane
