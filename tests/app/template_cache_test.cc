// Templates are located, read and checked once per run and shared by all
// their instances, while every instance logs what it logged when each one
// loaded its template anew.
#include "app/template_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "gff/gff_field_value.h"
#include "gff/gff_reader.h"
#include "support/app/area_fixtures.h"
#include "support/app/end_to_end_fixture.h"
#include "support/app/gff_description.h"
#include "support/app/log_lines.h"
#include "support/gff/gff_encoder.h"
#include "support/resman/manager_fixture.h"

namespace kestrane {

namespace apptest {
namespace {

using gfftest::ExoString;

const char kModuleName[] = "Cache Module";

gfftest::Struct Template(std::vector<gfftest::Field> fields) {
  gfftest::Struct root;
  root.fields = std::move(fields);
  return root;
}

// A zip whose only member's local header is damaged: it is listed, but it
// cannot be opened, so its extraction fails with the manager's warning.
void DamageFirstZipMember(const std::string& path) {
  std::vector<std::uint8_t> bytes = testfs::ReadFile(path);
  bytes[0] = 'X';
  testfs::WriteFile(path, bytes);
}

class TemplateCacheRunTest : public EndToEndTest {
 protected:
  // A module of two areas, "Area One" and "Area Two", whose creature lists
  // are |first| and |second|, beside |files|.
  void AddTwoAreaModule(std::vector<restest::File> files, const std::vector<gfftest::Struct>& first,
                        const std::vector<gfftest::Struct>& second,
                        const std::vector<std::string>& haks = {}) {
    restest::ModuleInfo info;
    info.name = kModuleName;
    info.areas = {"area01", "area02"};
    info.haks = haks;
    for (restest::File& file :
         AreaFiles("area01", "Area One", "AREA01", AreaGit({{"Creature List", first}})))
      files.push_back(std::move(file));
    for (restest::File& file :
         AreaFiles("area02", "Area Two", "AREA02", AreaGit({{"Creature List", second}})))
      files.push_back(std::move(file));
    AddModule(info, files);
  }
};

// Two areas, each with an instance of a good template extracted from a hak,
// one that is no GFF file, one whose extraction fails and one that exists
// nowhere: every instance logs the same lines as the first of its template.
TEST_F(TemplateCacheRunTest, EveryInstanceOfATemplateRefreshesOrFailsAsTheFirstDid) {
  const gfftest::Struct goblin_template = Template({ExoString("Tag", "NEW")});
  tree_.AddHak(restest::Root::kHome, "cache_hak", {GffFile("gob01.utc", goblin_template, "UTC ")});
  const std::string zip = tree_.AddDataZip(restest::Root::kInstall, "damaged.zip",
                                           {GffFile("damaged01.utc", goblin_template, "UTC ")});
  DamageFirstZipMember(zip);

  auto instances = [](const std::string& tag) {
    return std::vector<gfftest::Struct>{Instance("gob01", {ExoString("Tag", tag)}),
                                        Instance("bad01", {ExoString("Tag", tag)}),
                                        Instance("Damaged01", {ExoString("Tag", tag)}),
                                        Instance("ghost01", {ExoString("Tag", tag)})};
  };
  const std::vector<gfftest::Struct> first = instances("ONE");
  const std::vector<gfftest::Struct> second = instances("TWO");
  AddTwoAreaModule({restest::TextFile("bad01.utc", "GFF V9.9" + std::string(80, ' '))}, first,
                   second, {"cache_hak"});

  const std::string area_lines =
      RefreshingLine(0, "creature", "gob01", "utc") +
      RefreshingLine(1, "creature", "bad01", "utc") +
      "WARNING:  Exception 'Unrecognized GFF version.' loading template bad01.utc, skipping "
      "object instance...\n" +
      RefreshingLine(2, "creature", "damaged01", "utc") +
      "WARNING: Exception 'Failed to open RESREF 'damaged01'' loading resource 'damaged01' "
      "(type 07EB).\n"
      "WARNING:  Exception 'Failed to open RESREF 'damaged01'' locating template damaged01.utc, "
      "skipping object instance...\n" +
      RefreshingLine(3, "creature", "ghost01", "utc") + LocatingWarning("ghost01", "utc");
  ProgramResult result = Run(Arguments({"gob01", "bad01", "damaged01", "ghost01"}, {"creature"}));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, LoadingLines(kModuleName) + UpdatingLine("Area One", "AREA01") +
                               area_lines + UpdatingLine("Area Two", "AREA02") + area_lines +
                               kFinishedLine);
  EXPECT_EQ(DescribeList(ModuleFile("area01.git"), "Creature List"),
            (std::vector<std::string>{Describe(Refreshed(first[0], goblin_template)),
                                      Describe(first[1]), Describe(first[2]), Describe(first[3])}));
  EXPECT_EQ(
      DescribeList(ModuleFile("area02.git"), "Creature List"),
      (std::vector<std::string>{Describe(Refreshed(second[0], goblin_template)),
                                Describe(second[1]), Describe(second[2]), Describe(second[3])}));
}

// A template is copied over its instances from the copies made once of its
// fields; one whose field cannot be copied is copied from its bytes, so
// only the instances that have that field fail. Both fail, per instance,
// where the instance's fields clash with the template's, with the same
// warning as ever, and leave the instance as it was.
TEST_F(TemplateCacheRunTest, InstancesFailOrRefreshOneByOneFromTheCopiesOrTheBytes) {
  const gfftest::Struct clash_template =
      Template({ExoString("Tag", "NEW"),
                gfftest::StructField("Extra", Template({gfftest::Byte("Inner", 7)}))});
  const gfftest::Struct broken_template =
      Template({ExoString("Tag", "NEW"), gfftest::RawField(16, "Broken", {1, 2, 3, 4})});
  auto instances = [](const std::string& tag) {
    return std::vector<gfftest::Struct>{
        // The copy of "Extra" merges into its second "Extra", a value.
        Instance("clash01",
                 {ExoString("Tag", tag), gfftest::Byte("Extra", 1), gfftest::Byte("Extra", 2)}),
        Instance("clash01", {ExoString("Tag", tag),
                             gfftest::StructField("Extra", Template({gfftest::Byte("Inner", 1)}))}),
        Instance("broken01", {ExoString("Tag", tag), gfftest::Byte("Broken", 3)}),
        Instance("broken01", {ExoString("Tag", tag)})};
  };
  const std::vector<gfftest::Struct> first = instances("ONE");
  const std::vector<gfftest::Struct> second = instances("TWO");
  AddTwoAreaModule({GffFile("clash01.utc", clash_template, "UTC "),
                    GffFile("broken01.utc", broken_template, "UTC ")},
                   first, second);

  const std::string area_lines =
      RefreshingLine(0, "creature", "clash01", "utc") +
      RefreshingWarning("Type mismatch when updating GFF field.", "clash01", "utc") +
      RefreshingLine(1, "creature", "clash01", "utc") +
      RefreshingLine(2, "creature", "broken01", "utc") +
      RefreshingWarning("Failed to retrieve field raw data.", "broken01", "utc") +
      RefreshingLine(3, "creature", "broken01", "utc");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> arguments = Arguments({"clash01", "broken01"}, {"creature"});
    arguments.insert(arguments.end(), {"-jobs", jobs});
    ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, LoadingLines(kModuleName) + UpdatingLine("Area One", "AREA01") +
                                 area_lines + UpdatingLine("Area Two", "AREA02") + area_lines +
                                 kFinishedLine);
    for (const auto& [area, list] : {std::pair{"area01.git", first}, {"area02.git", second}}) {
      EXPECT_EQ(DescribeList(ModuleFile(area), "Creature List"),
                (std::vector<std::string>{
                    Describe(list[0]), Describe(Refreshed(list[1], clash_template)),
                    Describe(list[2]), Describe(Refreshed(list[3], broken_template))}));
    }
  }
}

