#include "app/template_cache.h"

#include <exception>
#include <functional>
#include <limits>
#include <string_view>

#include "gff/gff_reader.h"
#include "platform/ascii.h"
#include "resman/resource_manager.h"

TemplateCache::TemplateCache(ResourceManager* manager) : manager_(manager) {}

TemplateCache::~TemplateCache() = default;

void TemplateCache::ReleasePart(std::size_t part) {
  Shard& shard = shards_[part];
  std::vector<Place>().swap(shard.places);
  shard.taken = 0;
}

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
  Entry* entry = nullptr;
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    entry = shard.FindOrAdd(key);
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

// The place that holds |key|, or the free place where it would go.
TemplateCache::Place& TemplateCache::Shard::PlaceOf(const Key& key) {
  const std::size_t mask = places.size() - 1;
  for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
    Place& place = places[i];
    if (!place.entry || (place.hash == key.hash && place.entry->key == key)) return place;
  }
}

TemplateCache::Entry* TemplateCache::Shard::FindOrAdd(const Key& key) {
  if (!places.empty()) {
    Place& place = PlaceOf(key);
    if (place.entry) return place.entry.get();
  }
  auto entry = std::make_unique<Entry>(key);
  if (2 * (taken + 1) > places.size()) Grow();
  Place& place = PlaceOf(key);
  place.hash = key.hash;
  place.entry = std::move(entry);
  ++taken;
  return place.entry.get();
}

void TemplateCache::Shard::Grow() {
  std::vector<Place> old = std::move(places);
  places = std::vector<Place>(old.empty() ? 64 : 2 * old.size());
  for (Place& place : old) {
    if (!place.entry) continue;
    Place& moved = PlaceOf(place.entry->key);
    moved = std::move(place);
  }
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
