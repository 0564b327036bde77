#include "common/res_ref.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "common/exception.h"

namespace kestrane {

namespace {

struct TypeEntry {
  ResType type;
  char extension[4];
};

// The type table, in ascending order of code.
constexpr TypeEntry kTypeTable[] = {
    {1, "bmp"},    {3, "tga"},    {4, "wav"},    {7, "ini"},    {8, "bmu"},    {10, "txt"},
    {2002, "mdl"}, {2009, "nss"}, {2010, "ncs"}, {2012, "are"}, {2014, "ifo"}, {2015, "bic"},
    {2016, "wok"}, {2017, "2da"}, {2023, "git"}, {2025, "uti"}, {2027, "utc"}, {2029, "dlg"},
    {2030, "itp"}, {2032, "utt"}, {2033, "dds"}, {2035, "uts"}, {2037, "gff"}, {2038, "fac"},
    {2040, "ute"}, {2042, "utd"}, {2044, "utp"}, {2046, "gic"}, {2051, "utm"}, {2056, "jrl"},
    {2058, "utw"}, {2060, "ssf"}, {2064, "ndb"}, {3001, "usc"}, {3002, "trn"}, {3003, "utr"},
    {3004, "uen"}, {3005, "ult"}, {3006, "sef"}, {3007, "pfx"}, {3008, "cam"}, {3011, "upe"},
    {3015, "pfb"}, {3018, "bbx"}, {3020, "wlk"}, {3021, "xml"}, {3035, "trx"}, {3036, "tro"},
    {3037, "try"}, {4000, "mdb"}, {4002, "spt"}, {4003, "gr2"}, {4004, "fxa"}, {4007, "jpg"},
    {4008, "pwc"},
};
// Must be changed together with the table; a lost or doubled row stops the build.
static_assert(sizeof(kTypeTable) / sizeof(kTypeTable[0]) == 55);

}  // namespace

const char* ResTypeToExtension(ResType type) {
  for (const TypeEntry& entry : kTypeTable) {
    if (entry.type == type) return entry.extension;
  }
  return "???";
}

// The extension must be exactly three characters in any letter case: the
// lower-cased text with its end is compared over four bytes with each entry.
ResType ExtToResType(const char* extension) {
  char key[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    key[i] = AsciiToLower(extension[i]);
    if (extension[i] == 0) break;
  }
  for (const TypeEntry& entry : kTypeTable) {
    if (std::memcmp(key, entry.extension, sizeof(key)) == 0) return entry.type;
  }
  return kInvalidResType;
}

ResRef MakeResRef(const char* text) {
  ResRef name;
  // Equality looks at all 32 bytes, so those after the name must be zero.
  std::memset(name.ref_str, 0, sizeof(name.ref_str));
  for (std::size_t i = 0; i < sizeof(name.ref_str) && text[i] != 0; ++i) {
    name.ref_str[i] = AsciiToLower(text[i]);
  }
  return name;
}

ResRef MakeResRef(const std::string& text) {
  ResRef name;
  std::memset(name.ref_str, 0, sizeof(name.ref_str));
  // The size ends this loop, so a zero byte inside the string is copied instead of ending the
  // name.
  for (std::size_t i = 0; i < sizeof(name.ref_str) && i < text.size(); ++i) {
    name.ref_str[i] = AsciiToLower(text[i]);
  }
  return name;
}

ResRef MakeResRef(const ShortResRef& short_name) {
  ResRef name;
  std::memset(name.ref_str, 0, sizeof(name.ref_str));
  // Letter case is kept as it is here, and the upper 16 bytes stay zero.
  std::memcpy(name.ref_str, short_name.ref_str, sizeof(short_name.ref_str));
  return name;
}

std::string ResRefToString(const ResRef& name) {
  std::string text;
  ResRefToString(name, &text);
  return text;
}

void ResRefToString(const ResRef& name, std::string* text) {
  const void* end = std::memchr(name.ref_str, 0, sizeof(name.ref_str));
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - name.ref_str)
                     : sizeof(name.ref_str);
  text->assign(name.ref_str, length);
  for (char& c : *text) c = AsciiToLower(c);
}

bool EqualsShortResRef(const ResRef& name, const ShortResRef& short_name) {
  return std::memcmp(name.ref_str, short_name.ref_str, sizeof(short_name.ref_str)) == 0;
}

void ValidateResourceName(const std::string& name) {
  if (name.find_first_of("\\/") != std::string::npos || name.find("..") != std::string::npos) {
    throw RuntimeError("Resource name has path characters (illegal).");
  }
  static const char* const kDevices[] = {"PRN", "AUX", "CON", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* device : kDevices) {
    if (name == device) throw RuntimeError("Resource name is a DOS device (illegal).");
  }
  if (name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
      name[3] >= '0' && name[3] <= '9') {
    throw RuntimeError("Resource name is a DOS device (illegal).");
  }
}

}  // namespace kestrane
