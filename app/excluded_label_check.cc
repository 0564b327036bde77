#include "app/excluded_label_check.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>

#include "app/object_type_table.h"
#include "app/template_cache.h"
#include "app/template_choice.h"
#include "common/log_buffer.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "gff/gff_reader.h"
#include "platform/ascii.h"
#include "resman/demanded_resource.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

// Where a template was met: the area's place in the module's list, then the
// instance's place in the area's lists. Workers meet templates in any order;
// the earliest place is what one area after the other meets first.
using Place = std::pair<std::size_t, std::uint64_t>;

// The labels still to be found as written, each with the first template
// (by place) that has it in another letter case. Shared by the workers.
class PendingLabels {
 public:
  explicit PendingLabels(const std::vector<std::string>& excluded) {
    for (const std::string& label : excluded) pending_.emplace(label, Similar{});
    done_ = pending_.empty();
  }
  bool done() const { return done_.load(std::memory_order_relaxed); }

  void Note(const GffReaderStruct& root, const std::string& template_name, const Place& place) {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::string label;
    for (std::uint32_t i = 0, count = root.GetFieldCount(); i < count && !done(); ++i) {
      if (!root.GetFieldName(i, &label)) continue;
      pending_.erase(label);
      for (auto& [excluded, similar] : pending_) {
        if ((similar.label.empty() || place < similar.place) &&
            AsciiEqualsIgnoreCase(label, excluded))
          similar = {label, template_name, place};
      }
    }
    if (pending_.empty()) done_ = true;
  }

  void ThrowOnLetterCase() const {
    for (const auto& [excluded, similar] : pending_) {
      if (similar.label.empty()) continue;
      throw std::runtime_error(
          "-excludefield " + excluded + " is a label of no template of the run, but template " +
          similar.template_name + " has " + similar.label + " (labels are case-sensitive)");
    }
  }

 private:
  struct Similar {
    std::string label;
    std::string template_name;
    Place place;
  };
  std::mutex mutex_;
  std::map<std::string, Similar> pending_;
  std::atomic<bool> done_{false};
};

// Notes the labels of the chosen templates that the instances of area
// |index| name; |seen| keeps each template to one look (a worker takes the
// areas in the list's order, so its first look is its earliest place).
void NoteArea(std::size_t index, const ResRef& area, ResourceManager* manager,
              std::uint32_t object_type_mask, const TemplateChoice& templates, TemplateCache* cache,
              std::unordered_set<std::string>* seen, PendingLabels* pending) {
  if (pending->done()) return;
  LogBuffer ignored;  // what the refresh logs of this area, it logs itself
  const DemandedResRef git(manager, area, kResTypeGit, &ignored);
  const GffReader reader(git.GetPath(), manager);
  const GffReaderStruct& root = reader.GetRootStruct();
  std::string name;
  std::uint64_t instance_number = 0;
  for (const ObjectTypeRow& row : kObjectTypeTable) {
    if ((object_type_mask & (std::uint32_t{1} << row.type_bit)) == 0) continue;
    GffReaderStruct instance;
    for (std::uint32_t j = 0; root.GetListElement(row.instance_list_label, j, &instance); ++j) {
      const Place place{index, instance_number++};
      ResRef template_ref;
      if (!instance.GetCResRef("TemplateResRef", &template_ref)) continue;
      ResRefToString(template_ref, &name);
      if (!templates.IsChosen(name, row.template_type)) continue;
      const std::string key = name + '.' + ResTypeToExtension(row.template_type);
      if (!seen->insert(key).second) continue;
      const TemplateCache::Template& cached = cache->Get(template_ref, row.template_type);
      if (cached.outcome != TemplateCache::Outcome::kLoaded) continue;
      try {
        const GffReader template_reader(cached.bytes.data(), cached.bytes.size(), manager);
        pending->Note(template_reader.GetRootStruct(), key, place);
      } catch (const std::exception&) {
        // The refresh skips its instances with a warning.
      }
      if (pending->done()) return;
    }
  }
}

}  // namespace

void CheckExcludedLabelCase(const GffReaderStruct& module_info, ResourceManager* manager,
                            std::uint32_t object_type_mask, const TemplateChoice& templates,
                            const std::vector<std::string>& excluded_fields, unsigned jobs,
                            TemplateCache* cache) {
  PendingLabels pending(excluded_fields);
  if (pending.done()) return;
  std::vector<ResRef> areas;
  GffReaderStruct element;
  for (std::uint32_t k = 0; module_info.GetListElement("Mod_Area_list", k, &element); ++k) {
    ResRef area;
    if (!element.GetCResRef("Area_Name", &area)) break;
    areas.push_back(area);
  }
  // The areas are read on the run's workers, each taking the next one.
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    std::unordered_set<std::string> seen;
    try {
      for (std::size_t k; !pending.done() && (k = next++) < areas.size();) {
        StopIfInterrupted();
        try {
          NoteArea(k, areas[k], manager, object_type_mask, templates, cache, &seen, &pending);
        } catch (const std::exception&) {
          // The area's refresh meets the same error and ends the run with it.
        }
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_mutex);
      if (!failure) failure = std::current_exception();
      next = areas.size();
    }
  };
  std::vector<std::thread> workers;
  const std::size_t count = std::min<std::size_t>(std::max(jobs, 1u), areas.size());
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  pending.ThrowOnLetterCase();
}

}  // namespace kestrane
