// Labels kept per kind of object (-excludefield <kind>:<label>) and the
// named set of -keep builder, on the built tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/gff_description.h"
#include "support/common/run_process.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;
using gfftest::Word;

class KeepFieldsTest : public EndToEndTest {
 protected:
  // A door and a placeable, both with a LocName, a LinkedTo and HP, and a
  // creature with a FirstName; every template has new values for them all.
  void WriteModule() {
    restest::ModuleInfo info;
    info.name = "Keep";
    info.areas = {"Harbour Gate"};
    const auto fields = [](const std::string& value) {
      return std::vector<gfftest::Field>{
          ExoString("Tag", value), ExoString("LocName", value),   ExoString("LinkedTo", value),
          Word("HP", 1),           ExoString("FirstName", value), ExoString("VarTable", value)};
    };
    const auto root = [&](const std::string& value) {
      gfftest::Struct s;
      s.fields = fields(value);
      s.fields[3] = Word("HP", 40);
      return s;
    };
    std::vector<restest::File> files = {GffFile("door_oak.utd", root("NEW"), "UTD "),
                                        GffFile("chest01.utp", root("NEW"), "UTP "),
                                        GffFile("guard01.utc", root("NEW"), "UTC ")};
    for (restest::File& file :
         AreaFiles("Harbour Gate", "Harbour Gate", "GATE",
                   AreaGit({{"Door List", {Instance("door_oak", fields("OLD"))}},
                            {"Placeable List", {Instance("chest01", fields("OLD"))}},
                            {"Creature List", {Instance("guard01", fields("OLD"))}}})))
      files.push_back(file);
    testfs::RemoveTree(ModuleDirectory());
    AddModule(info, files);
  }

  // "label=value" of the kept labels' values after the run, for one list.
  std::string Values(const std::string& list) {
    const std::vector<std::string> described = DescribeList(ModuleFile("Harbour Gate.git"), list);
    return described.empty() ? std::string() : described[0];
  }

  ProcessResult RunTool(const std::vector<std::string>& extra) {
    std::vector<std::string> command = {KESTRANE_BINARY};
    for (const std::string& arg :
         Arguments({"door_oak", "chest01", "guard01"}, {"door", "placeable", "creature"}, extra))
      command.push_back(arg);
    return RunProcess(command, testsys::TemporaryDirectoryEnvironment(tmp_));
  }
};

// Whether the instance of |list| still has its own value of |label|.
bool Kept(const std::string& described, const std::string& label) {
  const std::string old_text = label + ":10=030000004f4c44";  // "OLD"
  return described.find(old_text) != std::string::npos;
}

TEST_F(KeepFieldsTest, LabelsAreKeptOnTheKindsNamed) {
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    // Kept labels, per list: door, placeable, creature.
    std::vector<std::string> door, placeable, creature;
  };
  const Case cases[] = {
      {"Plain", {"-excludefield", "LocName"}, {"LocName"}, {"LocName"}, {"LocName"}},
      {"DoorOnly", {"-excludefield", "door:LocName"}, {"LocName"}, {}, {}},
      {"KindInAnyCase",
       {"-excludefield", "Door:LocName", "-excludefield", "PLACEABLE:LinkedTo"},
       {"LocName"},
       {"LinkedTo"},
       {}},
      {"KindAndPlain",
       {"-excludefield", "door:LinkedTo", "-excludefield", "Tag"},
       {"LinkedTo", "Tag"},
       {"Tag"},
       {"Tag"}},
      {"KeepBuilder",
       {"-keep", "builder"},
       {"Tag", "LocName", "LinkedTo", "VarTable"},
       {"Tag", "LocName", "VarTable"},
       {"Tag", "FirstName", "VarTable"}},
      {"KeepBuilderExtended",
       {"-keep", "Builder", "-excludefield", "placeable:LinkedTo"},
       {"Tag", "LocName", "LinkedTo", "VarTable"},
       {"Tag", "LocName", "LinkedTo", "VarTable"},
       {"Tag", "FirstName", "VarTable"}},
  };
  const std::vector<std::string> every = {"Tag", "LocName", "LinkedTo", "FirstName", "VarTable"};
  for (const Case& c : cases) {
    WriteModule();
    const ProcessResult result = RunTool(c.extra);
    ASSERT_EQ(result.status, 0) << c.what << result.out << result.err;
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"Door List", &c.door}, {"Placeable List", &c.placeable}, {"Creature List", &c.creature}};
    for (const auto& [list, kept] : lists) {
      const std::string described = Values(list);
      for (const std::string& label : every) {
        const bool expected = std::find(kept->begin(), kept->end(), label) != kept->end();
        EXPECT_EQ(Kept(described, label), expected) << c.what << " " << list << " " << label;
      }
      // HP is kept by no case: it always comes from the template.
      EXPECT_NE(described.find("HP:2=2800"), std::string::npos) << c.what << described;
    }
  }
}

TEST_F(KeepFieldsTest, UnknownKindsAndSetsRejectTheCommandLine) {
  WriteModule();
  struct Case {
    std::vector<std::string> extra;
    std::string error;
  };
  const Case cases[] = {
      {{"-excludefield", "lamp:Tag"},
       "kestrane: -excludefield 'lamp:Tag': the part before the colon must be an object type.\n"},
      {{"-excludefield", "door:"},
       "kestrane: -excludefield 'door:': the part before the colon must be an object type.\n"},
      {{"-keep", "everything"}, "kestrane: -keep 'everything' names no set of labels.\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunTool(c.extra);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, c.error);
    EXPECT_NE(result.out.find("Usage: Kestrane"), std::string::npos);
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
