// A test fixture for the resource manager: a private temporary directory
// that TMPDIR points at (so instance directories never land in the real
// /tmp and tests can run in parallel), a game tree beside it and a
// capturing log.
#ifndef KESTRANE_TESTS_SUPPORT_RESMAN_MANAGER_FIXTURE_H_
#define KESTRANE_TESTS_SUPPORT_RESMAN_MANAGER_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "resman/resource_manager.h"
#include "support/common/capture_output.h"
#include "support/common/temp_dir.h"
#include "support/resman/game_tree.h"

namespace kestrane {

namespace restest {

class ManagerFixture : public ::testing::Test {
 protected:
  ManagerFixture()
      : tmp_(MakeDirectory(temp_.Join("tmp"))), scoped_tmp_(tmp_), tree_(temp_.Join("game")) {}

  // The manager under test, created on first use.
  ResourceManager& Manager() {
    if (!manager_) manager_ = std::make_unique<ResourceManager>(&log_);
    return *manager_;
  }
  void DestroyManager() { manager_.reset(); }

  // LoadModule with a fresh parameter record.
  void Load(const std::string& module, std::uint32_t flags, ModuleForm form = kModuleFormAny,
            const std::vector<std::string>& haks = {}, const std::string& custom_tlk = "") {
    ModuleLoadParams params;
    params.flags = flags;
    params.form = form;
    Load(module, &params, haks, custom_tlk);
  }
  void Load(const std::string& module, ModuleLoadParams* params,
            const std::vector<std::string>& haks = {}, const std::string& custom_tlk = "") {
    std::vector<ResRef> hak_list;
    for (const std::string& hak : haks) hak_list.push_back(MakeResRef(hak));
    Manager().LoadModule(module, custom_tlk, tree_.home(), tree_.install(), hak_list, params);
  }

  // The text of a demanded resource, released again.
  std::string DemandText(const std::string& name, ResType type) {
    const std::string path = Manager().Demand(name, type).path;
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(path);
    Manager().Release(path);
    return std::string(bytes.begin(), bytes.end());
  }

  // The instance directory without its trailing separator.
  std::string InstanceDirectoryPath() {
    std::string directory = Manager().GetInstanceDirectory();
    directory.pop_back();
    return directory;
  }

  static std::string MakeDirectory(const std::string& path) {
    testfs::MakeDirectories(path);
    return path;
  }

  TempDir temp_;
  std::string tmp_;
  ScopedTmpDir scoped_tmp_;
  GameTree tree_;
  CaptureOutput log_;
  std::unique_ptr<ResourceManager> manager_;
};

}  // namespace restest

}  // namespace kestrane

#endif  // KESTRANE_TESTS_SUPPORT_RESMAN_MANAGER_FIXTURE_H_
