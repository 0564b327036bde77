#include "resman/talk_tables.h"

#include <exception>
#include <string>

#include "common/exception.h"
#include "common/res_ref.h"
#include "common/text_output.h"
#include "platform/directory.h"
#include "resman/home_first_path.h"
#include "tlk/talk_table.h"

namespace kestrane {

namespace {

constexpr std::uint32_t kNoStrRef = 0xFFFFFFFFu;
constexpr std::uint32_t kAlternateTableBit = 0x01000000u;
constexpr std::uint32_t kStrRefIndexMask = 0x00FFFFFFu;

}  // namespace

TalkTables::TalkTables(TextOutput* log) : log_(log) {}

TalkTables::~TalkTables() = default;

// A table becomes one of these only once it has been read completely.
void TalkTables::Load(const std::string& custom_name, const std::string& home_directory,
                      const std::string& install_directory) {
  if (!custom_name.empty()) {
    try {
      ValidateResourceName(custom_name);
      alternate_ = std::shared_ptr<TalkTable>(new TalkTable(
          HomeFirstPath(home_directory, install_directory, "tlk/" + custom_name + ".tlk")));
    } catch (const std::exception& error) {
      if (log_ != nullptr)
        log_->WriteText(
            "WARNING: Exception '%s' loading alternate TLK.  STRREF lookup may be unavailable.\n",
            ErrorText(error).c_str());
    }
  }
  if (!install_directory.empty()) {
    try {
      base_ = std::shared_ptr<TalkTable>(
          new TalkTable(platform::JoinPath(install_directory, "dialog.tlk")));
    } catch (const std::exception& error) {
      if (log_ != nullptr)
        log_->WriteText(
            "WARNING: Exception '%s' loading base TLK.  STRREF lookup may be unavailable.\n",
            ErrorText(error).c_str());
    }
  }
}

void TalkTables::Clear() {
  base_.reset();
  alternate_.reset();
}

bool TalkTables::ResolveStrRef(std::uint32_t str_ref, std::string* text) {
  // Tested first because this value also has the custom bit set and would otherwise be looked up
  // as index 0x00FFFFFF.
  if (str_ref == kNoStrRef) {
    text->clear();
    return true;
  }
  // Both tables share this index: 0x01000005 asks the custom table for 5, then the base table for
  // 5.
  const std::uint32_t index = str_ref & kStrRefIndexMask;
  if ((str_ref & kAlternateTableBit) && alternate_ && alternate_->GetString(index, text))
    return true;
  return base_ && base_->GetString(index, text);
}

}  // namespace kestrane
