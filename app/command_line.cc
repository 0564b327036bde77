#include "app/command_line.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/excluded_fields.h"
#include "app/help_text.h"
#include "app/object_type_table.h"
#include "app/response_files.h"
#include "app/standard_error.h"
#include "app/template_choice.h"
#include "common/res_ref.h"

namespace kestrane {

namespace {

const char kUsage[] =
    "Kestrane\n"
    "\n"
    "This program copies data from the specified template(s) to placed object\n"
    "instances of the given object type(s) within a directory mode module.\n"
    "Only directory mode modules are supported!\n"
    "\n"
    "Optionally, a list of GFF fields may be excluded from updating via the\n"
    "usage of the -excludefield parameter (for example,\n"
    "-excludefield ModelScale).  Use a GFF editor to pick the fields to\n"
    "exclude (if desired).\n"
    "\n"
    "Usage: Kestrane -home <homedir> -installdir <installdir>\n"
    "                          -module <module resource name> [-nwn1]\n"
    "                          -template <first template name to update>\n"
    "                          [-template <additional template name N...>]\n"
    "                          -objecttype <first object type to match>\n"
    "                          [-objecttype <additional object type N...>]\n"
    "                          [-excludefield <exclude field 1...>]\n";

void PrintObjectTypeNames() {
  for (const ObjectTypeRow& row : kObjectTypeTable) std::printf("   %s\n", row.type_name);
}

// The option's length is known where it is named: most arguments (a
// template name, a value) are told apart by their length alone.
bool Is(const std::string& argument, std::string_view option) {
  return AsciiEqualsIgnoreCase(argument, option);
}

bool IsHelp(const std::string& argument) {
  return Is(argument, "-help") || Is(argument, "-h") || Is(argument, "--help") || argument == "/?";
}

bool IsVersion(const std::string& argument) {
  return Is(argument, "-version") || Is(argument, "--version");
}

// The mask bit of the row named |type_name|, or the bits of every row for
// "all"; 0 when no row has that name.
std::uint32_t ObjectTypeBits(const std::string& type_name) {
  std::uint32_t every = 0;
  for (const ObjectTypeRow& row : kObjectTypeTable) {
    if (Is(type_name, row.type_name)) return 1u << row.type_bit;
    every |= 1u << row.type_bit;
  }
  return Is(type_name, "all") ? every : 0;
}

bool ReadJobs(const std::string& text, unsigned* jobs) {
  // Four characters are enough for 1024 and keep the value at 9999 or less, so the sum below
  // cannot overflow. Leading zeros count towards the length: "0008" gives 8, "00008" is refused.
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Zero is refused because in the settings it stands for one job per hardware thread, which is
  // had by leaving the option out. The caller's value is untouched on failure.
  if (value < 1 || value > 1024) return false;
  *jobs = value;
  return true;
}

// The tree's own directory name when it is a resource name, else "module".
std::string SourceTreeModuleName(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  try {
    ValidateResourceName(name);
  } catch (const std::exception&) {
    name.clear();
  }
  return name.empty() || name == "." || name == ".." ? "module" : name;
}

// The message comes after the long usage text so that it ends the output, where it is seen first.
void Reject(const char* message) {
  PrintUsage();
  std::fputs(message, stdout);
}

// Says on standard error, after what standard output shows, what exactly
// was wrong.
void Explain(const std::string& text) {
  std::fflush(stdout);
  WriteNotice(text);
}

bool TakesValue(const std::string& argument) {
  for (const char* option : {"-module", "-home", "-installdir", "-template", "-excludefield",
                             "-objecttype", "-jobs", "-report", "-backup", "-keep", "-restore"}) {
    if (Is(argument, option)) return true;
  }
  return false;
}

void ExplainUnrecognized(const std::string& argument) {
  if (TakesValue(argument)) {
    Explain(argument + " needs a value after it, and it stands last on the command line.");
  } else {
    Explain("unrecognized argument '" + argument + "' (kestrane -help lists the options).");
  }
}

void ExplainInvalidType(const std::string& type_name) {
  std::string names;
  for (const ObjectTypeRow& row : kObjectTypeTable) names += std::string(row.type_name) + ", ";
  Explain("invalid object type '" + type_name + "'; the object types are " + names + "and all.");
}

// The longest names of the two games' resources.
constexpr std::size_t kResRefLength = 32;
constexpr std::size_t kShortResRefLength = 16;
// The longest extension a -template name may carry (".utc").
constexpr std::size_t kLongestExtension = 4;

// Whether |given| can name a template at all: its name (without a template
// type's extension), or a pattern's characters other than *, fit in a
// resource name. A very long value is judged by its length alone.
bool FitsAResourceName(const std::string& given, std::size_t longest) {
  if (given.size() <= longest) return true;
  if (given.size() > longest + kLongestExtension) {
    if (given.find('*') == std::string::npos) return false;
    return given.size() - static_cast<std::size_t>(std::count(given.begin(), given.end(), '*')) <=
           longest;
  }
  const std::string name = TemplateChoice::NameOf(given).first;
  return name.size() - static_cast<std::size_t>(std::count(name.begin(), name.end(), '*')) <=
         longest;
}

void RejectLongName(const std::string& name, std::size_t longest) {
  constexpr std::size_t kShown = 40;
  const std::string shown = name.size() > kShown ? name.substr(0, kShown) + "..." : name;
  PrintUsage();
  std::printf(
      "\nThe template name '%s' (%zu characters) is longer than a resource name can be (%zu "
      "characters%s).\n",
      shown.c_str(), name.size(), longest, longest == kShortResRefLength ? " with -nwn1" : "");
}

}  // namespace

bool IsReviewPagePath(const std::string& path) {
  for (std::string_view extension : {".html", ".htm"}) {
    if (path.size() > extension.size() &&
        AsciiEqualsIgnoreCase(std::string_view(path).substr(path.size() - extension.size()),
                              extension)) {
      return true;
    }
  }
  return false;
}

void PrintUsage() {
  std::fputs(kUsage, stdout);
  std::fputs("\n", stdout);
  std::fputs("Legal object types are:\n", stdout);
  PrintObjectTypeNames();
}

void PrintInvalidObjectType() {
  std::fputs("Invalid object type specified.  Legal object types are as follows:\n", stdout);
  PrintObjectTypeNames();
}

CommandLineOutcome ParseCommandLine(int argc, const char* const* argv, RunSettings* settings) {
  settings->arguments.assign(argv, argv + argc);
  std::vector<std::string> arguments;
  std::string error;
  std::string reason;
  if (!ExpandResponseFiles(argc, argv, &arguments, &error, &reason)) {
    std::printf("%s\n", error.c_str());
    if (!reason.empty()) Explain(reason);
    return CommandLineOutcome::kRejected;
  }
  // Thousands of templates come from a response file: their list is made
  // room for once, and the names are moved into it.
  settings->template_names.reserve(static_cast<std::size_t>(
      std::count_if(arguments.begin(), arguments.end(),
                    [](const std::string& argument) { return Is(argument, "-template"); })));
  // An empty -report or -backup names nothing; it does not mean "none".
  bool report_empty = false;  // a -report with an empty path
  bool backup_named = false;
  bool restore_named = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool has_value = i + 1 < arguments.size();
    if (Is(argument, "-module") && has_value) {
      settings->module_name = arguments[++i];
    } else if (Is(argument, "-sourcetree") && has_value) {
      settings->source_tree = arguments[++i];
    } else if (Is(argument, "-home") && has_value) {
      settings->home_directory = arguments[++i];
    } else if (Is(argument, "-installdir") && has_value) {
      settings->install_directory = arguments[++i];
    } else if (Is(argument, "-template") && has_value) {
      settings->template_names.push_back(std::move(arguments[++i]));
    } else if (Is(argument, "-excludefield") && has_value) {
      const ObjectTypeRow* row = nullptr;
      std::string label;
      if (!ExcludedFields::Split(arguments[++i], &row, &label) || label.empty()) {
        Reject(
            "\nA field to exclude is a GFF label (-excludefield Tag), or an object type and a "
            "label (-excludefield door:LinkedTo).\n");
        Explain("-excludefield '" + arguments[i] +
                "': the part before the colon must be an object type.");
        return CommandLineOutcome::kRejected;
      }
      settings->excluded_fields.push_back(std::move(arguments[i]));
    } else if (Is(argument, "-restore") && has_value) {
      settings->restore_path = arguments[++i];
      restore_named = true;
    } else if (Is(argument, "-keep") && has_value) {
      if (!Is(arguments[++i], "builder")) {
        Reject("\nThe set of labels to keep (-keep <set>) must be builder.\n");
        Explain("-keep '" + arguments[i] + "' names no set of labels.");
        return CommandLineOutcome::kRejected;
      }
      settings->keep_builder = true;
    } else if (Is(argument, "-nwn1")) {
      settings->nwn1 = true;
    } else if (Is(argument, "-dryrun")) {
      settings->dry_run = true;
    } else if (Is(argument, "-onlychanged")) {
      settings->only_changed = true;
    } else if (Is(argument, "-writearchive")) {
      settings->write_archive = true;
    } else if (Is(argument, "-jobs") && has_value) {
      if (!ReadJobs(arguments[++i], &settings->jobs)) {
        Reject(
            "\nThe number of areas to refresh at once (-jobs <n>) must be a whole number from 1 "
            "to 1024.\n");
        return CommandLineOutcome::kRejected;
      }
    } else if (Is(argument, "-report") && has_value) {
      const std::string& path = arguments[++i];
      std::string& form =
          IsReviewPagePath(path) ? settings->review_page_path : settings->report_path;
      if (!form.empty()) {
        Reject(
            "\n-report may be given twice, once for the JSON report and once for the review page "
            "(a file ending in .html).\n");
        return CommandLineOutcome::kRejected;
      }
      form = path;
      if (path.empty()) report_empty = true;
    } else if (Is(argument, "-backup") && has_value) {
      settings->backup_directory = arguments[++i];
      backup_named = true;
    } else if (Is(argument, "-objecttype") && has_value) {
      const std::uint32_t bits = ObjectTypeBits(arguments[++i]);
      if (bits == 0) {
        PrintInvalidObjectType();
        ExplainInvalidType(arguments[i]);
        return CommandLineOutcome::kRejected;
      }
      settings->object_type_mask |= bits;
    } else if (IsHelp(argument)) {
      PrintHelp();
      return CommandLineOutcome::kDone;
    } else if (IsVersion(argument)) {
      PrintVersion();
      return CommandLineOutcome::kDone;
    } else {
      Reject("\nUnrecognized command line argument.\n");
      ExplainUnrecognized(argument);
      return CommandLineOutcome::kRejected;
    }
  }

