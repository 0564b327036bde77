// Demand and release of resources as files, the scoped holders, and the
// manager's own container operations over its index.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "containers/directory_container.h"
#include "containers/erf_container.h"
#include "resman/demanded_resource.h"
#include "resman/resource_manager.h"
#include "support/common/temp_dir.h"
#include "support/containers/erf_encoder.h"
#include "support/resman/game_tree.h"
#include "support/resman/manager_fixture.h"

namespace kestrane {

namespace fs = std::filesystem;

namespace restest {
namespace {

constexpr ResType kUtc = 2027;
constexpr std::uint32_t kSecondLoadFlags = kLoadFlagRequireModuleIfo | kLoadFlagSkipGranny;

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Forwards to a real container and records every read request; can also
// be told to report success without delivering anything.
class RecordingContainer : public ResourceContainer {
 public:
  explicit RecordingContainer(ResourceContainer* inner) : inner_(inner) {}

  FileHandle OpenEncapsulatedFile(const ResRef& name, ResType type) override {
    return inner_->OpenEncapsulatedFile(name, type);
  }
  FileHandle OpenEncapsulatedFileByIndex(FileIndex index) override {
    return inner_->OpenEncapsulatedFileByIndex(index);
  }
  bool CloseEncapsulatedFile(FileHandle handle) override {
    ++closes;
    if (throw_on_close) throw std::runtime_error("close failed");
    return inner_->CloseEncapsulatedFile(handle);
  }
  bool ReadEncapsulatedFile(FileHandle handle, std::uint32_t offset, std::uint32_t bytes_to_read,
                            std::uint32_t* bytes_read, void* buffer) override {
    requests.push_back({offset, bytes_to_read});
    if (deliver_nothing) {
      *bytes_read = 0;
      return true;
    }
    return inner_->ReadEncapsulatedFile(handle, offset, bytes_to_read, bytes_read, buffer);
  }
  std::uint32_t GetEncapsulatedFileSize(FileHandle handle) override {
    return inner_->GetEncapsulatedFileSize(handle);
  }
  ResType GetEncapsulatedFileType(FileHandle handle) override {
    return inner_->GetEncapsulatedFileType(handle);
  }
  bool GetEncapsulatedFileEntry(FileIndex index, ResRef* name, ResType* type) override {
    return inner_->GetEncapsulatedFileEntry(index, name, type);
  }
  std::uint64_t GetEncapsulatedFileCount() override { return inner_->GetEncapsulatedFileCount(); }

  struct Request {
    std::uint32_t offset;
    std::uint32_t count;
    bool operator==(const Request&) const = default;
  };
  std::vector<Request> requests;
  int closes = 0;
  bool deliver_nothing = false;
  bool throw_on_close = false;

 private:
  ResourceContainer* inner_;
};

class ResourceDemandTest : public ManagerFixture {
 protected:
  void SetUp() override {
    module_dir_ = tree_.AddModuleDirectory(Root::kHome, "mod",
                                           {ModuleIfoFile(), TextFile("Goblin.UTC", "goblin")});
    hak_ = tree_.AddHak(Root::kHome, "h1",
                        {TextFile("orc.utc", "orc bytes"),
                         {"empty.utc", {}},
                         {"big.utc", Pattern(10000)},
                         TextFile("area01.git", "git")});
  }
  void LoadWithHak() { Load("mod", kSecondLoadFlags, kModuleFormDirectoryFirst, {"h1"}); }
  // The bytes of the file demanded for |name|, which is released again.
  std::vector<std::uint8_t> DemandedBytes(const std::string& name) {
    const DemandedFile file = Manager().Demand(name, kUtc);
    std::vector<std::uint8_t> bytes = testfs::ReadFile(file.path);
    Manager().Release(file);
    return bytes;
  }
  // Runs |work| for threads 0 to |count| - 1 side by side; each notes what
  // went wrong in its own string. Returns those, in thread order.
  static std::vector<std::string> FailuresOnThreads(
      int count, const std::function<void(int thread, std::string* failure)>& work) {
    std::vector<std::string> failures(count);
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back([&, t] { work(t, &failures[t]); });
    for (std::thread& thread : threads) thread.join();
    return failures;
  }
  // Loads the module with |front| searched before everything else.
  void LoadWithFront(ResourceContainer* front) {
    ResourceContainer* front_list[] = {front};
    ModuleLoadParams params;
    params.flags = kSecondLoadFlags;
    params.front_containers = front_list;
    params.front_container_count = 1;
    Load("mod", &params);
  }

