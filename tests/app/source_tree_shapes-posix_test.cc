// Source trees of the sizes builders keep (297 areas; 187 areas with 16,284
// templates) and the sample game's tree, refreshed by the built tool beside
// the same module in directory form:
// - templates that match nothing leave every file of the tree byte for byte;
// - a full refresh gives the directory module's log, and every area read
//   back holds the fields and values of the directory module's area;
// - every byte of a rewritten area outside the copied values is the input's:
//   input and output are read back and compared span by span, and a value
//   copied from a template kept as JSON in the tree is that template's text.
// The large shapes take about a quarter of a minute each. POSIX only: their
// command lines, thousands of template names, are beyond what Windows
// passes to a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gff/gff_format.h"
#include "gff/gff_json_bytes.h"
#include "gff/gff_json_document.h"
#include "gff/gff_json_reader.h"
#include "gff/gff_reader.h"
#include "support/app/generated_module.h"
#include "support/app/generated_source_tree.h"
#include "support/app/sample_game.h"
#include "support/common/ascii_lower.h"
#include "support/common/run_process.h"
#include "support/common/temp_dir.h"
#include "support/common/test_system.h"

namespace kestrane {
namespace apptest {

// A shape in a failure's message.
void PrintTo(const ModuleShape& shape, std::ostream* out) {
  *out << shape.areas << " areas, " << shape.templates << " templates";
}

namespace {

namespace fs = std::filesystem;

bool EndsWithJson(const std::string& name) {
  return name.size() > 5 && testtext::AsciiLower(name.substr(name.size() - 5)) == ".json";
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testfs::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every regular file below |root|, by path relative to it.
std::vector<std::string> RelativeFiles(const std::string& root) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Whether the trees hold the same files with the same bytes; names the first
// file that differs.
::testing::AssertionResult SameTrees(const std::string& a, const std::string& b) {
  const std::vector<std::string> files = RelativeFiles(a);
  if (files != RelativeFiles(b)) return ::testing::AssertionFailure() << "other files";
  for (const std::string& file : files) {
    if (testfs::ReadFile(a + "/" + file) != testfs::ReadFile(b + "/" + file)) {
      return ::testing::AssertionFailure() << file << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

GffJsonDocument BinaryDocument(const std::string& path) {
  GffReader reader(path, nullptr);
  return GffJsonFromReader(reader);
}

std::string_view Span(const std::string& text, GffJsonSpan span) {
  return std::string_view(text).substr(span.begin, span.end - span.begin);
}

// A text's lines with their leading spaces gone: a template's text moved to
// another depth is the same text.
std::string Unindented(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && c == ' ') continue;
    line_start = c == '\n';
    out.push_back(c);
  }
  return out;
}

// The tree's templates in JSON form, by lower-case "<name>.<ext>".
std::map<std::string, GffJsonDocument> JsonTemplates(const std::string& tree) {
  static const char* const kExtensions[] = {".utc", ".utp", ".utd", ".uti", ".utw",
                                            ".utt", ".uts", ".utm", ".utr", ".upe"};
  std::map<std::string, GffJsonDocument> templates;
  for (const std::string& file : RelativeFiles(tree)) {
    const std::string name = testtext::AsciiLower(fs::path(file).filename().string());
    if (!EndsWithJson(name)) continue;
    const std::string resource = name.substr(0, name.size() - 5);
    const std::string extension = fs::path(resource).extension().string();
    if (std::find(std::begin(kExtensions), std::end(kExtensions), extension) ==
        std::end(kExtensions)) {
      continue;
    }
    templates.emplace(resource, ReadGffJson(ReadText(tree + "/" + file)));
  }
  return templates;
}

// Compares a rewritten area with its input span by span: the fields whose
// values are equal stand in the output as the input's bytes; the differing
// ones are cut out of both, and what remains of the two texts must be the
// same bytes. A differing top-level field of an instance whose template the
// tree holds as JSON is that template's text of the field.
class TextContract {
 public:
  TextContract(const GffJsonDocument& input, const GffJsonDocument& output,
               const std::map<std::string, GffJsonDocument>& templates)
      : input_(input), output_(output), templates_(templates) {}

  // Empty when the contract holds, else what broke it.
  std::string Check() {
    Struct(input_.root, output_.root, nullptr);
    if (!failure_.empty()) return failure_;
    if (Rest(input_.text, input_cuts_) != Rest(output_.text, output_cuts_)) {
      return "bytes outside the changed values differ";
    }
    return "";
  }
  int copied() const { return copied_; }
  int template_fields() const { return template_fields_; }

 private:
  static std::string Rest(const std::string& text, const std::vector<GffJsonSpan>& cuts) {
    std::string rest;
    std::size_t at = 0;
    for (const GffJsonSpan& cut : cuts) {
      rest.append(text, at, cut.begin - at);
      rest.push_back('\x01');  // where a value stood
      at = cut.end;
    }
    rest.append(text, at, std::string::npos);
    return rest;
  }

  void Struct(const GffJsonStruct& in, const GffJsonStruct& out, const GffJsonDocument* source) {
    if (in.fields.size() != out.fields.size()) {
      failure_ = "a struct's fields changed in number";
      return;
    }
    for (std::size_t i = 0; i < in.fields.size() && failure_.empty(); ++i) {
      const GffJsonField& a = in.fields[i];
      const GffJsonField& b = out.fields[i];
      if (a.label != b.label) {
        failure_ = "fields moved: " + a.label + " became " + b.label;
        return;
      }
      if (GffJsonFieldsEqual(a, b)) {
        if (Span(input_.text, a.member) != Span(output_.text, b.member)) {
          failure_ = "the unchanged field " + a.label + " was written anew";
        }
        continue;
      }
      const bool nested = a.type == b.type && (a.type == kGffList || a.type == kGffStruct) &&
                          a.structs.size() == b.structs.size();
      if (nested && source == nullptr && a.type == kGffList) {
        for (std::size_t k = 0; k < a.structs.size() && failure_.empty(); ++k) {
          Struct(a.structs[k], b.structs[k], TemplateOf(a.label, b.structs[k]));
        }
        continue;
      }
      Changed(a, b, source);
    }
  }

  void Changed(const GffJsonField& in, const GffJsonField& out, const GffJsonDocument* source) {
    ++copied_;
    input_cuts_.push_back(in.object);
    output_cuts_.push_back(out.object);
    if (source == nullptr) return;
    for (const GffJsonField& field : source->root.fields) {
      if (field.label != out.label) continue;
      if (!GffJsonFieldsEqual(field, out)) return;  // a value the template does not hold
      if (Unindented(Span(source->text, field.object)) !=
              Unindented(Span(output_.text, out.object)) &&
          source->raw_bytes == output_.raw_bytes) {
        failure_ = "field " + out.label + " is not the template's text";
      }
      ++template_fields_;
      return;
    }
  }

  const GffJsonDocument* TemplateOf(const std::string& list, const GffJsonStruct& instance) {
    static const std::map<std::string, std::string> kExtensionOfList = {
        {"Creature List", ".utc"}, {"Placeable List", ".utp"}, {"Door List", ".utd"},
        {"List", ".uti"},          {"WaypointList", ".utw"},   {"TriggerList", ".utt"},
        {"SoundList", ".uts"},     {"StoreList", ".utm"},      {"TreeList", ".utr"},
        {"PlacedFXList", ".upe"},  {"EnvironmentList", ".utp"}};
    auto extension = kExtensionOfList.find(list);
    if (extension == kExtensionOfList.end()) return nullptr;
    for (const GffJsonField& field : instance.fields) {
      if (field.label != "TemplateResRef") continue;
      auto it = templates_.find(testtext::AsciiLower(field.text) + extension->second);
      return it == templates_.end() ? nullptr : &it->second;
    }
    return nullptr;
  }

  const GffJsonDocument& input_;
  const GffJsonDocument& output_;
  const std::map<std::string, GffJsonDocument>& templates_;
  std::vector<GffJsonSpan> input_cuts_;
  std::vector<GffJsonSpan> output_cuts_;
  std::string failure_;
  int copied_ = 0;
  int template_fields_ = 0;
};

struct TreeUnderTest {
  std::string tree;              // the source tree
  std::string module_directory;  // the same module in directory form
  std::vector<std::string> directory_arguments;
  std::vector<std::string> tree_arguments;
  std::vector<std::string> nothing_arguments;  // the tree, templates that match nothing
};

// The built tool, with no shell between: the large shapes' command lines
// name thousands of templates.
ProcessResult Run(const std::vector<std::string>& arguments, const std::string& tmp) {
  std::vector<std::string> command = {KESTRANE_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProcess(command, testsys::TemporaryDirectoryEnvironment(tmp));
}

// The checks of the file's comment on one tree; |pristine| is a directory
// to keep the tree's first state in.
void CheckTree(const TreeUnderTest& t, const std::string& pristine, const std::string& tmp) {
  testfs::MakeDirectories(tmp);
  fs::copy(t.tree, pristine, fs::copy_options::recursive);

  const ProcessResult nothing = Run(t.nothing_arguments, tmp);
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_TRUE(SameTrees(t.tree, pristine)) << "templates that match nothing";

  const ProcessResult directory = Run(t.directory_arguments, tmp);
  const ProcessResult tree = Run(t.tree_arguments, tmp);
  EXPECT_EQ(directory.status, 0) << directory.err;
  EXPECT_EQ(tree.status, directory.status) << tree.err;
  EXPECT_EQ(tree.out, directory.out);
  EXPECT_EQ(testfs::ListNames(tmp), std::vector<std::string>{});

  const std::map<std::string, GffJsonDocument> templates = JsonTemplates(pristine);
  int areas = 0;
  int rewritten = 0;
  int copied = 0;
  int template_fields = 0;
  for (const std::string& file : RelativeFiles(t.tree)) {
    const std::string name = fs::path(file).filename().string();
    if (!EndsWithJson(name) || testtext::AsciiLower(name).find(".git.json") == std::string::npos)
      continue;
    SCOPED_TRACE(file);
    ++areas;
    const std::string text = ReadText(t.tree + "/" + file);
    const GffJsonDocument output = ReadGffJson(text);
    const std::string binary = t.module_directory + "/" + name.substr(0, name.size() - 5);
    EXPECT_TRUE(GffJsonStructsEqual(output.root, BinaryDocument(binary).root));
    const GffJsonDocument input = ReadGffJson(ReadText(pristine + "/" + file));
    if (input.text == output.text) continue;
    ++rewritten;
    TextContract contract(input, output, templates);
    EXPECT_EQ(contract.Check(), "");
    copied += contract.copied();
    template_fields += contract.template_fields();
  }
  // Some copied values came from templates kept as JSON in the tree.
  EXPECT_GT(template_fields, 0);
  EXPECT_GT(areas, 0);
  EXPECT_GT(rewritten, 0);
  EXPECT_GT(copied, 0);
}

ModuleShape Shape(bool nwn1, int areas, std::uint64_t git_megabytes, int templates, int refreshes,
                  int fields) {
  ModuleShape shape;
  shape.nwn1 = nwn1;
  shape.areas = areas;
  shape.git_bytes = git_megabytes * 1024 * 1024;
  shape.largest_git_bytes = shape.git_bytes / 70;
  shape.templates = templates;
  shape.refreshes = refreshes;
  shape.fields_per_instance = fields;
  return shape;
}

class SourceTreeShapes : public ::testing::TestWithParam<ModuleShape> {};

TEST_P(SourceTreeShapes, RefreshAsTheDirectoryModuleAndKeepEveryOtherByte) {
  const ModuleShape& shape = GetParam();
  TempDir dir;
  const GeneratedModule module = GenerateModule(dir.Join("game"), shape);
  const GeneratedSourceTree tree = MakeSourceTree(module, dir.Join("Module Src"));
  TreeUnderTest t;
  t.tree = tree.directory;
  t.module_directory = module.module_directory;
  t.directory_arguments = FullRefreshArguments(module, shape);
  t.directory_arguments.insert(t.directory_arguments.end(), {"-jobs", "4"});
  t.tree_arguments = SourceTreeArguments(t.directory_arguments, tree.directory);
  t.nothing_arguments = {"-sourcetree", tree.directory, "-home",     module.home,
                         "-installdir", module.install, "-template", "no_such_template",
                         "-objecttype", "all",          "-jobs",     "4"};
  if (shape.nwn1) t.nothing_arguments.push_back("-nwn1");
  CheckTree(t, dir.Join("pristine"), dir.Join("tmp"));
}

INSTANTIATE_TEST_SUITE_P(BuildersTrees, SourceTreeShapes,
                         ::testing::Values(Shape(false, 297, 110, 4738, 20000, 80),
                                           Shape(true, 187, 55, 16284, 40960, 40)),
                         [](const ::testing::TestParamInfo<ModuleShape>& info) {
                           return std::string(info.param.nwn1 ? "nwn1_" : "nwn2_") +
                                  std::to_string(info.param.areas) + "_areas";
                         });

TEST(SampleGameSourceTree, RefreshesAsTheDirectoryModuleAndKeepsEveryOtherByte) {
  TempDir dir;
  const std::string root = dir.Join("game");
  WriteSampleGame(root);
  TreeUnderTest t;
  t.tree = root + "/jsontree";
  t.module_directory = root + "/home/Modules/sample";
  t.directory_arguments = SampleGameArguments(root);
  t.tree_arguments = SampleJsonTreeArguments(root);
  t.nothing_arguments = t.tree_arguments;
  for (std::size_t i = 0; i + 1 < t.nothing_arguments.size(); ++i) {
    if (t.nothing_arguments[i] == "-template") t.nothing_arguments[i + 1] = "no_such_template";
  }
  CheckTree(t, dir.Join("pristine"), dir.Join("tmp"));
}

}  // namespace
}  // namespace apptest
}  // namespace kestrane
