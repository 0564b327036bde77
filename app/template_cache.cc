#include "app/template_cache.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "app/placement_labels.h"
#include "common/exception.h"
#include "gff/gff_reader.h"
#include "platform/ascii.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

// Below this many templates a thread of its own frees them no sooner.
constexpr std::size_t kEntriesPerFreeingThread = 1024;

}  // namespace

TemplateCache::TemplateCache(ResourceManager* manager, unsigned workers)
    : manager_(manager), workers_(workers) {}

// A run's tens of thousands of templates end with it, each in several heap
// blocks: freed on the main thread alone, while the workers have ended,
// they would hold up the run's end by milliseconds.
TemplateCache::~TemplateCache() { FreeEntriesSideBySide(); }

void TemplateCache::FreeEntriesSideBySide() noexcept {
  std::size_t entries = 0;
  for (const Shard& shard : shards_) entries += shard.entries.size();
  const std::size_t parts = std::min<std::size_t>(workers_, entries / kEntriesPerFreeingThread + 1);
  if (parts <= 1) return;
  try {
    // A copy gives its blocks back to the arena it was made in, which is
    // not safe from two threads at once: the copies of one arena go to one
    // part, and the rest of the entries round the parts.
    HashMap<const GffArena*, std::size_t> part_of_arena;
    for (std::size_t i = 0; i < arenas_.size(); ++i) part_of_arena[arenas_[i].get()] = i % parts;
    struct Part {
      std::vector<std::unique_ptr<const GffTemplateFields>> copies;
      std::vector<std::unique_ptr<Entry>> entries;
      void Free() {
        copies.clear();
        entries.clear();
      }
    };
    std::vector<Part> taken(parts);
    std::size_t next = 0;
    for (Shard& shard : shards_) {
      for (auto& [key, entry] : shard.entries) {
        if (entry->value.fields_ != nullptr)
          taken[part_of_arena[entry->value.arena_]].copies.push_back(
              std::move(entry->value.fields_));
        taken[next++ % parts].entries.push_back(std::move(entry));
      }
    }
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    try {
      for (std::size_t part = 1; part < parts; ++part)
        threads.emplace_back([&taken, part] { taken[part].Free(); });
    } catch (const std::system_error&) {
      // The parts without a thread are freed here, after the others.
    }
    taken[0].Free();
    for (std::thread& thread : threads) thread.join();
  } catch (const std::exception&) {
    // Out of memory for the lists: what was not taken ends with its map.
  }
}

const TemplateCache::Template& TemplateCache::Get(const ResRef& name, ResType type) {
  TypedResRef key;
  key.type = type;
  for (std::size_t i = 0; i < sizeof(name.ref_str) && name.ref_str[i] != 0; ++i)
    key.name.ref_str[i] = AsciiToLower(name.ref_str[i]);
  // The shard from the hash's high half: each shard's map still sees the
  // whole low half vary.
  Shard& shard = shards_[(TypedResRefHash()(key) >> 32) % kShards];
  Entry* entry = nullptr;
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto found = shard.entries.find(key);
    if (found != shard.entries.end()) entry = found->second.get();
  }
  if (entry == nullptr) {
    // Made outside the lock, which others may be waiting for.
    auto added = std::make_unique<Entry>();
    std::lock_guard<std::mutex> lock(shard.mutex);
    entry = shard.entries.try_emplace(key, std::move(added)).first->second.get();
  }
  if (!entry->loaded.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(entry->loading);
    // A load that throws leaves the template to the next instance's try.
    if (!entry->loaded.load(std::memory_order_relaxed)) {
      Load(name, type, &entry->value);
      entry->loaded.store(true, std::memory_order_release);
    }
  }
  return entry->value;
}

