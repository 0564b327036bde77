#include "app/run_driver.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/area_pool.h"
#include "app/area_refresh.h"
#include "app/area_write_turns.h"
#include "app/console_text_output.h"
#include "app/memory_allowance.h"
#include "app/module_load_sequence.h"
#include "app/module_lock.h"
#include "app/run_log.h"
#include "app/run_record.h"
#include "app/run_report.h"
#include "app/run_summary.h"
#include "app/standard_error.h"
#include "app/template_cache.h"
#include "app/template_choice.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "gff/gff_reader.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "resman/demanded_resource.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

// What one worker's new files may hold of memory while they wait for their
// turn to be written.
constexpr std::size_t kWriteAheadBytes = 8u << 20;

AreaRefreshOptions RefreshOptions(const RunSettings& settings) {
  AreaRefreshOptions options;
  options.dry_run = settings.dry_run;
  options.only_changed = settings.only_changed;
  options.record_instances = !settings.report_path.empty();
  options.backup_directory = settings.backup_directory;
  options.compare_changes = options.only_changed || options.record_instances || options.dry_run;
  return options;
}

std::uint32_t CountAreas(const GffReaderStruct& root) {
  GffReaderStruct element;
  std::uint32_t count = 0;
  while (root.GetListElement("Mod_Area_list", count, &element)) ++count;
  return count;
}

// The areas of the module's list up to the first element without a name;
// |complete| false when there is such an element.
std::vector<ResRef> ReadAreaList(const GffReaderStruct& root, bool* complete) {
  std::vector<ResRef> areas;
  *complete = true;
  GffReaderStruct element;
  for (std::uint32_t k = 0; root.GetListElement("Mod_Area_list", k, &element); ++k) {
    ResRef area;
    if (!element.GetCResRef("Area_Name", &area)) {
      *complete = false;
      break;
    }
    areas.push_back(area);
  }
  return areas;
}

// Runs |refresh| for the area of |record|: the warnings it logs go into the
// record, and an error or a stop, which ends the run, is recorded as the
// area's outcome on its way up.
template <typename Refresh>
void RefreshRecordedArea(AreaRecord* record, RunLog* run_log, RunRecord* run, Refresh refresh) {
  const auto end_area = [&](const char* reason) {
    record->outcome = AreaOutcome::kFailed;
    record->reason = reason;
    if (run_log != nullptr) run_log->KeepWarningsIn(&run->warnings);
  };
  if (run_log != nullptr) run_log->KeepWarningsIn(&record->warnings);
  try {
    refresh();
  } catch (const std::exception& error) {
    end_area(error.what());
    throw;
  } catch (const RunInterrupted&) {
    end_area("the run was stopped");
    throw;
  }
  if (run_log != nullptr) run_log->KeepWarningsIn(&run->warnings);
}

// The .git files of the areas put in place so far, as they were read.
class FinishedAreaFiles {
 public:
  // Whether |record|'s area read a file that an earlier area of the list
  // read too: that area may have replaced it since, and a run of one area
  // after the other reads what it left.
  bool ReadByAnEarlierArea(const AreaRecord& record) const {
    return record.git_file.has_value() &&
           files_.count({record.git_file->device, record.git_file->inode}) != 0;
  }
  void Add(const AreaRecord& record) {
    if (record.git_file.has_value())
      files_.insert({record.git_file->device, record.git_file->inode});
  }

 private:
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
};