  std::vector<std::string> InstanceFiles() { return testfs::ListNames(InstanceDirectoryPath()); }

  std::string module_dir_;
  std::string hak_;
};

TEST_F(ResourceDemandTest, ArchivedResourceIsExtractedOnceAndCounted) {
  LoadWithHak();
  const std::string path = Manager().Demand("orc", kUtc).path;
  EXPECT_EQ(path, Manager().GetInstanceDirectory() + "orc.utc");
  EXPECT_EQ(testfs::ReadFile(path),
            std::vector<std::uint8_t>({'o', 'r', 'c', ' ', 'b', 'y', 't', 'e', 's'}));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Manager().Demand("orc", kUtc).path, path);

  Manager().Release(path);
  EXPECT_TRUE(testfs::Exists(path));
  Manager().Release(path);
  EXPECT_FALSE(testfs::Exists(path));
  EXPECT_TRUE(log_.lines.empty());

  EXPECT_THROW(
      {
        try {
          Manager().Release(path);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Attempted to release unknown resource!");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(log_.lines,
            std::vector<std::string>{
                "ERROR: ResourceManager::Release: Attempted to release resource '" + path +
                "' after it was already released (or it was never demanded in the first "
                "place).\nCheck also that a resource extension mapping exists in ExtToResType "
                "for this resource type.\n"});
}

// A demand tells its key, its file and whether that file is a copy; the
// holders pass that on, and both forms of Release count the same demands.
TEST_F(ResourceDemandTest, DemandTellsKeyPathAndWhetherExtracted) {
  LoadWithHak();
  struct Case {
    std::string name;
    std::string key;
    std::string path;
    bool extracted;
  };
  const std::vector<Case> cases = {
      {"orc", "2027Torc", Manager().GetInstanceDirectory() + "orc.utc", true},
      {"goblin", "2027Tgoblin", module_dir_ + "//Goblin.UTC", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const DemandedFile first = Manager().Demand(test.name, kUtc);
    EXPECT_EQ(first.key, test.key);
    EXPECT_EQ(first.path, test.path);
    EXPECT_EQ(first.extracted, test.extracted);
    const DemandedFile second = Manager().Demand(MakeResRef(test.name.c_str()), kUtc);
    EXPECT_EQ(second.key, first.key);
    EXPECT_EQ(second.path, first.path);
    EXPECT_EQ(second.extracted, first.extracted);
    {
      DemandedResource holder(&Manager(), test.name, kUtc);
      EXPECT_EQ(holder.GetPath(), test.path);
      EXPECT_EQ(holder.IsExtracted(), test.extracted);
    }
    Manager().Release(first.path);
    EXPECT_TRUE(testfs::Exists(test.path));
    Manager().Release(second);
    EXPECT_EQ(testfs::Exists(test.path), !test.extracted);
    EXPECT_THROW(Manager().Release(first), std::runtime_error);
  }
  EXPECT_EQ(log_.lines.size(), 2u);  // the two releases too many
  EXPECT_TRUE(InstanceFiles().empty());
}

// An archive entry of a type without an extension is extracted as
// "name.???", a path whose extension names no type: releasing by that path
// cannot find the demand again, releasing what the demand handed back can.
TEST_F(ResourceDemandTest, HolderReleasesATypeWithoutExtensionByItsKey) {
  constexpr ResType kUnnamedType = 9999;
  const std::string odd = "odd bytes";
  tree_.WriteFile(Root::kHome, "HAK/odd.hak",
                  erftest::Encode({{"odd", kUnnamedType, {odd.begin(), odd.end()}}}));
  Load("mod", kSecondLoadFlags, kModuleFormDirectoryFirst, {"odd"});
  std::string path;
  {
    DemandedResource holder(&Manager(), "odd", kUnnamedType);
    path = holder.GetPath();
    EXPECT_EQ(path, Manager().GetInstanceDirectory() + "odd.???");
    EXPECT_TRUE(holder.IsExtracted());
    const DemandedFile again = Manager().Demand("odd", kUnnamedType);
    EXPECT_THROW(Manager().Release(again.path), std::runtime_error);
    Manager().Release(again);
    EXPECT_EQ(testfs::ReadFile(path), std::vector<std::uint8_t>(odd.begin(), odd.end()));
  }
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].rfind(
                "ERROR: ResourceManager::Release: Attempted to release resource '" + path + "'", 0),
            0u);
  EXPECT_FALSE(testfs::Exists(path));
}

TEST_F(ResourceDemandTest, DirectoryResourceIsHandedOutInPlaceAndNeverDeleted) {
  LoadWithHak();
  const std::string path = Manager().Demand("goblin", kUtc).path;
  EXPECT_EQ(path, module_dir_ + "//Goblin.UTC");
  EXPECT_EQ(Manager().Demand("goblin", kUtc).path, path);
  Manager().Release(path);
  Manager().Release(path);
  EXPECT_TRUE(testfs::Exists(path));
  EXPECT_TRUE(InstanceFiles().empty());
  EXPECT_THROW(Manager().Release(path), std::runtime_error);
}

// A directory file with a name over 32 characters is indexed under its
// first 32; releasing its own path must find that demand again.
TEST_F(ResourceDemandTest, DirectoryFileWithALongNameIsReleasedUnderItsCutName) {
  const std::string long_name = "a_template_with_a_name_of_forty_chars";
  ASSERT_GT(long_name.size(), 32u);
  testfs::WriteFile(module_dir_ + "/" + long_name + ".utc", "long");
  LoadWithHak();
  const std::string path = Manager().Demand(long_name.substr(0, 32), kUtc).path;
  EXPECT_EQ(path, module_dir_ + "//" + long_name + ".utc");
  Manager().Release(path);
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
  EXPECT_THROW(Manager().Release(path), std::runtime_error);
  EXPECT_TRUE(testfs::Exists(path));
}

TEST_F(ResourceDemandTest, EmptyAndLargeResourcesAreCopiedExactly) {
  LoadWithHak();
  const std::string empty = Manager().Demand("empty", kUtc).path;
  EXPECT_TRUE(testfs::Exists(empty));
  EXPECT_TRUE(testfs::ReadFile(empty).empty());
  const std::string big = Manager().Demand("big", kUtc).path;
  EXPECT_EQ(testfs::ReadFile(big), Pattern(10000));
  Manager().Release(empty);
  Manager().Release(big);
  EXPECT_TRUE(InstanceFiles().empty());
}

// An archived resource is copied out in chunks of a megabyte: a small one
// in one read.
TEST_F(ResourceDemandTest, ExtractionReadsASmallResourceInOneRequest) {
  ErfContainer hak(hak_, ErfNameWidth::kLong32);
  RecordingContainer recorder(&hak);
  LoadWithFront(&recorder);

  const std::string path = Manager().Demand("big", kUtc).path;
  EXPECT_EQ(recorder.requests,
            (std::vector<RecordingContainer::Request>{{0, 10000}}));
  EXPECT_EQ(recorder.closes, 1);
  EXPECT_EQ(testfs::ReadFile(path), Pattern(10000));
  Manager().Release(path);
}

// A read that fails, or that reports success without delivering a byte
// while bytes remain, fails the demand and leaves nothing behind.
TEST_F(ResourceDemandTest, FailedReadLeavesNoFileAndNoEntry) {
  const std::string warning =
      "WARNING: Exception 'ReadEncapsulatedFile failed' loading resource 'big' (type 07EB).\n";
  {
    SCOPED_TRACE("the archive shrank under the mount");
    LoadWithHak();
    fs::resize_file(hak_, fs::file_size(hak_) - 5000);
    for (int attempt = 0; attempt < 2; ++attempt) {
      log_.lines.clear();
      try {
        Manager().Demand("big", kUtc);
        ADD_FAILURE() << "demand succeeded";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ReadEncapsulatedFile failed");
      }
      EXPECT_EQ(log_.lines, std::vector<std::string>{warning});
      EXPECT_TRUE(InstanceFiles().empty());
    }
    // No entry was recorded: there is nothing to release.
    EXPECT_THROW(Manager().Release(Manager().GetInstanceDirectory() + "big.utc"),
                 std::runtime_error);
  }
  {
    SCOPED_TRACE("a read that delivers nothing");
    SetUp();  // the archive whole again
    ErfContainer hak(hak_, ErfNameWidth::kLong32);
    RecordingContainer recorder(&hak);
    recorder.deliver_nothing = true;
    LoadWithFront(&recorder);
    log_.lines.clear();
    EXPECT_THROW(Manager().Demand("big", kUtc), std::runtime_error);
    EXPECT_EQ(log_.lines, std::vector<std::string>{warning});
    EXPECT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.closes, 1);
    EXPECT_TRUE(InstanceFiles().empty());
  }
}

// A link planted in the instance directory is not written through.
TEST_F(ResourceDemandTest, ExtractionDoesNotFollowAPlantedLink) {
  LoadWithHak();
  const std::string victim = temp_.Join("victim.txt");
  testfs::WriteFile(victim, "precious");
  const std::string planted = Manager().GetInstanceDirectory() + "orc.utc";
  fs::create_symlink(victim, planted);

  EXPECT_THROW(Manager().Demand("orc", kUtc), std::runtime_error);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"WARNING: Exception 'CreateFile( " + planted +
                                                 " ) failed' loading resource 'orc' (type "
                                                 "07EB).\n"});
  EXPECT_EQ(testfs::ReadFile(victim),
            std::vector<std::uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

TEST_F(ResourceDemandTest, RejectedDemandsWriteNoWarning) {
  LoadWithHak();
  struct Case {
    std::string name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "Attempted to demand load the null resource."},
      {"a/b", "Resource name has path characters (illegal)."},
      {"..", "Resource name has path characters (illegal)."},
      {"CON", "Resource name is a DOS device (illegal)."},
      {"ORC", "Failed to locate RESREF 'ORC'"},
      {"nothere", "Failed to locate RESREF 'nothere'"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    try {
      Manager().Demand(test.name, kUtc);
      ADD_FAILURE() << "demand succeeded";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), test.message);
    }
  }
  EXPECT_TRUE(log_.lines.empty());
  // The same upper-case name as a ResRef is lower-cased and found.
  const std::string path = Manager().Demand(MakeResRef("ORC"), kUtc).path;
  EXPECT_EQ(path, Manager().GetInstanceDirectory() + "orc.utc");
  Manager().Release(path);
}

