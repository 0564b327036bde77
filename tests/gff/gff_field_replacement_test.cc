// The writer's field replacement, from a reader and from the copies made
// once of a template's fields, against the sequence of removals and copies
// it stands for, on generated instances and templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gff/gff_reader.h"
#include "gff/gff_template_fields.h"
#include "gff/gff_writer.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

namespace kestrane {

namespace {

using gfftest::Field;
using gfftest::Struct;

std::string DescribeNode(const GffLabelTable& labels, const GffStructNode& node);

std::string DescribeField(const GffLabelTable& labels, const GffFieldNode& field) {
  std::string text = labels.Text(field.LabelId()) + ":" + std::to_string(field.Type()) + "/" +
                     std::to_string(field.Flags()) + "=";
  for (std::uint8_t byte : field.DataBytes()) text += std::to_string(byte) + ",";
  if (const GffStructNode* child = field.Struct()) text += DescribeNode(labels, *child);
  for (const SharedRef<GffStructNode>& element : field.List())
    text += DescribeNode(labels, *element);
  return text;
}

std::string DescribeNode(const GffLabelTable& labels, const GffStructNode& node) {
  std::string text = std::to_string(node.type) + "{";
  for (const GffFieldNode& field : node.fields) text += DescribeField(labels, field) + ";";
  return text + "}";
}

// Small random trees over a few labels, so that labels meet and repeat.
class TreeMaker {
 public:
  explicit TreeMaker(std::uint32_t seed) : random_(seed) {}

  std::uint32_t Below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }
  std::string Label() {
    static const char* const kLabels[] = {"A", "B", "C", "Long16CharLabel_"};
    return kLabels[Below(4)];
  }
  Struct Node(int depth) {
    Struct node;
    node.type = Below(3);
    const std::uint32_t count = Below(4);
    for (std::uint32_t i = 0; i < count; ++i) node.fields.push_back(MakeField(depth));
    return node;
  }
  Field MakeField(int depth) {
    const std::string label = Label();
    switch (depth > 0 ? Below(8) : Below(4)) {
      case 0:
      case 1:
        return gfftest::Byte(label, static_cast<std::uint8_t>(Below(256)));
      case 2:
        return gfftest::ExoString(label, std::string(Below(12), 'x'));
      case 3:
        // Rarely a field whose value cannot be read: the copy of it fails.
        if (Below(8) == 0) return gfftest::RawField(16, label, {1, 2, 3, 4});
        return gfftest::Dword64(label, Below(1000));
      case 4:
      case 5:
        return gfftest::StructField(label, Node(depth - 1));
      default: {
        std::vector<Struct> elements;
        for (std::uint32_t n = Below(3); n > 0; --n) elements.push_back(Node(depth - 1));
        return gfftest::ListField(label, elements);
      }
    }
  }