// The areas refreshed side by side by |jobs| workers, logged and saved in
// the list's order exactly as one after the other. One worker writes each
// area's new file only once the areas before it are in place, as one area
// after the other does; its flush overlaps the next area's preparation.
// True when every area's file was saved.
bool RefreshAreasSideBySide(const RunSettings& settings, unsigned jobs, const GffReaderStruct& root,
                            ResourceManager* manager, TextOutput* log, ConsoleTextOutput* console,
                            RunLog* run_log, ProgressLine* progress, RunRecord* run,
                            const AreaRefreshOptions& options, const TemplateChoice& templates,
                            TemplateCache* template_cache) {
  bool complete = true;
  const std::vector<ResRef> areas = ReadAreaList(root, &complete);
  bool all_saved = true;
  FinishedAreaFiles finished_files;
  const bool in_turn = jobs == 1;
  AreaWriteTurns turns;
  // Small areas are done with before their turn: their new files wait in
  // memory, a few megabytes in all.
  MemoryAllowance write_ahead(kWriteAheadBytes);
  {
    AreaRefreshOptions flush_later = options;
    flush_later.flush_later = true;
    // The workers start the largest areas early, so that none of them holds
    // up the rest; an area that waits for its turn to write cannot start early.
    std::vector<std::uint64_t> sizes;
    if (!in_turn) {
      sizes.resize(areas.size());
      for (std::size_t k = 0; k < areas.size(); ++k)
        sizes[k] = manager->SizeOf(areas[k], kResTypeGit);
    }
    AreaPool pool(
        areas.size(), jobs,
        [&](std::size_t k, AreaRecord* record) {
          if (!in_turn) {
            return PrepareAreaRefresh(areas[k], manager, log, settings.object_type_mask, templates,
                                      settings.excluded_fields, flush_later, record,
                                      template_cache);
          }
          AreaRefreshOptions in_its_turn = flush_later;
          in_its_turn.before_write = [&turns, k] { turns.WaitForTurn(k); };
          in_its_turn.write_ahead = &write_ahead;
          return PrepareAreaRefresh(areas[k], manager, log, settings.object_type_mask, templates,
                                    settings.excluded_fields, in_its_turn, record, template_cache);
        },
        [&](PreparedArea* prepared, AreaRecord* record) {
          if (prepared != nullptr) FlushPreparedArea(prepared, log, record);
        },
        std::move(sizes));
    // However the run ends, an area waiting for its turn stops waiting
    // before the pool waits for its worker.
    const struct StopTurns {
      AreaWriteTurns& turns;
      ~StopTurns() { turns.Stop(); }
    } stop_turns{turns};
    for (std::size_t k = 0; k < areas.size(); ++k) {
      StopIfInterrupted();
      std::unique_ptr<AreaPool::Area> area = pool.TakeNext();
      // An area listed twice, or whose .git is another area's (a link),
      // was maybe read before that area's new file was in place.
      if (finished_files.ReadByAnEarlierArea(area->record)) {
        area.reset();
        area = pool.PrepareHere(k);
      }
      progress->ShowArea(k + 1, areas.size());
      AreaRecord& record = run->areas.emplace_back(std::move(area->record));
      RefreshRecordedArea(&record, run_log, run, [&] {
        area->log.WriteTo(log);
        if (area->error) std::rethrow_exception(area->error);
        FinishAreaRefresh(area->prepared.get(), log, &record);
      });
      if (record.save_failed) all_saved = false;
      run->matched_templates.Add(record);
      finished_files.Add(record);
      // Its demands go now, with what else it held; the file it replaced
      // goes on a worker, or here when the next area's file waits for the
      // space it leaves.
      if (area->prepared && !in_turn) pool.ReleaseLater(std::move(area->prepared->replaced_file));
      area.reset();
      if (in_turn) turns.Done(k);
      progress->Clear();
      console->Flush();
    }
  }
  if (!complete) throw std::runtime_error("Mod_Area_list element is missing Area_Name.");
  return all_saved;
}

// The template choice, made on a thread of its own while the module loads:
// thousands of -template names take milliseconds that the load would
// otherwise wait for. Get hands it over, or throws what making it threw,
// where the choice used to be made.
class ChoiceInTheMaking {
 public:
  explicit ChoiceInTheMaking(const std::vector<std::string>& names) : names_(names) {
    try {
      thread_ = std::thread([this] { Make(); });
    } catch (const std::system_error&) {
      Make();  // no thread to be had: made here, as before
    }
  }
  ~ChoiceInTheMaking() {
    if (thread_.joinable()) thread_.join();
  }
  ChoiceInTheMaking(const ChoiceInTheMaking&) = delete;
  ChoiceInTheMaking& operator=(const ChoiceInTheMaking&) = delete;

