#include "app/run_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/area_commit.h"
#include "app/area_json_form.h"
#include "app/area_pipeline.h"
#include "app/area_refresh.h"
#include "app/console_text_output.h"
#include "app/excluded_fields.h"
#include "app/excluded_label_check.h"
#include "app/module_archive_write.h"
#include "app/module_load_sequence.h"
#include "app/module_lock.h"
#include "app/run_error_notes.h"
#include "app/run_log.h"
#include "app/run_record.h"
#include "app/run_report.h"
#include "app/run_reports.h"
#include "app/run_summary.h"
#include "app/standard_error.h"
#include "app/template_cache.h"
#include "app/template_choice.h"
#include "common/exception.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "gff/gff_reader.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "resman/demanded_resource.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

AreaRefreshOptions RefreshOptions(const RunSettings& settings) {
  AreaRefreshOptions options;
  options.dry_run = settings.dry_run;
  options.only_changed = settings.only_changed;
  options.record_instances = WantsReport(settings);
  options.backup_directory = settings.backup_directory;
  options.compare_changes = options.only_changed || options.record_instances || options.dry_run;
  return options;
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

// The .git files of the areas handed to the commit so far, as they were read.
class FinishedAreaFiles {
 public:
  // Whether |record|'s area read a file that an earlier area of the list
  // read too: that area may have replaced it since, and a run of one area
  // after the other reads what it left.
  bool ReadByAnEarlierArea(const AreaRecord& record) const {
    if (InModuleArchive(record)) return archived_.count(record.git_path) != 0;
    return record.git_file.has_value() &&
           files_.count({record.git_file->device, record.git_file->inode}) != 0;
  }
  void Add(const AreaRecord& record, std::size_t index) {
    if (InModuleArchive(record)) archived_.emplace(record.git_path, index);
    if (record.git_file.has_value())
      files_.emplace(std::make_pair(record.git_file->device, record.git_file->inode), index);
  }
  // Forgets the areas from |index| on.
  void DropFrom(std::size_t index) {
    std::erase_if(files_, [index](const auto& file) { return file.second >= index; });
    std::erase_if(archived_, [index](const auto& file) { return file.second >= index; });
  }

 private:
  // Read straight from the module archive, under the name of its .git there.
  static bool InModuleArchive(const AreaRecord& record) {
    return record.in_archive && !record.git_file.has_value() && !record.git_path.empty();
  }

  // By device and inode, the first area that read it.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> files_;
  // The same for areas of the module archive, by the path that names their .git.
  std::map<std::string, std::size_t> archived_;
};

// What the run keeps of every area and writes about it, in area order.
class AreaLog {
 public:
  AreaLog(TextOutput* log, ConsoleTextOutput* console, RunLog* run_log, ProgressLine* progress,
          RunRecord* run)
      : log_(log), console_(console), run_log_(run_log), progress_(progress), run_(run) {}

  bool all_saved() const { return all_saved_; }

  // Logs a finished area's lines, keeping its warnings in its record.
  void Finished(RefreshedArea* area) {
    AreaRecord& record = Write(area);
    // An area that could not be saved does not stop the others.
    if (record.save_failed) all_saved_ = false;
    run_->matched_templates.Add(record);
    progress_->Clear();
    console_->Flush();
  }
  // Logs the lines of an area whose refresh ended the run, and rethrows
  // what ended it.
  [[noreturn]] void Failed(RefreshedArea* area) {
    AreaRecord& record = Write(area);
    record.outcome = AreaOutcome::kFailed;
    try {
      std::rethrow_exception(area->error);
    } catch (const std::exception& error) {
      record.reason = ErrorText(error);
      throw;
    } catch (const RunInterrupted&) {
      record.reason = "the run was stopped";
      throw;
    }
  }

 private:
  AreaRecord& Write(RefreshedArea* area) {
    AreaRecord& record = run_->areas.emplace_back(std::move(area->record));
    if (run_log_ != nullptr) run_log_->KeepWarningsIn(&record.warnings);
    area->log.WriteTo(log_);
    if (run_log_ != nullptr) run_log_->KeepWarningsIn(&run_->warnings);
    return record;
  }

  TextOutput* log_;
  ConsoleTextOutput* console_;
  RunLog* run_log_;
  ProgressLine* progress_;
  RunRecord* run_;
  bool all_saved_ = true;
};

// Refreshes the areas from |*k| on and commits them; false when the commit
// asks for the areas from its restart index on again.
template <typename Refresh>
bool CommitAreasFrom(std::size_t* k, std::size_t count, unsigned jobs, bool write_ahead,
                     const Refresh& refresh, AreaCommitter* committer,
                     FinishedAreaFiles* finished_files, ProgressLine* progress, AreaLog* area_log) {
  // Written ahead, the results hold a file each; the others, a tree.
  const std::size_t most_ahead = write_ahead ? AreaPipeline::DefaultAhead(jobs) : 2;
  AreaPipeline pipeline(*k, count, jobs, most_ahead, [&](std::size_t index) {
    std::unique_ptr<RefreshedArea> area = refresh(index);
    if (write_ahead) committer->WriteAhead(area.get());
    return area;
  });
  for (; *k < count; ++*k) {
    StopIfInterrupted();
    progress->ShowArea(*k + 1, count);
    std::unique_ptr<RefreshedArea> area = pipeline.TakeNext();
    // An area listed twice, or whose .git is another area's (a link), was
    // maybe read before that area's new file was in place.
    if (finished_files->ReadByAnEarlierArea(area->record)) {
      area.reset();
      if (!committer->FinishAll()) return false;
      area = refresh(*k);
    }
    if (area->error) {
      if (!committer->FinishAll()) return false;
      area_log->Failed(area.get());
    }
    finished_files->Add(area->record, *k);
    if (!committer->Add(std::move(area), *k)) return false;
  }
  return committer->FinishAll();
}

// Refreshes the areas of the module's list on |jobs| workers and commits
// them in the list's order, so that the log, the files and the outcome are
// those of one area after the other, whatever |jobs| is. True when every
// area's file was saved.
bool RefreshAreas(const RunSettings& settings, unsigned jobs, const GffReaderStruct& root,
                  ResourceManager* manager, const AreaRefreshOptions& options,
                  const TemplateChoice& templates, TemplateCache* template_cache,
                  ProgressLine* progress, AreaLog* area_log, ModuleArchiveWrite* archive) {
  bool complete = true;
  const std::vector<ResRef> areas = ReadAreaList(root, &complete);
  const auto refresh = [&](std::size_t k) {
    auto result = std::make_unique<RefreshedArea>();
    try {
      RefreshAreaInstances(areas[k], manager, settings.object_type_mask, templates,
                           settings.excluded_fields, options, template_cache, result.get());
    } catch (...) {
      result->error = std::current_exception();
    }
    return result;
  };
  FinishedAreaFiles finished_files;
  // With the look-ahead, at most 56 temporary files at once: a request to
  // end the run deletes them from a table of 64 places.
  // Creating and writing a file waits for the file system's journal: with a
  // hardware thread to spare, a device thread waits instead of the worker;
  // when every hardware thread is a worker, the wait costs the run nothing,
  // and the worker writes its file itself.
  const std::uint64_t bytes_ahead =
      jobs < AreaPipeline::HardwareWorkers() ? AreaCommitter::kMostBytesAhead : 0;
  AreaCommitter committer(
      std::clamp(jobs, 2u, 16u), [area_log](RefreshedArea* area) { area_log->Finished(area); },
      archive, bytes_ahead);
  // New files are written ahead by the workers until one fails; from that
  // area on, each is written in its turn.
  bool write_ahead = true;
  std::size_t k = 0;
  while (k < areas.size() && !CommitAreasFrom(&k, areas.size(), jobs, write_ahead, refresh,
                                              &committer, &finished_files, progress, area_log)) {
    k = committer.restart_index();
    finished_files.DropFrom(k);
    write_ahead = false;
  }
  if (!complete) throw std::runtime_error("Mod_Area_list element is missing Area_Name.");
  return area_log->all_saved();
}

// Reads the module's area list and refreshes the areas in its order, each
// into its own record. True when every area's file was saved.
bool RefreshModule(const RunSettings& settings, ResourceManager* manager, TextOutput* log,
                   AreaLog* area_log, ProgressLine* progress, RunRecord* run) {
  log->WriteText("Loading module...\n");
  // A dry run removes nothing, not even what an interrupted run left.
  std::optional<ModuleLock> lock;
  if (settings.source_tree.empty()) {
    lock.emplace(settings.module_name, settings.home_directory, settings.install_directory,
                 !settings.dry_run, settings.write_archive);
  } else {
    lock.emplace(ModuleLock::SourceTree{settings.source_tree});
  }
  // The module directory, listed under the lock, is not listed again.
  LoadModuleWithHaks(manager, settings.module_name, settings.home_directory,
                     settings.install_directory, settings.nwn1, lock->TakeListings(),
                     settings.source_tree, &run->left_aside);

  std::unique_ptr<ModuleArchiveWrite> archive;
  if (settings.write_archive) {
    if (std::optional<std::string> path = ModuleArchiveWrite::FindModuleArchive(*manager)) {
      archive = std::make_unique<ModuleArchiveWrite>(
          *path, settings.nwn1 ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32, manager);
      run->archive_path = *path;
      run->archive_outcome = ArchiveOutcome::kFailed;
      run->archive_reason = "the run ended early";
      try {
        archive->CheckTables();
      } catch (const std::exception& error) {
        run->archive_reason = ErrorText(error);
        throw;
      }
    }
  }

  DemandedResource ifo(manager, "module", kResTypeIfo);
  GffReader reader(ifo.GetPath(), manager);
  const GffReaderStruct& root = reader.GetRootStruct();
  std::string module_name;
  if (root.GetCExoLocString("Mod_Name", &module_name)) {
    log->WriteText("The module name is: %s.\n", module_name.c_str());
    run->has_module_title = true;
    run->module_title = module_name;
  }

  const TemplateChoice templates(settings.template_names);
  const unsigned jobs = settings.jobs != 0 ? settings.jobs : AreaPipeline::HardwareWorkers();
  // Shared by every area; it holds no demand between areas.
  TemplateCache template_cache(manager, jobs);
  std::vector<std::string> labels;
  for (const std::string& given : settings.excluded_fields)
    labels.push_back(ExcludedFields::LabelOf(given));
  CheckExcludedLabelCase(root, manager, settings.object_type_mask, templates, labels, jobs,
                         &template_cache);
  AreaRefreshOptions options = RefreshOptions(settings);
  options.module_archive = archive.get();
  JsonTemplateTexts json_templates(&template_cache);
  if (!settings.source_tree.empty()) options.json_templates = &json_templates;
  const ExcludedFields by_kind(settings.excluded_fields, settings.keep_builder);
  if (ExcludedFields::AnyPerKind(settings.excluded_fields, settings.keep_builder))
    options.excluded_by_kind = &by_kind;
  bool all_saved = RefreshAreas(settings, jobs, root, manager, options, templates, &template_cache,
                                progress, area_log, archive.get());
  if (archive) all_saved = SaveModuleArchive(archive.get(), settings, all_saved, log, run);
  log->WriteText("Finished processing module.\n");
  return all_saved;
}

// The summary, and the report when one was asked for. Returns the exit
// status: a report that could not be written is a failure too.
int WriteSummaryAndReport(const RunSettings& settings, const RunRecord& run, int status) {
  const RunTotals totals = TotalRun(settings, run, RefreshOptions(settings).compare_changes);
  const std::string text = FormatSummary(settings, totals, run);
  platform::WriteStandardError(text.data(), text.size());
  return WriteReports(settings, run, totals, status);
}

}  // namespace