TEST_F(ResourceDemandTest, ReleaseOfAPathWithoutExtensionIsIllegal) {
  LoadWithHak();
  try {
    Manager().Release("/some/where/orc");
    ADD_FAILURE() << "release succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Illegal resource path '/some/where/orc'.");
  }
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(ResourceDemandTest, HoldersReleaseAndSwallowAFailedRelease) {
  LoadWithHak();
  std::string path;
  {
    DemandedResource orc(&Manager(), "orc", kUtc);
    DemandedResRef again(&Manager(), MakeResRef("Orc"), kUtc);
    path = orc.GetPath();
    EXPECT_EQ(again.GetPath(), path);
    EXPECT_TRUE(testfs::Exists(path));
  }
  EXPECT_FALSE(testfs::Exists(path));
  EXPECT_THROW(DemandedResource(&Manager(), "nothere", kUtc), std::runtime_error);

  // A reload unloads what the holder demanded; its release then fails,
  // which the holder logs through the manager and does not rethrow.
  {
    DemandedResource orc(&Manager(), "orc", kUtc);
    LoadWithHak();
    log_.lines.clear();
  }
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].rfind(
                "ERROR: ResourceManager::Release: Attempted to release resource '" + path + "'", 0),
            0u);
}

TEST_F(ResourceDemandTest, ReloadUnloadsEarlierDemandsWithWarnings) {
  LoadWithHak();
  const std::string orc = Manager().Demand("orc", kUtc).path;
  Manager().Demand("orc", kUtc);
  const std::string goblin = Manager().Demand("goblin", kUtc).path;
  const FileHandle handle = Manager().OpenEncapsulatedFile(MakeResRef("big"), kUtc);
  ASSERT_EQ(handle, 1u);

  LoadWithHak();
  // Handles first, then demands in key order (2027Tgoblin before 2027Torc).
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "WARNING: Closing leaked ResourceManager handle 00000001\n",
                            "WARNING: Unloading leaked resource '" + goblin + "' (1 refs)...\n",
                            "WARNING: Unloading leaked resource '" + orc + "' (2 refs)...\n"}));
  EXPECT_FALSE(testfs::Exists(orc));
  EXPECT_TRUE(testfs::Exists(goblin));
  EXPECT_THROW(Manager().Release(orc), std::runtime_error);
  EXPECT_EQ(Manager().GetEncapsulatedFileSize(handle), 0u);
}

