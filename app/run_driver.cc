#include "app/run_driver.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/area_refresh.h"
#include "app/console_text_output.h"
#include "app/module_load_sequence.h"
#include "app/module_lock.h"
#include "app/standard_error.h"
#include "app/template_cache.h"
#include "app/template_choice.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "gff/gff_reader.h"
#include "platform/interruption.h"
#include "resman/demanded_resource.h"
#include "resman/resource_manager.h"

namespace {

// Reads the module's area list and refreshes the areas in its order. True
// when every area's file was saved.
bool RefreshModule(const RunSettings& settings, ResourceManager* manager, ConsoleTextOutput* log) {
  log->WriteText("Loading module...\n");
  const ModuleLock lock(settings.module_name, settings.home_directory, settings.install_directory);
  LoadModuleWithHaks(manager, settings.module_name, settings.home_directory,
                     settings.install_directory, settings.nwn1);

  DemandedResource ifo(manager, "module", kResTypeIfo);
  GffReader reader(ifo.GetPath(), manager);
  const GffReaderStruct& root = reader.GetRootStruct();
  std::string module_name;
  if (root.GetCExoLocString("Mod_Name", &module_name)) {
    log->WriteText("The module name is: %s.\n", module_name.c_str());
  }

  const TemplateChoice templates(settings.template_names);
  // Shared by every area; it holds no demand between areas.
  TemplateCache template_cache(manager);
  bool all_saved = true;
  GffReaderStruct element;
  for (std::uint32_t k = 0; root.GetListElement("Mod_Area_list", k, &element); ++k) {
    StopIfInterrupted();
    ResRef area;
    if (!element.GetCResRef("Area_Name", &area)) {
      throw std::runtime_error("Mod_Area_list element is missing Area_Name.");
    }
    // An area that could not be saved does not stop the others.
    if (!RefreshAreaInstances(area, manager, log, settings.object_type_mask, templates,
                              settings.excluded_fields, &template_cache)) {
      all_saved = false;
    }
    // Each area's lines are out by the end of the area.
    log->Flush();
  }
  log->WriteText("Finished processing module.\n");
  return all_saved;
}

}  // namespace

int RunModuleRefresh(const RunSettings& settings) {
  platform::CatchInterruptions();
  ConsoleTextOutput console;
  bool succeeded = false;
  // The manager is destroyed before the console: it logs its shutdown
  // warnings there. Its own construction fails only for lack of memory,
  // which ends the run with the same error line.
  try {
    ResourceManager manager(&console);
    try {
      succeeded = RefreshModule(settings, &manager, &console);
    } catch (const std::exception& error) {
      console.WriteText("ERROR: Exception '%s'.\n", error.what());
    }
  } catch (const std::exception& error) {
    console.WriteText("ERROR: Exception '%s'.\n", error.what());
  } catch (const RunInterrupted&) {
    // Unwound: the working directory went with the manager, the file being
    // written with the request itself.
  }
  if (const int status = platform::InterruptionStatus()) {
    WriteNotice(std::string("stopped by ") + platform::InterruptionName() +
                "; areas saved before keep their new files, the others are unchanged.");
    return status;
  }
  return succeeded ? kExitSuccess : kExitFailure;
}
