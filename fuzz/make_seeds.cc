// Writes the harnesses' seed corpora: small files from the test encoders,
// every kind of file from the sample game, and the sample game's files cut
// down to their first bytes. Nothing binary is kept in the repository.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gff/gff_json_bytes.h"
#include "gff/gff_json_writer.h"
#include "gff/gff_reader.h"
#include "support/app/sample_game.h"
#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/erf_encoder.h"
#include "support/containers/key_encoder.h"
#include "support/containers/zip_writer.h"
#include "support/gff/gff_encoder.h"
#include "support/tlk/tlk_encoder.h"

using namespace kestrane;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes each seed to a folder named after its harness, numbering from 1 within that harness: the
// first "gff" seed is gff/seed-1. Since the numbers restart with each run, a second run into the
// same directory overwrites seeds of the same number.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}
  void Add(const std::string& harness, const Bytes& bytes) {
    const fs::path dir = root_ / harness;
    fs::create_directories(dir);
    std::ofstream out(dir / ("seed-" + std::to_string(++count_[harness])), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  int Count(const std::string& harness) { return count_[harness]; }

 private:
  fs::path root_;
  std::map<std::string, int> count_;
};

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The ERF harness looks at the lowest bit of the first byte: 1 selects 16-character names and 0
// selects 32-character names.
Bytes WithWidthByte(std::uint8_t width, const Bytes& erf) {
  Bytes bytes{width};
  bytes.insert(bytes.end(), erf.begin(), erf.end());
  return bytes;
}

// A 4-byte little-endian size, the first file, then the second.
Bytes SizedPair(const Bytes& key, const Bytes& bif) {
  // The KEY and field replacement harnesses split their input at this size. A first file of 300
  // bytes (0x012C) gets the prefix 44, 1, 0, 0.
  const std::uint32_t size = static_cast<std::uint32_t>(key.size());
  Bytes bytes{static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
              static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  bytes.insert(bytes.end(), key.begin(), key.end());
  bytes.insert(bytes.end(), bif.begin(), bif.end());
  return bytes;
}

void AddEncoded(Corpus& corpus, const fs::path& scratch) {
  using namespace gfftest;
  const Struct element{4, {Dword("ObjectId", 7), ResRefField("TemplateResRef", "goblin01")}};
  const Struct root{
      0xFFFFFFFF,
      {Byte("B", 1), Word("W", 2), Dword("D", 3), Int("I", -4), Float("F", 1.5f),
       Dword64("Q", 0x0102030405060708ull), Double("G", 2.5), ExoString("Tag", "GOBLIN"),
       ResRefField("Res", "goblin01"), LocString("Name", 12, {{0, "Goblin"}, {2, "Gobelin"}}),
       Void("GUID", Bytes(16, 9)), RawField(17, "T17", Bytes(12, 3)),
       StructField("S", Struct{9, {Byte("Inner", 5)}}),
       ListField("Creature List", {element, element}), ListField("Empty", {})}};
  corpus.Add("gff", Encode(root));
  EncodeOptions reordered;
  reordered.order = {Block::kListIndices, Block::kFieldIndices, Block::kFieldData,
                     Block::kLabels,      Block::kFields,       Block::kStructs};
  reordered.deduplicate_labels = false;
  corpus.Add("gff", Encode(root, reordered));
  corpus.Add("gff", Encode(Struct{0xFFFFFFFF, {}}));
  corpus.Add("gff", Encode(Struct{0xFFFFFFFF, {Byte("Only", 1)}}));

  const Struct instance{
      4,
      {ExoString("Tag", "GOB1"), ResRefField("TemplateResRef", "goblin01"), Byte("Race", 1),
       ListField("ItemList", {element}), LocString("FirstName", 5, {{0, "Old"}})}};
  const Struct creature{
      0xFFFFFFFF,
      {ExoString("Tag", "GOBLIN"), Byte("Race", 2), ListField("ItemList", {element, element}),
       LocString("FirstName", 6, {{0, "New"}}), Word("Extra", 1)}};
  corpus.Add(
      "field_replacement",
      SizedPair(
          Encode(Struct{0xFFFFFFFF,
                        {ListField("Creature List", {instance, instance}), ListField("List", {})}}),
          Encode(creature)));

  corpus.Add("tlk", tlktest::Encode({tlktest::Entry{1, "Goblin"}, tlktest::Entry{0, "none"},
                                     tlktest::Entry{1, ""}, tlktest::Entry{1, "Orc"}}));
  corpus.Add("tlk", tlktest::Encode(std::vector<tlktest::Entry>{}));

  const std::vector<erftest::Entry> entries = {
      {"goblin01", 2027, Text("utc bytes")}, {"Area001", 2023, Text("git")}, {"empty", 2012, {}}};
  for (int width : {32, 16}) {
    erftest::EncodeOptions options;
    options.name_width = width;
    if (width == 16) options.version = "V1.0";
    corpus.Add("erf", WithWidthByte(width == 16 ? 1 : 0, erftest::Encode(entries, options)));
    corpus.Add("erf", WithWidthByte(width == 16 ? 1 : 0, erftest::Encode({}, options)));
    // The writer's seeds: a module with a description, canonical and in
    // other layouts, each with a resource replaced (bit 1 of the first byte).
    options.file_type = "MOD ";
    options.strings = {{0, "A module"}, {1, "Un module"}};
    options.build_year = 126;
    options.build_day = 4;
    for (int layout = 0; layout < 3; ++layout) {
      options.padding = layout == 1 ? 7 : 0;
      options.data_reversed = layout == 2;
      const Bytes archive = erftest::Encode(entries, options);
      for (std::uint8_t flags : {0, 2, 6}) {
        corpus.Add(
            "erf_writer",
            WithWidthByte(static_cast<std::uint8_t>((width == 16 ? 1 : 0) | flags), archive));
      }
    }
  }

  const Bytes bif = biftest::Encode({{2017, Text("2da zero")}, {2027, Text("utc")}, {3, {}}});
  corpus.Add("key", SizedPair(keytest::Encode({{"data\\x.bif"}, {"DATA/X.BIF"}},
                                              {{"classes", 2017, keytest::ResId(0, 0)},
                                               {"goblin", 2027, keytest::ResId(1, 1)},
                                               {"portrait", 3, keytest::ResId(0, 2)}}),
                              bif));
  corpus.Add("key", SizedPair(keytest::Encode({}, {}), {}));

  const fs::path zip = scratch / "seed.zip";
  ziptest::WriteZip(zip.string(), {{"Goblin01.UTC", Text("utc bytes stored"), false},
                                   {"models/x.mdb", Bytes(3000, 'm'), true},
                                   {"README", Text("read me"), true},
                                   {"folder/", {}, false}});
  corpus.Add("zip", ReadAll(zip));

  for (const char* path : {"data\\2da.bif", "c:\\x\\y.utc", "..\\..\\etc\\passwd", "a.b.c",
                           "/abs/name.ext", "noext", "dir/.hidden", "x."}) {
    Bytes bytes = {3, 255, 255, 32};
    const Bytes text = Text(path);
    bytes.insert(bytes.end(), text.begin(), text.end());
    corpus.Add("path_split", bytes);
  }
}

// Every file of the sample game goes to the harness of its kind.
void AddSampleGame(Corpus& corpus, const fs::path& scratch) {
  const fs::path root = scratch / "sample";
  apptest::WriteSampleGame(root.string());
  std::map<std::string, Bytes> bifs;
  std::vector<Bytes> keys;
  std::vector<Bytes> areas;
  std::vector<Bytes> templates;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Bytes bytes = ReadAll(entry.path());
    if (extension == ".tlk") {
      corpus.Add("tlk", bytes);
    } else if (extension == ".hak" || extension == ".mod" || extension == ".erf") {
      const bool short_names = bytes.size() > 4 && bytes[4] == 'V' && bytes[5] == '1';
      corpus.Add("erf", WithWidthByte(short_names, bytes));
      // The writer's width comes from the version: V1.0 is the first game's.
      corpus.Add("erf_writer",
                 WithWidthByte(bytes.size() > 8 && std::memcmp(&bytes[4], "V1.0", 4) == 0, bytes));
    } else if (extension == ".zip") {
      corpus.Add("zip", bytes);
    } else if (extension == ".key") {
      keys.push_back(bytes);
    } else if (extension == ".bif") {
      bifs[entry.path().filename().string()] = bytes;
    } else if (bytes.size() >= 8 && bytes[4] == 'V' && bytes[5] == '3' && bytes[7] == '2') {
      corpus.Add("gff", bytes);
      (extension == ".git" ? areas : templates).push_back(bytes);
    }
  }
  // Each area with a few of the templates (the size prefix is the KEY's).
  for (std::size_t a = 0; a < areas.size(); ++a) {
    for (std::size_t t = a; t < templates.size(); t += areas.size() + 1) {
      corpus.Add("field_replacement", SizedPair(areas[a], templates[t]));
    }
  }
  // The same pairs in JSON form, the area's floats as other tools print them.
  auto json = [](const Bytes& gff) {
    GffReader reader(gff.data(), gff.size(), nullptr);
    const std::string text = WriteGffJson(GffJsonFromReader(reader), false);
    return Bytes(text.begin(), text.end());
  };
  for (std::size_t a = 0; a < areas.size(); ++a) {
    for (std::size_t t = a; t < templates.size(); t += areas.size() + 1) {
      try {
        corpus.Add("json_gff", SizedPair(json(areas[a]), json(templates[t])));
      } catch (const std::exception&) {
        // A file without a JSON form seeds nothing.
      }
    }
  }
  const std::string odd_floats = R"({
  "__data_type": "GIT ",
  "Creature List": {
    "type": "list",
    "value": [
      {
        "__struct_id": 4,
        "TemplateResRef": {"type": "resref", "value": "Guard01"},
        "XPosition": {"type": "float", "value": 0.07164382934570313},
        "YPosition": {"type": "float", "value": 68.6970443725586},
        "ZPosition": {"type": "float", "value": -5.222045729169622e-006}
      }
    ]
  }
}
)";
  const std::string guard = R"({"__data_type": "UTC ", "XPosition": {"type": "float", "value": 1},
