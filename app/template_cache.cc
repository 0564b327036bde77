#include "app/template_cache.h"

#include <exception>
#include <functional>
#include <limits>
#include <string_view>

#include "gff/gff_reader.h"
#include "platform/ascii.h"
#include "resman/resource_manager.h"

namespace kestrane {

TemplateCache::TemplateCache(ResourceManager* manager) : manager_(manager) {}

TemplateCache::~TemplateCache() = default;

const TemplateCache::Template& TemplateCache::Get(const ResRef& name, ResType type) {
  Key key{{}, type, 0};
  std::size_t length = 0;
  for (; length < sizeof(name.ref_str) && name.ref_str[length] != 0; ++length) {
    key.name.ref_str[length] = AsciiToLower(name.ref_str[length]);
  }
  key.hash = std::hash<std::string_view>()(std::string_view(key.name.ref_str, length)) ^
             (std::size_t{type} * 0x9E3779B97F4A7C15u);
  // The shard from the hash's top bits: a place is found from its low ones,
  // which must not be the same in every key of a shard.
  Shard& shard = shards_[key.hash >> (std::numeric_limits<std::size_t>::digits - kShardBits)];
  Entry* const entry = shard.FindOrAdd(key);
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

// The place that holds |key|, or the free place where it would go.
TemplateCache::Place& TemplateCache::Shard::PlaceOf(const Key& key) {
  const std::size_t mask = places.size() - 1;
  for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
    Place& place = places[i];
    if (!place.entry || (place.hash == key.hash && place.entry->key == key)) return place;
  }
}

// Memory is taken and given back with the lock released: an allocation may
// wait for the process's memory map, and every worker that meets a template
// of the shard would wait with it.
TemplateCache::Entry* TemplateCache::Shard::FindOrAdd(const Key& key) {
  std::unique_ptr<Entry> added;
  std::vector<Place> grown;
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!places.empty()) {
      Place& place = PlaceOf(key);
      if (place.entry) return place.entry.get();
    }
    const std::size_t needed =
        2 * (taken + 1) > places.size() ? (places.empty() ? 64 : 2 * places.size()) : places.size();
    if (needed != places.size() && grown.size() != needed) {
      lock.unlock();
      grown = std::vector<Place>(needed);
      continue;
    }
    if (!added) {
      lock.unlock();
      added = std::make_unique<Entry>(key);
      continue;
    }
    if (needed != places.size()) MoveInto(&grown);
    Place& place = PlaceOf(key);
    place.hash = key.hash;
    place.entry = std::move(added);
    ++taken;
    Entry* const entry = place.entry.get();
    lock.unlock();
    return entry;  // |grown| now holds the old places, freed here
  }
}

// Moves every entry into |grown|, a free table of twice the places, which
// takes the place of the table; |grown| receives the old one.
void TemplateCache::Shard::MoveInto(std::vector<Place>* grown) {
  const std::size_t mask = grown->size() - 1;
  for (Place& place : places) {
    if (!place.entry) continue;
    // Keys are distinct: the first free place from its own is the one.
    std::size_t i = place.hash & mask;
    while ((*grown)[i].entry) i = (i + 1) & mask;
    (*grown)[i] = std::move(place);
  }
  places.swap(*grown);
}

const GffTemplateFields* TemplateCache::Copies(const Template& value) {
  if (value.outcome != Outcome::kLoaded) return nullptr;
  if (value.copied_.load(std::memory_order_acquire)) return value.fields_.get();
  if (value.uses_.fetch_add(1, std::memory_order_relaxed) == 0) return nullptr;
  std::lock_guard<std::mutex> lock(value.copying_);
  if (!value.copied_.load(std::memory_order_relaxed)) {
    // Over the very bytes each instance reads, so a reader that fails for
    // them fails here too and leaves the instances their own reads.
    try {
      GffReader reader(value.bytes.data(), value.bytes.size(), manager_);
      value.fields_ = GffTemplateFields::Build(reader.GetRootStruct());
    } catch (const std::exception&) {
    }
    value.copied_.store(true, std::memory_order_release);
  }
  return value.fields_.get();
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
  ScopedLogCapture capture(&value->lines);
  // Most templates need no file of their own: read where they lie, and
  // checked, they are taken as they are. Anything else goes the demand's
  // way, which logs and fails as the refresh always has.
  std::vector<std::uint8_t> bytes;
  std::string source;
  if (manager_->ReadResource(name, type, &bytes, &source)) {
    try {
      GffReader check(bytes.data(), bytes.size(), manager_);
      value->source = std::move(source);
      value->bytes = std::move(bytes);
      value->outcome = Outcome::kLoaded;
      return;
    } catch (const std::exception&) {
    }
  }
  DemandedFile file;
  try {
    file = manager_->Demand(name, type);
  } catch (const std::exception& error) {
    value->outcome = Outcome::kNotLocated;
    value->error = error.what();
    return;
  }
  value->source = manager_->SourceOf(name, type);
  try {
    GffReader reader(file.path, manager_, GffReader::kReadWhole);
    value->bytes = reader.ReadAllBytes();
    value->outcome = Outcome::kLoaded;
  } catch (const std::exception& error) {
    value->outcome = Outcome::kNotLoaded;
    value->error = error.what();
    value->bytes.clear();
  }
  try {
    manager_->Release(file);
  } catch (const std::exception&) {
    // The manager has logged it; the template's outcome stands.
  }
}

}  // namespace kestrane