TEST_F(ResourceDemandTest, DestructionWarnsAboutLeaksAndRemovesEverything) {
  LoadWithHak();
  const std::string orc = Manager().Demand("orc", kUtc).path;
  const std::string big = Manager().Demand("big", kUtc).path;
  const std::string directory = InstanceDirectoryPath();
  DestroyManager();
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "WARNING: Unloading leaked resource '" + big + "' (1 refs)...\n",
                            "WARNING: Unloading leaked resource '" + orc + "' (1 refs)...\n"}));
  EXPECT_FALSE(testfs::Exists(directory));
  EXPECT_TRUE(testfs::ListNames(tmp_).empty());
}

TEST_F(ResourceDemandTest, ManagerIsAContainerOverItsIndex) {
  LoadWithHak();
  // module.ifo and goblin from the module, four from the hak.
  ASSERT_EQ(Manager().GetEncapsulatedFileCount(), 6u);
  std::vector<std::string> keys;
  for (FileIndex index = 0; index < 6; ++index) {
    ResRef name{};
    ResType type = 0;
    ASSERT_TRUE(Manager().GetEncapsulatedFileEntry(index, &name, &type));
    keys.push_back(std::to_string(type) + "T" + ResRefToString(name));
  }
  // Search order: the hak (tier 1) before the module directory (tier 3);
  // within a container the highest index first.
  EXPECT_EQ(keys, (std::vector<std::string>{"2023Tarea01", "2027Tbig", "2027Tempty", "2027Torc",
                                            "2014Tmodule", "2027Tgoblin"}));
  ResRef name{};
  ResType type = 0;
  EXPECT_FALSE(Manager().GetEncapsulatedFileEntry(6, &name, &type));
  EXPECT_EQ(Manager().OpenEncapsulatedFileByIndex(6), 0u);
  EXPECT_EQ(Manager().OpenEncapsulatedFile(MakeResRef("nothere"), kUtc), 0u);

  const FileHandle first = Manager().OpenEncapsulatedFile(MakeResRef("ORC"), kUtc);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(Manager().GetEncapsulatedFileSize(first), 9u);
  EXPECT_EQ(Manager().GetEncapsulatedFileType(first), kUtc);
  char buffer[16] = {};
  std::uint32_t read = 0;
  ASSERT_TRUE(Manager().ReadEncapsulatedFile(first, 4, 16, &read, buffer));
  EXPECT_EQ(std::string(buffer, read), "bytes");
  EXPECT_TRUE(Manager().CloseEncapsulatedFile(first));
  EXPECT_FALSE(Manager().CloseEncapsulatedFile(first));

  const FileHandle second = Manager().OpenEncapsulatedFileByIndex(0);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(Manager().GetEncapsulatedFileType(second), 2023u);
  EXPECT_TRUE(Manager().CloseEncapsulatedFile(second));

  for (FileHandle unknown : {FileHandle{0}, first, FileHandle{99}}) {
    EXPECT_FALSE(Manager().ReadEncapsulatedFile(unknown, 0, 16, &read, buffer));
    EXPECT_EQ(Manager().GetEncapsulatedFileSize(unknown), 0u);
    EXPECT_EQ(Manager().GetEncapsulatedFileType(unknown), kInvalidResType);
  }
  EXPECT_TRUE(log_.lines.empty());
}