// A template whose "TemplateResRef" names another, met in three areas,
// twice in each: the report counts every instance refreshed from it,
// those of the areas that take it from the copies as well.
TEST_F(TemplateCacheRunTest, ARenamedTemplateCountsItsInstancesInEveryArea) {
  const gfftest::Struct renamed_template =
      Template({ExoString("Tag", "NEW"), gfftest::ResRefField("TemplateResRef", "wp_old")});
  const gfftest::Struct own_template =
      Template({ExoString("Tag", "NEW"), gfftest::ResRefField("TemplateResRef", "gob01")});
  restest::ModuleInfo info;
  info.name = kModuleName;
  info.areas = {"area01", "area02", "area03"};
  std::vector<restest::File> files = {GffFile("wp_new.utc", renamed_template, "UTC "),
                                      GffFile("gob01.utc", own_template, "UTC ")};
  for (const std::string& area : info.areas) {
    const std::vector<gfftest::Struct> list = {Instance("wp_new", {ExoString("Tag", area)}),
                                               Instance("gob01", {ExoString("Tag", area)}),
                                               Instance("WP_New", {ExoString("Tag", area)})};
    for (restest::File& file :
         AreaFiles(area, "Area " + area, "TAG_" + area, AreaGit({{"Creature List", list}})))
      files.push_back(std::move(file));
  }
  AddModule(info, files);

  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string report_path = dir_.Join(std::string("report ") + jobs + ".json");
    std::vector<std::string> arguments = Arguments({"wp_new", "gob01"}, {"creature"});
    arguments.insert(arguments.end(), {"-jobs", jobs, "-dryrun", "-report", report_path});
    ProgramResult result = Run(arguments);
    ASSERT_EQ(result.exit_status, 0);
    const nlohmann::json report = nlohmann::json::parse(testfs::ReadFile(report_path));
    const nlohmann::json& renamed = report.contains("renamed_templates")
                                        ? report["renamed_templates"]
                                        : report["totals"]["renamed_templates"];
    EXPECT_EQ(renamed, nlohmann::json::parse(R"([{"template": "wp_new",
        "own_template_resref": "wp_old", "instances": 6}])"));
  }
}

