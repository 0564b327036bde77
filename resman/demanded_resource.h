// Scoped demand holders: demand on construction, release on destruction.
#ifndef KESTRANE_RESMAN_DEMANDED_RESOURCE_H_
#define KESTRANE_RESMAN_DEMANDED_RESOURCE_H_

#include <string>

#include "common/res_ref.h"

class ResourceManager;

class DemandedResource {
 public:
  // Throws the demand's error; the holder then does not exist.
  DemandedResource(ResourceManager* manager, const std::string& name, ResType type);
  // Releases; a failing release is logged by the manager and not rethrown.
  ~DemandedResource();
  DemandedResource(const DemandedResource&) = delete;
  DemandedResource& operator=(const DemandedResource&) = delete;

  const std::string& GetPath() const { return path_; }

 private:
  ResourceManager* manager_;
  std::string path_;
  std::string name_;
  int type_;
};

class DemandedResRef {
 public:
  DemandedResRef(ResourceManager* manager, const ResRef& name, ResType type);
  ~DemandedResRef();
  DemandedResRef(const DemandedResRef&) = delete;
  DemandedResRef& operator=(const DemandedResRef&) = delete;

  const std::string& GetPath() const { return path_; }

 private:
  ResourceManager* manager_;
  std::string path_;
  ResRef name_;
  int type_;
};

#endif  // KESTRANE_RESMAN_DEMANDED_RESOURCE_H_