  if (!settings->source_tree.empty()) {
    if (!settings->module_name.empty()) {
      Reject("\nGive the module either with -module or with -sourcetree, not both.\n");
      return CommandLineOutcome::kRejected;
    }
    settings->module_name = SourceTreeModuleName(settings->source_tree);
  }
  if (settings->module_name.empty()) {
    Reject(
        "\nYou must specify the module resource name of the module to load with -module "
        "<module resource name>.  This is the name of the module directory.  The module "
        "resource name must be enclosed in quotes if it contains spaces.\n");
    return CommandLineOutcome::kRejected;
  }
  if (settings->home_directory.empty()) {
    Reject(
        "\nYou must specify the NWN2 home directory location with -home <homedir>.  The home "
        "directory is typically the path to your \"Documents\\Neverwinter Nights 2\" "
        "directory.  The directory name must be enclosed in quotes if it contains spaces.\n");
    return CommandLineOutcome::kRejected;
  }
  if (settings->install_directory.empty()) {
    Reject(
        "\nYou must specify the NWN2 game installation directory location with -installdir "
        "<installdir>.  The installation directory is typically the path to the Neverwinter "
        "Nights 2 directory under Program Files.  The directory name must be enclosed in "
        "quotes if it contains spaces.\n");
    return CommandLineOutcome::kRejected;
  }
  if (restore_named && settings->restore_path.empty()) {
    Reject("\nThe backup to restore (-restore <dir>) must be named: the path is empty.\n");
    return CommandLineOutcome::kRejected;
  }
  // A restore chooses no templates.
  if (!settings->restore_path.empty()) return CommandLineOutcome::kRun;
  if (settings->object_type_mask == 0) {
    Reject("\nYou must specify at least one object type to match (with -objecttype <typename>).\n");
    return CommandLineOutcome::kRejected;
  }
  if (settings->template_names.empty()) {
    Reject(
        "\nYou must specify at least one template RESREF (no extension) to match (with "
        "-template <resref>).\n");
    return CommandLineOutcome::kRejected;
  }
  if (report_empty) {
    Reject("\nThe report file (-report <file>) must be named: the path is empty.\n");
    return CommandLineOutcome::kRejected;
  }
  if (backup_named && settings->backup_directory.empty()) {
    Reject("\nThe backup directory (-backup <dir>) must be named: the path is empty.\n");
    return CommandLineOutcome::kRejected;
  }
  const std::size_t longest = settings->nwn1 ? kShortResRefLength : kResRefLength;
  for (const std::string& name : settings->template_names) {
    if (!FitsAResourceName(name, longest)) {
      RejectLongName(name, longest);
      return CommandLineOutcome::kRejected;
    }
  }
  return CommandLineOutcome::kRun;
}

}  // namespace kestrane