class TemplateCacheTest : public restest::ManagerFixture {
 protected:
  // A module with |count| creature templates t0.utc, t1.utc, ... in a hak,
  // the one tagged T<i> at index i; returns the files.
  std::vector<restest::File> LoadManyTemplates(std::size_t count) {
    std::vector<restest::File> files;
    for (std::size_t i = 0; i < count; ++i) {
      files.push_back({"t" + std::to_string(i) + ".utc",
                       gfftest::Encode(Template({ExoString("Tag", "T" + std::to_string(i))}))});
    }
    tree_.AddHak(restest::Root::kHome, "many_hak", files);
    tree_.AddModuleDirectory(restest::Root::kHome, "mod", {restest::ModuleIfoFile()});
    Load("mod", kLoadFlagSkipGranny, kModuleFormAny, {"many_hak"});
    return files;
  }
};

// The first use reads the template and gives its demand back at once (the
// extracted copy is gone); later uses read nothing, so a change of the file
// in between is not seen.
TEST_F(TemplateCacheTest, ReadsATemplateOnceAndReleasesItsDemandAtOnce) {
  const std::vector<std::uint8_t> original = gfftest::Encode(Template({ExoString("Tag", "OLD")}));
  const std::string hak = tree_.AddHak(restest::Root::kHome, "one_hak", {{"gob01.utc", original}});
  tree_.AddModuleDirectory(restest::Root::kHome, "mod", {restest::ModuleIfoFile()});
  Load("mod", kLoadFlagSkipGranny, kModuleFormAny, {"one_hak"});

  TemplateCache cache(&Manager());
  const TemplateCache::Template& first = cache.Get(MakeResRef("GOB01"), ResType{2027});
  ASSERT_EQ(first.outcome, TemplateCache::Outcome::kLoaded);
  EXPECT_EQ(first.bytes, original);
  // Its fields are copied once, when a second instance asks, for all the
  // instances after the first.
  EXPECT_EQ(cache.Copies(first), nullptr);
  const GffTemplateFields* copies = cache.Copies(first);
  ASSERT_NE(copies, nullptr);
  ASSERT_EQ(copies->size(), 1u);
  EXPECT_EQ(cache.labels()->Text(copies->Field(0).LabelId()), "Tag");
  EXPECT_EQ(cache.Copies(first), copies);
  EXPECT_EQ(testfs::ListNames(InstanceDirectoryPath()), std::vector<std::string>{});

  testfs::WriteFile(hak, std::vector<std::uint8_t>(200, 0));
  const TemplateCache::Template& again = cache.Get(MakeResRef("gob01"), ResType{2027});
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.bytes, original);
  GffReader reader(again.bytes.data(), again.bytes.size(), nullptr);
  std::string tag;
  EXPECT_TRUE(reader.GetRootStruct().GetCExoString("Tag", &tag));
  EXPECT_EQ(tag, "OLD");
  EXPECT_EQ(log_.All(), "");
}