// A manager handle is forgotten only after its container has closed the
// file; one whose close fails stays recorded and is closed by Unload.
TEST_F(ResourceDemandTest, HandleWhoseCloseFailsStaysRecordedForUnload) {
  const std::string front_dir = temp_.Join("front");
  testfs::MakeDirectories(front_dir);
  testfs::WriteFile(front_dir + "/x.utc", std::string("front"));
  DirectoryContainer directory(front_dir);
  RecordingContainer front(&directory);
  LoadWithFront(&front);

  const FileHandle handle = Manager().OpenEncapsulatedFile(MakeResRef("x"), kUtc);
  ASSERT_EQ(handle, 1u);
  front.throw_on_close = true;
  EXPECT_THROW(Manager().CloseEncapsulatedFile(handle), std::runtime_error);
  front.throw_on_close = false;
  EXPECT_EQ(Manager().GetEncapsulatedFileType(handle), kUtc);

  DestroyManager();
  EXPECT_EQ(log_.lines,
            std::vector<std::string>{"WARNING: Closing leaked ResourceManager handle 00000001\n"});
  EXPECT_EQ(front.closes, 2);
}

TEST_F(ResourceDemandTest, NothingIsFoundBeforeALoad) {
  try {
    Manager().Demand("orc", kUtc);
    ADD_FAILURE() << "demand succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to locate RESREF 'orc'");
  }
  EXPECT_EQ(Manager().GetEncapsulatedFileCount(), 0u);
}

}  // namespace
}  // namespace restest

