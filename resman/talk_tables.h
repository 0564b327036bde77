// The base talk table of the installation and the module's custom one, and
// the STRREF lookups that go through them.
#ifndef KESTRANE_RESMAN_TALK_TABLES_H_
#define KESTRANE_RESMAN_TALK_TABLES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "gff/str_ref_resolver.h"

namespace kestrane {

class TalkTable;
class TextOutput;

class TalkTables : public StrRefResolver {
 public:
  // |log| (may be null) gets the load warnings and must outlive the tables.
  explicit TalkTables(TextOutput* log);
  virtual ~TalkTables();
  TalkTables(const TalkTables&) = delete;
  TalkTables& operator=(const TalkTables&) = delete;

  // The custom table "tlk/<custom_name>.tlk" (home directory first; none for
  // an empty name) and the installation's dialog.tlk (none for an empty
  // directory). A table that cannot be loaded is a warning and stays empty.
  void Load(const std::string& custom_name, const std::string& home_directory,
            const std::string& install_directory);
  void Clear();

  // 0xFFFFFFFF is the empty text. With bit 0x01000000 the custom table is
  // asked first; the base table answers under the same index otherwise.
  bool ResolveStrRef(std::uint32_t str_ref, std::string* text) override;

 private:
  TextOutput* log_;
  std::shared_ptr<TalkTable> base_;
  std::shared_ptr<TalkTable> alternate_;
};

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_TALK_TABLES_H_
