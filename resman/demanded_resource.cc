#include "resman/demanded_resource.h"

#include "resman/resource_manager.h"

namespace kestrane {

DemandedResource::DemandedResource(ResourceManager* manager, const std::string& name, ResType type)
    : manager_(manager), file_(manager->Demand(name, type)) {}

DemandedResource::DemandedResource(ResourceManager* manager, const ResRef& name, ResType type)
    : manager_(manager), file_(manager->Demand(name, type)) {}

DemandedResource::DemandedResource(ResourceManager* manager, const ResRef& name, ResType type,
                                   TextOutput* log)
    : manager_(manager), file_(manager->Demand(name, type, log)) {}

// Release logs its own ERROR line before it throws; a destructor must not
// let that end the process.
DemandedResource::~DemandedResource() {
  try {
    manager_->Release(file_);
  } catch (...) {
  }
}

}  // namespace kestrane