"TemplateResRef": {"type": "resref", "value": "guard01"}})";
  corpus.Add("json_gff", SizedPair(Text(odd_floats), Text(guard)));
  // The harness lays its BIF out as data\x.bif: each sample BIF gets a KEY
  // of that name listing its resources; the sample KEYs come with the first.
  for (const auto& [name, bif] : bifs) {
    if (bif.size() < 20) continue;
    const std::uint32_t count = biftest::GetU32(bif, 8);
    std::vector<keytest::Key> listed;
    for (std::uint32_t i = 0; i < count && i < 64; ++i) {
      listed.push_back({name + std::to_string(i), 2017, keytest::ResId(0, i)});
    }
    corpus.Add("key", SizedPair(keytest::Encode({{"data\\x.bif"}}, listed), bif));
    for (const Bytes& key : keys) corpus.Add("key", SizedPair(key, bif));
    keys.clear();
  }
}

Bytes Joined(const std::vector<std::string>& parts) {
  Bytes bytes;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) bytes.push_back(0);
    bytes.insert(bytes.end(), parts[i].begin(), parts[i].end());
  }
  return bytes;
}

// Command lines as builders write them, and response files that name each
// other.
void AddCommandLines(Corpus& corpus) {
  const std::vector<std::string> sample = {
      "-home",   "home",      "-installdir",  "install",     "-module",  "sample",      "-template",
      "guard01", "-template", "goblin01.utc", "-objecttype", "creature", "-objecttype", "door"};
  corpus.Add("command_line", Joined(sample));
  std::vector<std::string> options = sample;
  for (const char* extra : {"-nwn1", "-dryrun", "-onlychanged", "-jobs", "8", "-report", "r.json",
                            "-backup", "backups", "-excludefield", "Tag", "-objecttype", "all",
                            "-template", "ptp_*", "-MODULE", "Harbour Town"})
    options.push_back(extra);
  corpus.Add("command_line", Joined(options));
  corpus.Add("command_line", Joined({"-help"}));
  corpus.Add("command_line", Joined({"-module", "m", "-objecttype", "lamp"}));
  corpus.Add("command_line", Joined({"-report", "", "-backup", ""}));

  corpus.Add("response_files",
             Joined({"# refresh\r\n-home\r\n/home/me/NWN2\r\n@a\r\n-template\r\nTag \r\n",
                     "\xEF\xBB\xBF-objecttype\ncreature\n@b\n", "-template\n  guard01\t\n\n",
                     "@c\n@d\n"}));
  corpus.Add("response_files", Joined({"@a\n@b\n", "@a\n", "x"}));
  corpus.Add("response_files", Joined({"-template\nfen\xEAtre jour\n#\n   \n"}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage: kestrane_fuzz_seeds <directory>\n");
    return 2;
  }
  try {
    Corpus corpus{fs::path(argv[1])};
    TempDir scratch;
    AddEncoded(corpus, scratch.path());
    AddSampleGame(corpus, scratch.path());
    AddCommandLines(corpus);
    for (const char* harness :
         {"gff", "tlk", "erf", "erf_writer", "key", "zip", "path_split", "field_replacement",
          "json_gff", "command_line", "response_files"}) {
      std::printf("%s: %d seeds\n", harness, corpus.Count(harness));
    }
  } catch (const std::exception& error) {
    std::printf("Failed to write the seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
