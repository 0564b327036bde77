// The scoped demand holder: demand on construction, release on destruction.
#ifndef KESTRANE_RESMAN_DEMANDED_RESOURCE_H_
#define KESTRANE_RESMAN_DEMANDED_RESOURCE_H_

#include <string>

#include "common/res_ref.h"
#include "resman/demanded_file.h"

namespace kestrane {

class ResourceManager;

class TextOutput;

class DemandedResource {
 public:
  // Throw the demand's error; the holder then does not exist. A ResRef is
  // lower-cased, a name text is used as given.
  DemandedResource(ResourceManager* manager, const std::string& name, ResType type);
  DemandedResource(ResourceManager* manager, const ResRef& name, ResType type);
  // The same, logging a failure to extract to |log| (see ResourceManager::Demand).
  DemandedResource(ResourceManager* manager, const ResRef& name, ResType type, TextOutput* log);
  // Releases; a failing release is logged by the manager and not rethrown.
  ~DemandedResource();
  DemandedResource(const DemandedResource&) = delete;
  DemandedResource& operator=(const DemandedResource&) = delete;

  const std::string& GetPath() const { return file_.path; }
  // True for a copy in the instance directory, false for a module's own file.
  bool IsExtracted() const { return file_.extracted; }

 private:
  ResourceManager* manager_;
  DemandedFile file_;
};

// The same holder, under the name its ResRef callers use.
using DemandedResRef = DemandedResource;

}  // namespace kestrane

#endif  // KESTRANE_RESMAN_DEMANDED_RESOURCE_H_
