// The review page (-report <file>.html) as a builder sees it: written by
// the built tool, opened in headless Chromium, and checked in the DOM that
// the page's script made.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/generated_module.h"
#include "support/app/headless_browser.h"
#include "support/app/sample_game.h"
#include "support/common/temp_dir.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::Byte;
using gfftest::ExoString;
using gfftest::Float;
using gfftest::Int;
using gfftest::ListField;
using gfftest::LocString;
using gfftest::StructField;
using gfftest::Word;

std::size_t CountOf(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// The number the page shows in the element with |id|, or -1.
long ShownNumber(const std::string& dom, const std::string& id) {
  std::smatch match;
  if (!std::regex_search(dom, match, std::regex("id=\"" + id + "\">([0-9]+)<"))) return -1;
  return std::stol(match[1]);
}

// Instance blocks the page made, and those of them the filter left visible.
struct InstanceBlocks {
  std::size_t made = 0;
  std::size_t visible = 0;
};
InstanceBlocks Instances(const std::string& dom) {
  InstanceBlocks blocks;
  const std::regex block("<div class=\"instance[ \"][^>]*>");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), block); it != std::sregex_iterator();
       ++it) {
    ++blocks.made;
    if (it->str().find(" hidden") == std::string::npos) ++blocks.visible;
  }
  return blocks;
}

// A field's row: its label, type, and old and new value as the page shows
// them.
bool HasChangeRow(const std::string& dom, const std::string& label, const std::string& type,
                  const std::string& old_value, const std::string& new_value) {
  const std::string row = "<td class=\"label\"[^>]*>" + label + "</td><td class=\"type\">" + type +
                          "</td><td class=\"old\"><span[^>]*>" + old_value +
                          "</span></td><td class=\"new\"><span[^>]*>" + new_value + "</span></td>";
  return std::regex_search(dom, std::regex(row));
}

// Every check opens the page in Chromium; where there is none the checks
// cannot be made (tools/setup.sh installs Debian's chromium).
class ReviewPageTest : public EndToEndTest {
 protected:
  void SetUp() override {
    chromium_ = FindChromium();
    if (chromium_.empty()) {
      GTEST_SKIP() << "No Chromium on PATH (chromium or chromium-browser): the review page "
                      "cannot be opened in a browser here. tools/setup.sh installs it.";
    }
  }

  HeadlessBrowser Browser() { return HeadlessBrowser(chromium_, dir_.Join("browser")); }

  // Checks that the page rendered without an error of its script.
  std::string Open(const std::string& page, const std::string& fragment = std::string()) {
    HeadlessBrowser browser = Browser();
    const std::string dom = browser.DumpDom(page, fragment);
    EXPECT_NE(dom.find("data-ready="), std::string::npos) << dom.substr(0, 4000);
    EXPECT_EQ(dom.find("data-error="), std::string::npos) << dom.substr(0, 4000);
    return dom;
  }

  std::string chromium_;
};

