// What the -report file holds when the module's texts are not what JSON
// takes as they stand: template names, tags and labels in Windows-1252,
// and floats that JSON has no number for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;
using gfftest::Float;

class ReportOutputTest : public EndToEndTest {
 protected:
  ProcessResult RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KESTRANE_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult result = RunProcess(all, testsys::TemporaryDirectoryEnvironment(tmp_));
    EXPECT_EQ(testfs::ListNames(tmp_), std::vector<std::string>{});
    return result;
  }
};

// A hall whose lights and creatures name templates in Windows-1252, as a
// French module made with the game's toolset does; one template is there,
// the others exist nowhere. Its copied floats hold NaN and infinities.
TEST_F(ReportOutputTest, Windows1252NamesAndNonFiniteFloatsKeepTheirValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  gfftest::Struct lantern;
  lantern.fields = {ExoString("Tag", "LANTERNE_\xC9T\xC9"), Float("Scale", nan),
                    Float("Bright", -inf), ExoString("Name\xE9", "Lumi\xE8re")};
  const gfftest::Struct git = AreaGit({
      {"Placeable List",
       {Instance("lanterne",
                 {ExoString("Tag", "LANTERNE_\xC9T\xC9"), Float("Scale", 1.0f),
                  Float("Bright", 2.0f), ExoString("Name\xE9", "Bougie"), Float("XPosition", inf),
                  Float("YPosition", 1.0f), Float("ZPosition", 0.5f)})}},
      {"LightList",
       {Instance("fen\xEAtre jour", {ExoString("Tag", "LUM_1")}),
        Instance("lumi\xE8re - bougie -jaune", {ExoString("Tag", "LUM_2")})}},
      {"Creature List", {Instance("garde_\xE9vasion", {ExoString("Tag", "GARDE")})}},
  });
  std::vector<restest::File> files = AreaFiles("salle basse", "Salle Basse", "SALLE_BASSE", git);
  files.push_back(GffFile("lanterne.utp", lantern, "UTP "));
  restest::ModuleInfo info;
  info.name = "Ch\xE2teau";
  info.areas = {"salle basse"};
  AddModule(info, files);

  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "run");
    const std::string report = dir_.Join(dry_run ? "dry.json" : "run.json");
    std::vector<std::string> extra = {"-report", report};
    if (dry_run) extra.push_back("-dryrun");
    const ProcessResult result = RunTool(Arguments({"*"}, {"all"}, extra));
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(testfs::Exists(report)) << result.err;
    const std::vector<std::uint8_t> bytes = testfs::ReadFile(report);
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
    const nlohmann::json& instances = json["areas"][0]["instances"];
    std::vector<std::string> templates;
    for (const nlohmann::json& instance : instances) templates.push_back(instance["template"]);
    EXPECT_EQ(templates,
              (std::vector<std::string>{"lanterne", "fen\xC3\xAAtre jour",
                                        "lumi\xC3\xA8re - bougie -jaune", "garde_\xC3\xA9vasion"}));
    const nlohmann::json& lamp = instances[0];
    EXPECT_EQ(lamp["tag"], "LANTERNE_\xC3\x89T\xC3\x89");
    EXPECT_EQ(lamp["position"], nlohmann::json::parse(R"(["Infinity", 1.0, 0.5])"));
    nlohmann::json changes = nlohmann::json::object();
    for (const nlohmann::json& change : lamp["changes"]) {
      changes[change["label"].get<std::string>()] = {change["old"], change["new"]};
    }
    EXPECT_EQ(changes, nlohmann::json::parse(R"({"Scale": [1.0, "NaN"],
                                                 "Bright": [2.0, "-Infinity"],
                                                 "Name\u00e9": ["Bougie", "Lumi\u00e8re"]})"));
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
