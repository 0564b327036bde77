#include "resman/demanded_resource.h"

#include "resman/resource_manager.h"

DemandedResource::DemandedResource(ResourceManager* manager, const std::string& name, ResType type)
    : manager_(manager), name_(name), type_(type) {
  path_ = manager_->Demand(name_, static_cast<ResType>(type_));
}

// Release logs its own ERROR line before it throws; a destructor must not
// let that end the process.
DemandedResource::~DemandedResource() {
  try {
    manager_->Release(path_);
  } catch (...) {
  }
}

DemandedResRef::DemandedResRef(ResourceManager* manager, const ResRef& name, ResType type)
    : manager_(manager), name_(name), type_(type) {
  path_ = manager_->Demand(name_, static_cast<ResType>(type_));
}

DemandedResRef::~DemandedResRef() {
  try {
    manager_->Release(path_);
  } catch (...) {
  }
}