TEST_F(ReviewPageTest, ShowsTheSampleGameRunAndFiltersIt) {
  const std::string game = dir_.Join("game");
  WriteSampleGame(game);
  std::vector<std::string> args = SampleGameArguments(game);
  const std::string page = dir_.Join("out/review page.html");
  const std::string json = dir_.Join("out/review.json");
  args.insert(args.end(), {"-dryrun", "-report", page, "-report", json});
  testfs::MakeDirectories(dir_.Join("out"));
  const ProgramResult run = Run(args);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const nlohmann::json report = nlohmann::json::parse(testfs::ReadFile(json));
  std::size_t instances = 0;
  for (const auto& area : report["areas"]) instances += area["instances"].size();
  ASSERT_GT(instances, 2u);

  // Everything at once: a small page reads when printed or searched.
  const std::string dom = Open(page);
  EXPECT_NE(dom.find("data-ready=\"all\""), std::string::npos);
  EXPECT_EQ(CountOf(dom, "<details class=\"area\""), report["areas"].size());
  EXPECT_EQ(ShownNumber(dom, "shown-areas"), static_cast<long>(report["areas"].size()));
  EXPECT_EQ(ShownNumber(dom, "shown-instances"), static_cast<long>(instances));
  EXPECT_EQ(Instances(dom).made, instances);
  EXPECT_EQ(Instances(dom).visible, instances);
  EXPECT_NE(dom.find("Review of module sample (Sample Module)"), std::string::npos);
  EXPECT_NE(dom.find("dry run: no file was written"), std::string::npos);
  // The door's hit points, old and new side by side; the missing template
  // in the summary with its instance count.
  EXPECT_TRUE(HasChangeRow(dom, "HP", "WORD", "15", "40")) << dom;
  EXPECT_NE(dom.find("ghost01: 1 instance"), std::string::npos);
  // The localized name per language.
  EXPECT_TRUE(HasChangeRow(dom, "LocName \\[English\\]", "CExoLocString", "Door", "Oak Door"));

  // Filters, as a link to the page carries them.
  struct Case {
    std::string fragment;
    std::size_t visible;
  };
  std::size_t changed = 0, doors = 0, goblins = 0;
  for (const auto& area : report["areas"]) {
    for (const auto& instance : area["instances"]) {
      if (!instance["changes"].empty()) ++changed;
      if (instance["kind"] == "door") ++doors;
      if (instance["template"].get<std::string>().rfind("gob", 0) == 0) ++goblins;
    }
  }
  ASSERT_LT(changed, instances) << "the sample has an instance that does not change";
  const Case cases[] = {{"#changed=1", changed},
                        {"#kind=door", doors},
                        {"#template=gob*", goblins},
                        {"#template=GOBLIN", goblins},
                        {"#label=HP", 1},
                        {"#outcome=skipped", instances - changed},
                        {"#kind=door&template=goblin", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    const std::string filtered = Open(page, c.fragment);
    EXPECT_EQ(ShownNumber(filtered, "shown-instances"), static_cast<long>(c.visible));
    EXPECT_EQ(Instances(filtered).visible, c.visible);
    EXPECT_EQ(Instances(filtered).made, instances);
  }
  // Only the areas with a matching instance stay in view.
  const std::string doors_only = Open(page, "#kind=door");
  EXPECT_EQ(ShownNumber(doors_only, "shown-areas"), 1);
  EXPECT_EQ(CountOf(doors_only, "<details class=\"area\" id=\"area-0\" data-area=\"gate\" open"),
            1u);

  // A picture of the page, as the README shows it.
  const std::string png = dir_.Join("out/review.png");
  Browser().Screenshot(page, "", png, 1280, 900);
  const std::vector<std::uint8_t> picture = testfs::ReadFile(png);
  ASSERT_GT(picture.size(), 1000u);
  EXPECT_EQ(std::string(picture.begin() + 1, picture.begin() + 4), "PNG");
}

// Texts as the game stores them: Windows-1252 names, and tags that would
// be markup or script if they were not shown as text.
TEST_F(ReviewPageTest, ShowsTextsAsStoredAndRunsNoneOfThem) {
  const std::string hostile =
      "</script><script>document.documentElement.setAttribute('data-pwned','1')</script>"
      "<img src=x onerror=\"document.documentElement.setAttribute('data-pwned','2')\">"
      "<!--\xE2\x80\xA8&amp;";
  // "Forêt de l’Ombre", "fenêtre jour", "Lumière bleue", "Lanterne
  // éteinte" in Windows-1252.
  const std::string forest = "For\xEAt de l\x92Ombre";
  const std::string window_template = "fen\xEAtre jour";
  gfftest::Struct lamp;
  lamp.fields = {ExoString("Tag", "LAMPE"),
                 LocString("LocName", 0xFFFFFFFF, {{0, "Lantern"}, {2, "Lumi\xE8re bleue"}}),
                 StructField("Light",
                             [] {
                               gfftest::Struct light;
                               light.type = 7;
                               light.fields = {Float("Range", 8), Byte("Color", 3)};
                               return light;
                             }()),
                 ListField("VarTable", [] {
                   std::vector<gfftest::Struct> vars(2);
                   vars[0].fields = {ExoString("Name", "lit"), Int("Value", 1)};
                   vars[1].fields = {ExoString("Name", "fuel"), Int("Value", 50)};
                   return vars;
                 }())};
  gfftest::Struct old_light;
  old_light.type = 7;
  old_light.fields = {Float("Range", 4), Byte("Color", 3)};
  std::vector<gfftest::Struct> old_vars(1);
  old_vars[0].fields = {ExoString("Name", "lit"), Int("Value", 0)};
  const gfftest::Struct git = AreaGit(
      {{"Placeable List",
        {Instance("lampe01",
                  {ExoString("Tag", hostile),
                   LocString("LocName", 0xFFFFFFFF, {{0, "Lantern"}, {2, "Lanterne \xE9teinte"}}),
                   StructField("Light", old_light), ListField("VarTable", old_vars), Float("X", 1),
                   Float("Y", 2), Float("Z", 0)}),
         Instance(window_template, {ExoString("Tag", "FEN\xCATRE"), Float("X", 3), Float("Y", 4),
                                    Float("Z", 0)})}}});
  restest::ModuleInfo info;
  info.name = "Le Ch\xE2teau";
  info.areas = {"foret"};
  AddModule(info, AreaFiles("foret", forest, "FORET", git));
  tree_.AddOverrideFiles(restest::Root::kHome, {GffFile("lampe01.utp", lamp, "UTP ")});

  const std::string page = dir_.Join("page.html");
  const std::string json = dir_.Join("page.json");
  const ProgramResult run =
      Run(Arguments({"*"}, {"placeable"}, {"-dryrun", "-report", json, "-report", page}));
  ASSERT_EQ(run.exit_status, 0) << run.output;

  const std::string dom = Open(page);
  EXPECT_EQ(dom.find("data-pwned=\""), std::string::npos) << "a text of the run ran as script";
  // The page's own two script elements, no other: the tag is text.
  EXPECT_EQ(CountOf(dom, "<script"), 2u);
  EXPECT_EQ(CountOf(dom, "<img"), 0u);
  EXPECT_NE(dom.find("<span class=\"tag\">&lt;/script&gt;&lt;script&gt;document.documentElement"),
            std::string::npos);
  EXPECT_NE(dom.find("&lt;!--\xE2\x80\xA8&amp;amp;</span>"), std::string::npos);
  // Windows-1252 bytes as the letters they are.
  EXPECT_NE(dom.find("For\xC3\xAAt de l\xE2\x80\x99Ombre"), std::string::npos);
  EXPECT_NE(dom.find("Le Ch\xC3\xA2teau"), std::string::npos);
  EXPECT_NE(dom.find("<span class=\"template\">fen\xC3\xAAtre jour</span>"), std::string::npos);
  EXPECT_NE(dom.find("fen\xC3\xAAtre jour: 1 instance"), std::string::npos);
  EXPECT_TRUE(HasChangeRow(dom, "LocName \\[French\\]", "CExoLocString", "Lanterne \xC3\xA9teinte",
                           "Lumi\xC3\xA8re bleue"));
  // A struct and a list by their changed entries.
  EXPECT_TRUE(HasChangeRow(dom, "Light.Range", "FLOAT", "4", "8"));
  EXPECT_TRUE(HasChangeRow(dom, "VarTable\\[0\\].Value", "INT", "0", "1"));
  EXPECT_TRUE(
      HasChangeRow(dom, "VarTable\\[1\\]", "element", "\\(none\\)", "struct of type 0, 2 fields"));

  // The JSON report holds the same entries, beside the members it had.
  const nlohmann::json report = nlohmann::json::parse(testfs::ReadFile(json));
  const nlohmann::json& changes = report["areas"][0]["instances"][0]["changes"];
  bool light_seen = false, vars_seen = false;
  for (const auto& change : changes) {
    if (change["label"] == "Light") {
      light_seen = true;
      EXPECT_EQ(change["changed_entries"], 1);
      ASSERT_EQ(change["entries"].size(), 1u);
      EXPECT_EQ(change["entries"][0]["label"], "Range");
      EXPECT_EQ(change["entries"][0]["old"], 4.0);
      EXPECT_EQ(change["entries"][0]["new"], 8.0);
    }
    if (change["label"] == "VarTable") {
      vars_seen = true;
      EXPECT_EQ(change["changed_entries"], 2);
      ASSERT_EQ(change["entries"].size(), 2u);
      EXPECT_EQ(change["entries"][0]["index"], 0);
      EXPECT_EQ(change["entries"][0]["changes"][0]["label"], "Value");
      EXPECT_EQ(change["entries"][1]["old"], nullptr);
      EXPECT_EQ(change["entries"][1]["new"]["fields"], 2);
    }
  }
  EXPECT_TRUE(light_seen && vars_seen) << changes.dump(1);
  EXPECT_TRUE(report["started"].is_string());
}

// A page of a large module renders each area's instances when it is opened:
// it opens and filters all the same.
TEST_F(ReviewPageTest, LargeModuleOpensAndFilters) {
  ModuleShape shape;
  shape.module_name = "Sword Coast PW";
  shape.areas = 297;
  shape.instances = 40000;
  shape.refreshes = 40000;
  shape.largest_area_instances = 1500;
  shape.fields_per_instance = 14;
  shape.templates = 300;
  const GeneratedModule module = GenerateModule(dir_.Join("large"), shape);
  std::vector<std::string> args = FullRefreshArguments(module, shape);
  const std::string page = dir_.Join("large.html");
  const std::string json = dir_.Join("large.json");
  args.insert(args.end(), {"-dryrun", "-report", page, "-report", json});
  const ProgramResult run = RunProgram(KESTRANE_BINARY, args, tmp_);
  ASSERT_EQ(run.exit_status, 0) << run.output.substr(0, 2000);
  RecordProperty("page_bytes", std::to_string(testfs::ReadFile(page).size()));

  const std::string dom = Open(page);
  EXPECT_NE(dom.find("data-ready=\"lazy\""), std::string::npos);
  EXPECT_EQ(CountOf(dom, "<details class=\"area\""), 297u);
  const nlohmann::json report = nlohmann::json::parse(testfs::ReadFile(json));
  long all = 0;
  for (const auto& area : report["areas"]) all += static_cast<long>(area["instances"].size());
  EXPECT_GT(all, 39000);
  EXPECT_EQ(ShownNumber(dom, "shown-instances"), all);
  EXPECT_EQ(Instances(dom).made, 0u) << "no area is open yet";

  // Two areas opened by the link; a kind filter that leaves some out.
  const std::string opened = Open(page, "#open=0,1");
  const std::size_t made = Instances(opened).made;
  EXPECT_GT(made, 0u);
  EXPECT_LE(made, 1000u) << "an opened area shows its instances 500 at a time";
  const std::string creatures = Open(page, "#kind=creature&open=all");
  const long shown = ShownNumber(creatures, "shown-instances");
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, all);
  EXPECT_EQ(Instances(creatures).made,
            static_cast<std::size_t>(CountOf(creatures, "data-kind=\"creature\"")));
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
