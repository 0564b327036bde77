// The game's resource types as its toolset documents them, written out for
// the tests independently of the product's table.
#ifndef KESTRANE_TESTS_SUPPORT_COMMON_RESOURCE_TYPES_H_
#define KESTRANE_TESTS_SUPPORT_COMMON_RESOURCE_TYPES_H_

#include <cstdint>

namespace kestrane {

namespace testtypes {

// Pairs a numeric type code with its file extension, written in lower case without the leading
// dot.
struct ResourceType {
  std::uint16_t code;
  const char* extension;
};

// Rows ascend by code, and no code or extension occurs twice, so a lookup in either direction has
// at most one answer. The codes have gaps and are not indexes: code 3 sits at index 1 and code
// 2002 at index 6, so finding a row takes a search.
inline constexpr ResourceType kResourceTypes[] = {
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

}  // namespace testtypes

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_COMMON_RESOURCE_TYPES_H_