namespace restest {
namespace {

// Areas are refreshed on several threads: demands and releases of the same
// archived resources and of files in place, from many threads at once, hand
// out whole files and leave nothing demanded and no copy behind.
TEST_F(ResourceDemandTest, DemandsFromManyThreadsShareCopiesAndLeaveNothingBehind) {
  LoadWithHak();
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  const std::vector<std::string> failures =
      FailuresOnThreads(kThreads, [this](int t, std::string* failure) {
        const char* names[] = {"orc", "big", "goblin", "empty"};
        for (int round = 0; round < kRounds; ++round) {
          const char* name = names[(round + t) % 4];
          try {
            const std::size_t expected = std::string(name) == "orc"      ? 9
                                         : std::string(name) == "big"    ? 10000
                                         : std::string(name) == "goblin" ? 6
                                                                         : 0;
            if (DemandedBytes(name).size() != expected)
              *failure = std::string("short copy of ") + name;
          } catch (const std::exception& error) {
            *failure = error.what();
          }
        }
      });
  EXPECT_EQ(failures, std::vector<std::string>(kThreads));
  EXPECT_EQ(InstanceFiles(), std::vector<std::string>{});
  EXPECT_TRUE(log_.lines.empty());
  DestroyManager();
  EXPECT_TRUE(log_.lines.empty()) << "something was left demanded";
}

}  // namespace
}  // namespace restest

