#include "app/command_line.h"

#include <cstdio>

#include "app/object_type_table.h"
#include "common/res_ref.h"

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
  for (const ObjectTypeRow& row : ObjectTypeTable) std::printf("   %s\n", row.TypeName);
}

bool Is(const char* argument, const char* option) {
  return AsciiEqualsIgnoreCase(argument, option);
}

void Reject(const char* message) {
  PrintUsage();
  std::fputs(message, stdout);
}

}  // namespace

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

bool ParseCommandLine(int argc, const char* const* argv, RunSettings* settings) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    bool has_value = i + 1 < argc;
    if (Is(argument, "-module") && has_value) {
      settings->ModuleName = argv[++i];
    } else if (Is(argument, "-home") && has_value) {
      settings->HomeDirectory = argv[++i];
    } else if (Is(argument, "-installdir") && has_value) {
      settings->InstallDirectory = argv[++i];
    } else if (Is(argument, "-template") && has_value) {
      settings->TemplateNames.emplace_back(argv[++i]);
    } else if (Is(argument, "-excludefield") && has_value) {
      settings->ExcludedFields.emplace_back(argv[++i]);
    } else if (Is(argument, "-nwn1")) {
      settings->Nwn1 = true;
    } else if (Is(argument, "-objecttype") && has_value) {
      const char* type_name = argv[++i];
      const ObjectTypeRow* match = nullptr;
      for (const ObjectTypeRow& row : ObjectTypeTable) {
        if (Is(type_name, row.TypeName)) {
          match = &row;
          break;
        }
      }
      if (match == nullptr) {
        PrintInvalidObjectType();
        return false;
      }
      settings->ObjectTypeMask |= 1u << match->TypeBit;
    } else {
      Reject("\nUnrecognized command line argument.\n");
      return false;
    }
  }

  if (settings->ModuleName.empty()) {
    Reject(
        "\nYou must specify the module resource name of the module to load with -module "
        "<module resource name>.  This is the name of the module directory.  The module "
        "resource name must be enclosed in quotes if it contains spaces.\n");
    return false;
  }
  if (settings->HomeDirectory.empty()) {
    Reject(
        "\nYou must specify the NWN2 home directory location with -home <homedir>.  The home "
        "directory is typically the path to your \"Documents\\Neverwinter Nights 2\" "
        "directory.  The directory name must be enclosed in quotes if it contains spaces.\n");
    return false;
  }
  if (settings->InstallDirectory.empty()) {
    Reject(
        "\nYou must specify the NWN2 game installation directory location with -installdir "
        "<installdir>.  The installation directory is typically the path to the Neverwinter "
        "Nights 2 directory under Program Files.  The directory name must be enclosed in "
        "quotes if it contains spaces.\n");
    return false;
  }
  if (settings->ObjectTypeMask == 0) {
    Reject("\nYou must specify at least one object type to match (with -objecttype <typename>).\n");
    return false;
  }
  if (settings->TemplateNames.empty()) {
    Reject(
        "\nYou must specify at least one template RESREF (no extension) to match (with "
        "-template <resref>).\n");
    return false;
  }
  return true;
}
