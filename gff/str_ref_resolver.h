// What the GFF reader needs of the resource manager: talk-table lookups for
// localized strings that carry a string reference.
#ifndef KESTRANE_GFF_STR_REF_RESOLVER_H_
#define KESTRANE_GFF_STR_REF_RESOLVER_H_

#include <cstdint>
#include <string>

namespace kestrane {

class StrRefResolver {
 public:
  // False when no talk table answers; may throw when a table cannot read
  // the string's text.
  virtual bool ResolveStrRef(std::uint32_t str_ref, std::string* text) = 0;

 protected:
  ~StrRefResolver() = default;
};

}  // namespace kestrane

#endif  // KESTRANE_GFF_STR_REF_RESOLVER_H_