  const TemplateChoice& Get() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
    return *choice_;
  }

 private:
  void Make() {
    try {
      choice_.emplace(names_);
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  const std::vector<std::string>& names_;
  std::optional<TemplateChoice> choice_;
  std::exception_ptr error_;
  std::thread thread_;
};

// A run's template cache, kept until the process ends. It holds memory
// only (no demand, no file), which the process's end hands back at once:
// freed template by template, its blocks spread over every worker's heap,
// it held up the end of a large run by a tenth of the run. The previous
// run's cache, if a process makes more than one, goes when the next comes.
TemplateCache* TemplateCacheKeptUntilExit(ResourceManager* manager) {
  static TemplateCache* kept = nullptr;
  delete kept;
  kept = nullptr;
  kept = new TemplateCache(manager);
  return kept;
}

// Reads the module's area list and refreshes the areas in its order, each
// into its own record. True when every area's file was saved.
bool RefreshModule(const RunSettings& settings, ResourceManager* manager, TextOutput* log,
                   ConsoleTextOutput* console, RunLog* run_log, ProgressLine* progress,
                   RunRecord* run) {
  ChoiceInTheMaking choice(settings.template_names);
  log->WriteText("Loading module...\n");
  // A dry run removes nothing, not even what an interrupted run left.
  ModuleLock lock(settings.module_name, settings.home_directory, settings.install_directory,
                  !settings.dry_run);
  // The module directory, listed under the lock, is not listed again.
  LoadModuleWithHaks(manager, settings.module_name, settings.home_directory,
                     settings.install_directory, settings.nwn1, lock.TakeListings());

  DemandedResource ifo(manager, "module", kResTypeIfo);
  GffReader reader(ifo.GetPath(), manager);
  const GffReaderStruct& root = reader.GetRootStruct();
  std::string module_name;
  if (root.GetCExoLocString("Mod_Name", &module_name)) {
    log->WriteText("The module name is: %s.\n", module_name.c_str());
    run->has_module_title = true;
    run->module_title = module_name;
  }

  const AreaRefreshOptions options = RefreshOptions(settings);
  const TemplateChoice& templates = choice.Get();
  // Shared by every area; it holds no demand between areas.
  TemplateCache& template_cache = *TemplateCacheKeptUntilExit(manager);
  bool all_saved = true;
  const unsigned jobs = settings.jobs != 0 ? settings.jobs : AreaPool::HardwareWorkers();
  // One area gains nothing from a worker, whose own heap only costs more
  // to grow; one worker gains from its own thread only when there are
  // files to flush.
  if ((jobs > 1 || !settings.dry_run) && CountAreas(root) > 1) {
    const bool all_saved =
        RefreshAreasSideBySide(settings, jobs, root, manager, log, console, run_log, progress, run,
                               options, templates, &template_cache);
    log->WriteText("Finished processing module.\n");
    return all_saved;
  }
  const std::uint32_t area_count = progress->active() ? CountAreas(root) : 0;
  GffReaderStruct element;
  for (std::uint32_t k = 0; root.GetListElement("Mod_Area_list", k, &element); ++k) {
    StopIfInterrupted();
    ResRef area;
    if (!element.GetCResRef("Area_Name", &area)) {
      throw std::runtime_error("Mod_Area_list element is missing Area_Name.");
    }
    progress->ShowArea(k + 1, area_count);
    AreaRecord& record = run->areas.emplace_back();
    RefreshRecordedArea(&record, run_log, run, [&] {
      RefreshAreaInstances(area, manager, log, settings.object_type_mask, templates,
                           settings.excluded_fields, options, &record, &template_cache);
    });
    // An area that could not be saved does not stop the others.
    if (record.save_failed) all_saved = false;
    run->matched_templates.Add(record);
    // Each area's lines are out by the end of the area.
    progress->Clear();
    console->Flush();
  }
  log->WriteText("Finished processing module.\n");
  return all_saved;
}

// The summary, and the report when one was asked for. Returns the exit
// status: a report that could not be written is a failure too.
int WriteSummaryAndReport(const RunSettings& settings, const RunRecord& run, int status) {
  const RunTotals totals = TotalRun(settings, run, RefreshOptions(settings).compare_changes);
  const std::string text = FormatSummary(settings, totals, run);
  platform::WriteStandardError(text.data(), text.size());
  if (settings.report_path.empty()) return status;
  std::string error;
  bool written = false;
  // The areas are done with: whatever goes wrong with the report fails the
  // run, it does not end the process.
  try {
    written =
        WriteReport(settings.report_path, FormatReport(settings, run, totals, status), &error);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!written) {
    WriteNotice("Failed to write report '" + settings.report_path + "' (" + error + ").");
    return kExitFailure;
  }
  return status;
}

}  // namespace

int RunModuleRefresh(const RunSettings& settings) {
  const auto start = std::chrono::steady_clock::now();
  platform::CatchInterruptions();
  ConsoleTextOutput console;
  ProgressLine progress;
  RunRecord run;
  bool succeeded = false;
  // Lines pass through a recording sink only when something needs them.
  const bool review_log = !settings.report_path.empty() || progress.SharesTerminal();
  RunLog run_log(&console, &progress);
  if (review_log) run_log.KeepWarningsIn(&run.warnings);
  TextOutput* log = review_log ? static_cast<TextOutput*>(&run_log) : &console;
  // The manager is destroyed before the console: it logs its shutdown
  // warnings there. Its own construction fails only for lack of memory,
  // which ends the run with the same error line.
  try {
    ResourceManager manager(log);
    try {
      succeeded = RefreshModule(settings, &manager, log, &console, review_log ? &run_log : nullptr,
                                &progress, &run);
    } catch (const std::exception& error) {
      log->WriteText("ERROR: Exception '%s'.\n", error.what());
      run.error = error.what();
    }
  } catch (const std::exception& error) {
    log->WriteText("ERROR: Exception '%s'.\n", error.what());
    run.error = error.what();
  } catch (const RunInterrupted&) {
    // Unwound: the working directory went with the manager, the file being
    // written with the request itself.
  }
  progress.Clear();
  console.Flush();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const int status = platform::InterruptionStatus()) {
    WriteNotice(std::string("stopped by ") + platform::InterruptionName() +
                "; areas saved before keep their new files, the others are unchanged.");
    return status;
  }
  return WriteSummaryAndReport(settings, run, succeeded ? kExitSuccess : kExitFailure);
}

}  // namespace kestrane