 private:
  std::mt19937 random_;
};

// What ReplaceFields stands for: DeleteField and CopyField for each source
// field that the struct had the label of, with the failure leaving the
// struct as it was.
void ReplaceStepByStep(GffWriterStruct* target, const GffReaderStruct& source,
                       const std::vector<std::string>& excluded) {
  std::set<std::string> labels;
  for (const GffFieldNode& field : target->node()->fields)
    labels.insert(target->labels().Text(field.LabelId()));
  for (std::uint32_t i = 0; i < source.GetFieldCount(); ++i) {
    std::string label;
    if (!source.GetFieldName(i, &label)) {
      throw std::runtime_error("GetFieldName failed on TemplateStruct.");
    }
    if (std::find(excluded.begin(), excluded.end(), label) != excluded.end()) continue;
    if (labels.count(label) == 0) continue;
    target->DeleteField(label.c_str());
    target->CopyField(source, i, kGffCopyDepth);
  }
}

struct Result {
  std::string error;
  std::string tree;  // as before the call when it failed
  bool untouched_on_failure = true;
};

// The instance's tree takes its labels into |labels|, which template
// copies for it share.
template <class Replace>
Result Replaced(const std::shared_ptr<GffLabelTable>& labels, const GffReader& instance,
                std::uint32_t shuffle_seed, Replace replace) {
  GffWriter writer(labels);
  writer.InitializeFromReader(instance);
  GffWriterStruct root = writer.GetRootStruct();
  // A tree edited by hand may put a Struct or List field after a value of
  // its label, which a copy then merges into.
  if (shuffle_seed != 0) {
    std::mt19937 random(shuffle_seed);
    GffCompactVector<GffFieldNode>& fields = root.node()->fields;
    std::shuffle(fields.begin(), fields.end(), random);
  }
  const std::string before = DescribeNode(*labels, *root.node());
  Result result;
  try {
    replace(&root);
  } catch (const std::exception& error) {
    result.error = error.what();
    result.untouched_on_failure = DescribeNode(*labels, *root.node()) == before;
    result.tree = before;
    return result;
  }
  result.tree = DescribeNode(*labels, *root.node());
  return result;
}

TEST(GffFieldReplacement, EqualsRemovalAndCopyFieldByField) {
  TempDir dir;
  const auto labels = std::make_shared<GffLabelTable>();
  TreeMaker maker(20261222);
  int failures = 0;
  int shuffled = 0;
  int copied_rounds = 0;
  int copied_failures = 0;
  int copied_shuffled = 0;
  for (int round = 0; round < 3000; ++round) {
    Struct instance = maker.Node(2);
    instance.type = 0xFFFFFFFF;
    for (std::uint32_t n = maker.Below(6); n > 0; --n)
      instance.fields.push_back(maker.MakeField(2));
    Struct tmpl = maker.Node(2);
    for (std::uint32_t n = maker.Below(6); n > 0; --n) tmpl.fields.push_back(maker.MakeField(2));
    std::vector<std::string> excluded;
    if (maker.Below(4) == 0) excluded.push_back(maker.Label());
    const std::uint32_t shuffle_seed = maker.Below(2) == 0 ? 0 : round + 1;

    gfftest::WriteFile(dir.Join("instance.gff"), gfftest::Encode(instance));
    gfftest::WriteFile(dir.Join("template.gff"), gfftest::Encode(tmpl));
    GffReader instance_reader(dir.Join("instance.gff"), nullptr);
    GffReader template_reader(dir.Join("template.gff"), nullptr);
    const GffReaderStruct& source = template_reader.GetRootStruct();
    try {
      GffWriter probe;
      probe.InitializeFromReader(instance_reader);
    } catch (const std::runtime_error&) {
      continue;  // the instance's own copy clashes: no tree to replace in
    }
    const Result expected =
        Replaced(labels, instance_reader, shuffle_seed,
                 [&](GffWriterStruct* root) { ReplaceStepByStep(root, source, excluded); });
    const Result actual =
        Replaced(labels, instance_reader, shuffle_seed,
                 [&](GffWriterStruct* root) { root->ReplaceFields(source, excluded); });
    ASSERT_EQ(actual.error, expected.error) << "round " << round;
    ASSERT_EQ(actual.tree, expected.tree) << "round " << round;
    // All or nothing: a failed replacement leaves the struct as it was.
    ASSERT_TRUE(actual.untouched_on_failure) << "round " << round;
    failures += !expected.error.empty();
    shuffled += shuffle_seed != 0 && expected.error.empty();

    // A template whose fields all copy on their own replaces from its copies
    // with the same result; one that does not is replaced from its reader.
    const std::unique_ptr<const GffTemplateFields> copies =
        GffTemplateFields::Build(source, *labels);
    if (copies == nullptr) continue;
    const Result copied =
        Replaced(labels, instance_reader, shuffle_seed,
                 [&](GffWriterStruct* root) { root->ReplaceFields(*copies, excluded); });
    ASSERT_EQ(copied.error, expected.error) << "round " << round;
    ASSERT_EQ(copied.tree, expected.tree) << "round " << round;
    ASSERT_TRUE(copied.untouched_on_failure) << "round " << round;
    copied_rounds += 1;
    copied_failures += !expected.error.empty();
    copied_shuffled += expected.error.empty() && shuffle_seed != 0;
  }
  // The rounds cover both outcomes, from the reader and from the copies.
  EXPECT_GT(failures, 100);
  EXPECT_GT(shuffled, 100);
  EXPECT_GT(copied_rounds, 300);
  EXPECT_GT(copied_failures, 20);
  EXPECT_GT(copied_shuffled, 50);
}

// A template whose labels are all different, over instances that have
// each of its labels once, some twice, or a clashing type: every case
// replaces from the copies as the removals and copies field by field do.
TEST(GffFieldReplacement, DistinctTemplateLabelsEqualRemovalAndCopy) {
  TempDir dir;
  const auto labels = std::make_shared<GffLabelTable>();
  Struct inner;
  inner.type = 7;
  inner.fields.push_back(gfftest::Dword64("Deep", 99));
  inner.fields.push_back(gfftest::ExoString("Text", std::string(30, 't')));
  Struct tmpl;
  tmpl.fields.push_back(gfftest::ExoString("Name", std::string(25, 'n')));
  tmpl.fields.push_back(gfftest::Byte("Small", 5));
  tmpl.fields.push_back(gfftest::StructField("S", inner));
  tmpl.fields.push_back(gfftest::ListField("L", {inner, inner}));
  tmpl.fields.push_back(gfftest::Dword64("Only", 1));
  tmpl.fields.push_back(gfftest::Byte("Tag", 9));
  gfftest::WriteFile(dir.Join("template.gff"), gfftest::Encode(tmpl));
  GffReader template_reader(dir.Join("template.gff"), nullptr);
  const GffReaderStruct& source = template_reader.GetRootStruct();
  const std::unique_ptr<const GffTemplateFields> copies = GffTemplateFields::Build(source, *labels);
  ASSERT_NE(copies, nullptr);

  Struct own;
  own.fields.push_back(gfftest::Byte("Own", 1));
  const Field name = gfftest::ExoString("Name", "instance");
  const Field small = gfftest::Byte("Small", 1);
  const Field keep = gfftest::Byte("Keep", 2);
  const Field tag = gfftest::Byte("Tag", 3);
  const Field s = gfftest::StructField("S", own);
  const Field l = gfftest::ListField("L", {own});
  struct Case {
    const char* name;
    std::vector<Field> fields;
    std::vector<std::string> excluded;
  };
  const std::vector<Case> cases = {
      {"every label once", {name, small, s, l, tag}, {}},
      {"some labels, others of its own", {keep, small, keep, l, keep}, {}},
      {"none of the labels", {keep, keep}, {}},
      {"no fields", {}, {}},
      {"a value label twice", {small, name, small, keep}, {}},
      {"a Struct, then a value of its label", {s, keep, gfftest::Byte("S", 4), name}, {}},
      {"a List, then a value of its label", {l, gfftest::Byte("L", 4), small}, {}},
      {"a List where the template has a Struct", {gfftest::ListField("S", {own}), name}, {}},
      {"a value where the template has a List", {gfftest::Byte("L", 4), small}, {}},
      {"an excluded label", {tag, name, small}, {"Tag"}},
      {"an excluded label twice", {tag, name, tag}, {"Tag", "Nothing"}},
      {"every label excluded", {name, small}, {"Name", "Small"}},
  };
  for (const Case& test : cases) {
    Struct instance;
    instance.type = 0xFFFFFFFF;
    instance.fields = test.fields;
    gfftest::WriteFile(dir.Join("instance.gff"), gfftest::Encode(instance));
    GffReader instance_reader(dir.Join("instance.gff"), nullptr);
    const Result expected = Replaced(labels, instance_reader, 0, [&](GffWriterStruct* root) {
      ReplaceStepByStep(root, source, test.excluded);
    });
    const Result copied = Replaced(labels, instance_reader, 0, [&](GffWriterStruct* root) {
      root->ReplaceFields(*copies, test.excluded);
    });
    EXPECT_EQ(copied.error, expected.error) << test.name;
    EXPECT_EQ(copied.tree, expected.tree) << test.name;
    EXPECT_TRUE(copied.untouched_on_failure) << test.name;
  }
}

// Templates of many fields, past the sizes at which their label table
// takes two bytes a place: the replacement from the copies still finds
// every label, in an instance that has them in another order.
TEST(GffFieldReplacement, ManyDistinctTemplateLabelsEqualRemovalAndCopy) {
  TempDir dir;
  const auto labels = std::make_shared<GffLabelTable>();
  for (int count : {254, 255, 300, 1000}) {
    SCOPED_TRACE(count);
    Struct tmpl;
    Struct instance;
    instance.type = 0xFFFFFFFF;
    for (int i = 0; i < count; ++i) {
      tmpl.fields.push_back(gfftest::Dword64("F" + std::to_string(i), 1000 + i));
      // Every third label only in the template, every fifth field only in the instance.
      if (i % 3 != 0)
        instance.fields.push_back(gfftest::Dword64("F" + std::to_string(count - i), i));
      if (i % 5 == 0) instance.fields.push_back(gfftest::Byte("Own" + std::to_string(i), 1));
    }
    gfftest::WriteFile(dir.Join("template.gff"), gfftest::Encode(tmpl));
    gfftest::WriteFile(dir.Join("instance.gff"), gfftest::Encode(instance));
    GffReader template_reader(dir.Join("template.gff"), nullptr);
    GffReader instance_reader(dir.Join("instance.gff"), nullptr);
    const GffReaderStruct& source = template_reader.GetRootStruct();
    const std::unique_ptr<const GffTemplateFields> copies =
        GffTemplateFields::Build(source, *labels);
    ASSERT_NE(copies, nullptr);
    const Result expected = Replaced(labels, instance_reader, 0, [&](GffWriterStruct* root) {
      ReplaceStepByStep(root, source, {});
    });
    const Result copied = Replaced(labels, instance_reader, 0, [&](GffWriterStruct* root) {
      root->ReplaceFields(*copies, {});
    });
    const Result read = Replaced(labels, instance_reader, 0,
                                 [&](GffWriterStruct* root) { root->ReplaceFields(source, {}); });
    EXPECT_EQ(expected.error, "");
    EXPECT_EQ(copied.tree, expected.tree);
    EXPECT_EQ(read.tree, expected.tree);
  }
}

// Structs with Struct and List fields that the template also has, each
// label once or twice, so that its copies merge into them.
Struct MergingInstance(std::uint32_t variant) {
  Struct own;
  own.type = variant;
  own.fields.push_back(gfftest::Byte("Own", static_cast<std::uint8_t>(variant)));
  own.fields.push_back(gfftest::Dword64("Deep", variant));
  Struct instance;
  instance.type = 0xFFFFFFFF;
  instance.fields.push_back(gfftest::Byte("Keep", static_cast<std::uint8_t>(variant)));
  instance.fields.push_back(gfftest::StructField("S", own));
  instance.fields.push_back(gfftest::ListField("L", {own}));
  if (variant % 2 == 0) instance.fields.push_back(gfftest::StructField("S", own));
  instance.fields.push_back(gfftest::ExoString("Name", "instance"));
  return instance;
}

TEST(GffFieldReplacement, CopiesServeManyThreadsAtOnce) {
  TempDir dir;
  const auto labels = std::make_shared<GffLabelTable>();
  Struct tmpl;
  tmpl.fields.push_back(gfftest::ExoString("Name", std::string(40, 't')));
  Struct inner;
  inner.fields.push_back(gfftest::Dword64("Deep", 12345));
  inner.fields.push_back(gfftest::ExoString("Text", std::string(20, 'i')));
  tmpl.fields.push_back(gfftest::StructField("S", inner));
  tmpl.fields.push_back(gfftest::ListField("L", {inner, inner, inner}));
  gfftest::WriteFile(dir.Join("template.gff"), gfftest::Encode(tmpl));
  GffReader template_reader(dir.Join("template.gff"), nullptr);
  const std::unique_ptr<const GffTemplateFields> copies =
      GffTemplateFields::Build(template_reader.GetRootStruct(), *labels);
  ASSERT_NE(copies, nullptr);

  constexpr std::uint32_t kVariants = 4;
  std::vector<std::string> expected(kVariants);
  for (std::uint32_t v = 0; v < kVariants; ++v) {
    const std::string path = dir.Join("instance" + std::to_string(v) + ".gff");
    gfftest::WriteFile(path, gfftest::Encode(MergingInstance(v)));
  }
  auto replaced_tree = [&](std::uint32_t variant, bool from_copies) {
    GffReader instance(dir.Join("instance" + std::to_string(variant) + ".gff"), nullptr);
    GffWriter writer(labels);
    writer.InitializeFromReader(instance);
    GffWriterStruct root = writer.GetRootStruct();
    if (from_copies) {
      root.ReplaceFields(*copies, {"Keep"});
    } else {
      root.ReplaceFields(template_reader.GetRootStruct(), {"Keep"});
    }
    return DescribeNode(*labels, *root.node());
  };
  for (std::uint32_t v = 0; v < kVariants; ++v) expected[v] = replaced_tree(v, false);

  // Each thread replaces from the same copies into trees of its own, whose
  // arenas end with them.
  std::vector<std::string> mismatches(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t round = 0; round < 200; ++round) {
        const std::uint32_t v = (round + static_cast<std::uint32_t>(t)) % kVariants;
        const std::string tree = replaced_tree(v, true);
        if (tree != expected[v] && mismatches[t].empty()) mismatches[t] = tree;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& mismatch : mismatches) EXPECT_EQ(mismatch, "");
  // The copies are as they were built.
  EXPECT_EQ(replaced_tree(1, true), expected[1]);
}

}  // namespace

}  // namespace kestrane