// Thousands of templates, each asked for in any letter case and with
// anything after the end of its name: each one is its own entry, found
// again whatever the spelling, and a name of another type is another entry.
TEST_F(TemplateCacheTest, EachTemplateIsOneEntryWhateverItsSpelling) {
  constexpr int kCount = 2500;
  const std::vector<restest::File> files = LoadManyTemplates(kCount);

  TemplateCache cache(&Manager());
  std::vector<const TemplateCache::Template*> found;
  for (int i = 0; i < kCount; ++i) {
    const TemplateCache::Template& entry =
        cache.Get(MakeResRef("T" + std::to_string(i)), ResType{2027});
    ASSERT_EQ(entry.outcome, TemplateCache::Outcome::kLoaded) << i;
    ASSERT_EQ(entry.bytes, files[i].data) << i;
    found.push_back(&entry);
  }
  for (int i = 0; i < kCount; ++i) {
    ResRef spelt = MakeResRef("t" + std::to_string(i));
    // What follows the name's end is no part of it.
    std::memcpy(spelt.ref_str + 6, "junk", 4);
    EXPECT_EQ(&cache.Get(spelt, ResType{2027}), found[i]) << i;
    const TemplateCache::Template& other = cache.Get(spelt, ResType{2044});
    EXPECT_NE(&other, found[i]) << i;
    EXPECT_EQ(other.outcome, TemplateCache::Outcome::kNotLocated) << i;
  }
}

// Workers meet the same templates at the same time while the tables grow:
// each template is loaded once and every thread gets its one entry.
TEST_F(TemplateCacheTest, ThreadsMeetingTheSameTemplatesShareOneEntryEach) {
  constexpr std::size_t kCount = 3000;
  constexpr std::size_t kThreads = 8;
  const std::vector<restest::File> files = LoadManyTemplates(kCount);

  TemplateCache cache(&Manager(), kThreads);
  std::vector<std::vector<const TemplateCache::Template*>> found(
      kThreads, std::vector<const TemplateCache::Template*>(kCount));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Half the threads from the front, half from the back.
      for (std::size_t step = 0; step < kCount; ++step) {
        const std::size_t i = t % 2 == 0 ? step : kCount - 1 - step;
        found[t][i] = &cache.Get(MakeResRef("t" + std::to_string(i)), ResType{2027});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(found[0][i]->outcome, TemplateCache::Outcome::kLoaded) << i;
    ASSERT_EQ(found[0][i]->bytes, files[i].data) << i;
    for (std::size_t t = 1; t < kThreads; ++t) ASSERT_EQ(found[t][i], found[0][i]) << i;
  }
  EXPECT_EQ(log_.All(), "");
}

// Workers make the copies of many templates at the same time, the copies
// of several templates in one arena: every template's copies hold its own
// values once all are made, whichever thread made them.
TEST_F(TemplateCacheTest, CopiesMadeOnManyThreadsKeepTheirOwnValues) {
  constexpr std::size_t kCount = 1500;
  constexpr std::size_t kThreads = 8;
  std::vector<restest::File> files;
  for (std::size_t i = 0; i < kCount; ++i) {
    files.push_back(
        {"c" + std::to_string(i) + ".utc",
         gfftest::Encode(Template({ExoString("Tag", "Creature number " + std::to_string(i)),
                                   ExoString("LocalName", std::string(i % 60, 'x'))}))});
  }
  tree_.AddHak(restest::Root::kHome, "copies_hak", files);
  tree_.AddModuleDirectory(restest::Root::kHome, "mod", {restest::ModuleIfoFile()});
  Load("mod", kLoadFlagSkipGranny, kModuleFormAny, {"copies_hak"});

  // A cache of a run with as many workers: it frees its templates on
  // several threads at the end, the copies made in one arena on one thread.
  TemplateCache cache(&Manager(), kThreads);
  std::vector<std::vector<const GffTemplateFields*>> copies(
      kThreads, std::vector<const GffTemplateFields*>(kCount));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t step = 0; step < kCount; ++step) {
        const std::size_t i = (step * 7 + t * 191) % kCount;
        const TemplateCache::Template& entry =
            cache.Get(MakeResRef("c" + std::to_string(i)), ResType{2027});
        // The copies are made when a second instance asks.
        cache.Copies(entry);
        copies[t][i] = cache.Copies(entry);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_NE(copies[0][i], nullptr) << i;
    for (std::size_t t = 1; t < kThreads; ++t) ASSERT_EQ(copies[t][i], copies[0][i]) << i;
    const GffTemplateFields& fields = *copies[0][i];
    ASSERT_EQ(fields.size(), 2u) << i;
    EXPECT_EQ(GffTextValue(fields.Field(0)), "Creature number " + std::to_string(i));
    EXPECT_EQ(GffTextValue(fields.Field(1)), std::string(i % 60, 'x'));
  }
}

}  // namespace
}  // namespace apptest

}  // namespace kestrane