int RunModuleRefresh(const RunSettings& settings) {
  const auto start = std::chrono::steady_clock::now();
  platform::CatchInterruptions();
  ConsoleTextOutput console;
  ProgressLine progress;
  RunRecord run;
  run.started = UtcTimeText(std::chrono::system_clock::now());
  bool succeeded = false;
  // The run's own lines (the load's warnings name missing haks and talk
  // tables for the summary) always pass through the recording sink; the
  // areas' lines only when something needs them.
  const bool review_log = WantsReport(settings) || progress.SharesTerminal();
  RunLog run_log(&console, &progress);
  run_log.KeepWarningsIn(&run.warnings);
  TextOutput* log = &run_log;
  TextOutput* area_lines = review_log ? static_cast<TextOutput*>(&run_log) : &console;
  // The manager is destroyed before the console: it logs its shutdown
  // warnings there. Its own construction fails only for lack of memory,
  // which ends the run with the same error line.
  try {
    ResourceManager manager(log);
    try {
      AreaLog area_log(area_lines, &console, review_log ? &run_log : nullptr, &progress, &run);
      succeeded = RefreshModule(settings, &manager, log, &area_log, &progress, &run);
    } catch (const std::exception& error) {
      log->WriteText("ERROR: Exception '%s'.\n", ErrorText(error).c_str());
      run.error = ErrorText(error);
    }
  } catch (const std::exception& error) {
    log->WriteText("ERROR: Exception '%s'.\n", ErrorText(error).c_str());
    run.error = ErrorText(error);
  } catch (const RunInterrupted&) {
    // Unwound: the working directory went with the manager, the file being
    // written with the request itself.
  }
  progress.Clear();
  console.Flush();
  if (!run.error.empty()) ExplainRunError(settings, run.error);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const int status = platform::InterruptionStatus()) {
    WriteNotice(std::string("stopped by ") + platform::InterruptionName() +
                "; areas saved before keep their new files, the others are unchanged.");
    // Which areas were saved, for a builder without version control.
    run.interrupted_by = platform::InterruptionName();
    WriteSummaryAndReport(settings, run, status);
    return status;
  }
  SettleArchiveAreas(&run);
  return WriteSummaryAndReport(settings, run, succeeded ? kExitSuccess : kExitFailure);
}

}  // namespace kestrane
