// The campaign stage of a load: the campaign a module belongs to, found by
// the GUID in its campaign.cam, mounted as one more directory.
#include <cinttypes>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/exception.h"
#include "common/text_output.h"
#include "containers/directory_container.h"
#include "gff/gff_reader.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "resman/module_mounter.h"

namespace kestrane {

namespace {

constexpr std::size_t kGuidSize = 16;
constexpr ResType kCampaignType = kResTypeCam;

// A campaign's GUID as its campaign.cam stores it.
std::vector<std::uint8_t> ReadCampaignGuid(const std::string& path, StrRefResolver* resolver) {
  GffReader reader(path, resolver);
  std::vector<std::uint8_t> guid;
  if (!reader.GetRootStruct().GetVOID("GUID", &guid))
    throw RuntimeError(path, "Failed to read GUID.");
  if (guid.size() != kGuidSize) throw RuntimeError(path, "Malformed GUID.");
  return guid;
}

}  // namespace

void ModuleMounter::MountCampaign(const std::uint8_t* guid_sought, std::uint8_t* guid_in_effect) {
  static const std::uint8_t kAdHocGuid[kGuidSize] = {'A', 'd', 'H', 'o', 'c',
                                                     'G', 'U', 'I', 'D', 0};
  std::memcpy(guid_in_effect, kAdHocGuid, kGuidSize);
  try {
    for (const std::string* base : {&home_directory_, &install_directory_}) {
      if (SearchCampaignsIn(*base, guid_sought)) {
        std::memcpy(guid_in_effect, guid_sought, kGuidSize);
        return;
      }
    }
  } catch (const std::exception& error) {
    if (log_ != nullptr)
      log_->WriteText("WARNING: Exception '%s' loading campaign resources.\n",
                      ErrorText(error).c_str());
  }
}

// True when a campaign directory under |base| matched and was mounted.
bool ModuleMounter::SearchCampaignsIn(const std::string& base, const std::uint8_t* guid_sought) {
  const std::string campaigns = platform::JoinPath(base, "Campaigns") + "/";
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(campaigns + "*.", &entries)) return false;
  for (const platform::DirectoryEntry& entry : entries) {
    const std::string path = campaigns + entry.name;
    // A link to a directory counts as one, as the game's own listing shows it.
    if (!entry.is_directory && !(entry.is_symlink && platform::IsDirectory(path))) continue;
    if (MatchCampaignDirectory(path, guid_sought)) return true;
  }
  return false;
}

// Looks through the directory's campaign*.cam files, highest index first;
// a file that cannot be read is reported and passed over.
bool ModuleMounter::MatchCampaignDirectory(const std::string& path,
                                           const std::uint8_t* guid_sought) {
  auto directory = std::make_unique<DirectoryContainer>(path);
  for (FileIndex index = directory->GetEncapsulatedFileCount(); index-- > 0;) {
    ResRef name{};
    ResType type = kInvalidResType;
    if (!directory->GetEncapsulatedFileEntry(index, &name, &type)) continue;
    if (type != kCampaignType || std::strncmp(name.ref_str, "campaign", 8) != 0) continue;
    try {
      const std::vector<std::uint8_t> guid =
          ReadCampaignGuid(directory->GetDirectoryEntry(index).path, resolver_);
      if (std::memcmp(guid.data(), guid_sought, kGuidSize) == 0) {
        MountDirectory(std::move(directory));
        return true;
      }
    } catch (const std::exception& error) {
      if (log_ != nullptr)
        log_->WriteText(
            "WARNING: Failed to process campaign (FileId #%" PRIu64 ") in '%s': '%s'.\n",
            static_cast<std::uint64_t>(index + 1), path.c_str(), ErrorText(error).c_str());
    }
  }
  return false;
}

}  // namespace kestrane