const GffTemplateFields* TemplateCache::Copies(const Template& value) {
  if (value.outcome != Outcome::kLoaded) return nullptr;
  if (value.copied_.load(std::memory_order_acquire)) return value.fields_.get();
  if (value.uses_.fetch_add(1, std::memory_order_relaxed) == 0) return nullptr;
  std::lock_guard<std::mutex> lock(value.copying_);
  if (!value.copied_.load(std::memory_order_relaxed)) {
    // Over the very bytes each instance reads, so a reader that fails for
    // them fails here too and leaves the instances their own reads.
    GffArena* arena = LendArena();
    try {
      GffReader reader(value.bytes.data(), value.bytes.size(), manager_);
      value.fields_ = GffTemplateFields::Build(reader.GetRootStruct(), *labels_, arena);
      value.arena_ = arena;
    } catch (const std::exception&) {
    }
    ReturnArena(arena);
    value.copied_.store(true, std::memory_order_release);
  }
  return value.fields_.get();
}

GffArena* TemplateCache::LendArena() {
  std::lock_guard<std::mutex> lock(arenas_mutex_);
  // As many arenas as the run has workers (or more, when more copies are
  // made at once), lent in turn: the copies spread over them evenly, to be
  // freed side by side at the end.
  if (idle_arenas_.empty() || arenas_.size() < workers_) {
    arenas_.push_back(std::make_unique<GffArena>());
    return arenas_.back().get();
  }
  GffArena* arena = idle_arenas_.front();
  idle_arenas_.erase(idle_arenas_.begin());
  return arena;
}

void TemplateCache::ReturnArena(GffArena* arena) {
  std::lock_guard<std::mutex> lock(arenas_mutex_);
  idle_arenas_.push_back(arena);
}

bool TemplateCache::OwnTemplateResRef(const Template& value, ResRef* own) {
  if (!value.own_read_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(value.copying_);
    if (!value.own_read_.load(std::memory_order_relaxed)) {
      GffReader reader(value.bytes.data(), value.bytes.size(), manager_);
      value.has_own_ = reader.GetRootStruct().GetCResRef("TemplateResRef", &value.own_);
      value.own_read_.store(true, std::memory_order_release);
    }
  }
  if (value.has_own_) *own = value.own_;
  return value.has_own_;
}

// Demands the template, checks and reads it whole, and releases it again.
// Failures of the standard kind become the template's outcome.
void TemplateCache::Load(const ResRef& name, ResType type, Template* value) {
  // Most templates need no file of their own: read where they lie, and
  // checked, they are taken as they are. Anything else goes the demand's
  // way, which logs and fails as the refresh always has.
  std::vector<std::uint8_t> bytes;
  std::string source;
  if (manager_->ReadResource(name, type, &bytes, &source)) {
    try {
      GffJsonDocument document;
      GffReader check(bytes.data(), bytes.size(), manager_, &document);
      value->placement_labels = placement_check_.LabelsOf(check);
      value->source = std::move(source);
      // A template in JSON form is kept as the GFF bytes it reads as: its
      // instances' readers then read no text. A rewrite takes its text.
      std::vector<std::uint8_t> gff = check.TakeJsonFormBytes();
      if (!gff.empty()) {
        value->json_text = std::make_shared<const GffJsonTemplateText>(
            MakeGffJsonTemplateText(std::move(document)));
      }
      value->bytes = gff.empty() ? std::move(bytes) : std::move(gff);
      value->outcome = Outcome::kLoaded;
      return;
    } catch (const std::exception&) {
    }
  }
  DemandedFile file;
  try {
    file = manager_->Demand(name, type, &value->lines);
  } catch (const std::exception& error) {
    value->outcome = Outcome::kNotLocated;
    value->error = ErrorText(error);
    return;
  }
  value->source = manager_->SourceOf(name, type);
  try {
    GffJsonDocument document;
    GffReader reader(file.path, manager_, GffReader::kReadWhole, &document);
    value->placement_labels = placement_check_.LabelsOf(reader);
    value->bytes = reader.ReadAllBytes();
    if (!document.file_type.empty()) {
      value->json_text =
          std::make_shared<const GffJsonTemplateText>(MakeGffJsonTemplateText(std::move(document)));
    }
    value->outcome = Outcome::kLoaded;
  } catch (const std::exception& error) {
    value->outcome = Outcome::kNotLoaded;
    value->error = ErrorText(error);
    value->bytes.clear();
  }
  try {
    manager_->Release(file);
  } catch (const std::exception&) {
    // The manager has logged it; the template's outcome stands.
  }
}

}  // namespace kestrane