namespace restest {
namespace {

// Reading a resource where it lies hands over what a demand's file would
// hold, makes no file and logs nothing; whatever a demand would not hand out
// as a complete file answers false.
TEST_F(ResourceDemandTest, ReadingWhereItLiesGivesTheDemandsBytesOrNothing) {
  LoadWithHak();
  struct Case {
    const char* name;
    bool read;
  };
  const Case cases[] = {{"orc", true},    {"big", true},    {"GOBLIN", true},
                        {"empty", false}, {"ghost", false}, {"a/b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(Manager().ReadResource(MakeResRef(c.name), kUtc, &bytes), c.read);
    if (!c.read) {
      EXPECT_TRUE(bytes.empty());
      continue;
    }
    // Read again with its source: the same bytes, and where a demand would take them from.
    std::vector<std::uint8_t> again;
    std::string source;
    EXPECT_TRUE(Manager().ReadResource(MakeResRef(c.name), kUtc, &again, &source));
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(source, Manager().SourceOf(MakeResRef(c.name), kUtc));
    EXPECT_FALSE(source.empty());
    const DemandedFile file = Manager().Demand(MakeResRef(c.name), kUtc);
    EXPECT_EQ(bytes, testfs::ReadFile(file.path));
    Manager().Release(file);
  }
  EXPECT_EQ(InstanceFiles(), std::vector<std::string>{});
  EXPECT_TRUE(log_.lines.empty());
}

// A data zip whose template inflates a thousand times its stored size is
// refused before anything is inflated: the template cannot be read, and its
// demand fails as any member that does not open, with the usual warning.
// The other templates of the archive are served as before.
TEST_F(ResourceDemandTest, TemplateInflatingFarBeyondItsStoredSizeIsRefused) {
  tree_.AddDataZip(
      Root::kInstall, "bomb.zip",
      {{"chest01.utp", std::vector<std::uint8_t>(24u << 20, 0)}, {"chest02.utp", Pattern(5000)}});
  ModuleLoadParams params;
  params.flags = kSecondLoadFlags;
  params.form = kModuleFormDirectoryFirst;
  Load("mod", &params);

  constexpr ResType kUtp = 2044;
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(Manager().ReadResource(MakeResRef("chest01"), kUtp, &bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_THROW(
      {
        try {
          Manager().Demand("chest01", kUtp);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Failed to open RESREF 'chest01'");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"WARNING: Exception 'Failed to open RESREF "
                                                 "'chest01'' loading resource 'chest01' (type "
                                                 "07FC).\n"});
  ASSERT_TRUE(Manager().ReadResource(MakeResRef("chest02"), kUtp, &bytes));
  EXPECT_EQ(bytes, Pattern(5000));
}

}  // namespace
}  // namespace restest

namespace restest {
namespace {

// Templates are read straight from every kind of archive by many workers at
// once: a hak, a data zip and a KEY with its BIF. Reads of the same and of
// different resources side by side give exactly what one reader after the
// other gets, whether the archive's reads may overlap or must take turns.
TEST_F(ResourceDemandTest, ReadsFromManyThreadsGiveWhatOneReaderGets) {
  constexpr std::size_t kPerArchive = 48;
  std::vector<File> hak_files, zip_files, key_files;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kPerArchive; ++i) {
    // Sizes from one byte to many extraction chunks; every byte tells its resource.
    const std::size_t size = i == 0 ? 150000 : 1 + (977 * i) % 21000;
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(k * 13 + i * 31);
    for (auto [files, prefix] : {std::pair{&hak_files, "hak_"}, std::pair{&zip_files, "zip_"},
                                 std::pair{&key_files, "key_"}}) {
      const std::string name = prefix + std::to_string(i);
      files->push_back({name + ".utc", bytes});
      names.push_back(name);
      bytes[0] ^= 0x5A;  // another archive, other bytes
    }
  }
  tree_.AddHak(Root::kHome, "many", hak_files);
  tree_.AddDataZip(Root::kInstall, "many.zip", zip_files);
  tree_.AddKeyArchive("many", "many", key_files);
  const std::vector<std::string> keys = {"many"};
  ModuleLoadParams params;
  params.flags = kSecondLoadFlags;
  params.form = kModuleFormDirectoryFirst;
  params.key_list = &keys;
  Load("mod", &params, {"many"});

  std::vector<std::vector<std::uint8_t>> expected(names.size());
  for (std::size_t n = 0; n < names.size(); ++n) {
    ASSERT_TRUE(Manager().ReadResource(MakeResRef(names[n].c_str()), kUtc, &expected[n]))
        << names[n];
  }
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  const std::vector<std::string> failures =
      FailuresOnThreads(kThreads, [&](int t, std::string* failure) {
        std::vector<std::uint8_t> bytes;
        for (int round = 0; round < kRounds; ++round) {
          for (std::size_t step = 0; step < names.size(); ++step) {
            // Each thread in its own order, so that reads of one archive and
            // of one resource meet.
            const std::size_t n =
                (step * static_cast<std::size_t>(2 * t + 1) + static_cast<std::size_t>(round)) %
                names.size();
            std::string source;
            if (!Manager().ReadResource(MakeResRef(names[n].c_str()), kUtc, &bytes, &source) ||
                bytes != expected[n] || source.empty()) {
              *failure = names[n];
            }
            // Extractions of archived copies take the same way.
            if ((step + static_cast<std::size_t>(t)) % 8 == 0) {
              try {
                if (DemandedBytes(names[n]) != expected[n]) *failure = "copy of " + names[n];
              } catch (const std::exception& error) {
                *failure = error.what();
              }
            }
          }
        }
      });
  EXPECT_EQ(failures, std::vector<std::string>(kThreads));
  EXPECT_EQ(InstanceFiles(), std::vector<std::string>{});
  EXPECT_TRUE(log_.lines.empty()) << log_.All();
}

}  // namespace
}  // namespace restest

}  // namespace kestrane
