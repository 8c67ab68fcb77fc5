#include "effect/package/zip_parse.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "effect_package_kit.h"
#include "log_capture.h"

namespace {

using dovoradad::ZipParse;
using dz_test::CapturedLog;
using dz_test::ErrorLine;
using dz_test::Members;
using dz_test::TempFolder;
using dz_test::ToBuffer;
using dz_test::ZipOf;
using Strings = std::vector<std::string>;

const std::string kDescription = R"({"stickerType":"2D"})";

TEST(ZipParseArchive, DescriptionEntryAndListedFiles) {
  const struct {
    Members members;
    int code;
    const char* name;
    Strings listed;
  } cases[] = {
      {{{"pkg/pkg.json", kDescription}, {"pkg/a.png", "x"}}, 0, "pkg", {"pkg/pkg.json", "pkg/a.png"}},
      {{{"pkg/other.json", kDescription}}, -8, "", {"pkg/other.json"}},
      {{{"pkg/sub/pkg.json", kDescription}}, -8, "", {"pkg/sub/pkg.json"}},
      {{{"root.json", kDescription}}, -8, "", {"root.json"}},
      // The later description entry in archive order wins.
      {{{"a/a.json", kDescription}, {"b/b.json", kDescription}}, 0, "b", {"a/a.json", "b/b.json"}},
      // Directories, dot-files and resource-fork copies are neither listed
      // nor weighed.
      {{{"pkg/", ""}, {"__MACOSX/pkg/._pkg.json", kDescription}, {"pkg/.hidden", "x"}},
       -8, "", {}},
  };
  for (const auto& c : cases) {
    ZipParse parser;
    EXPECT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf(c.members)), -1.0f, true), c.code)
        << c.members[0].first;
    EXPECT_EQ(parser.GetPackageName(), c.name) << c.members[0].first;
    EXPECT_EQ(parser.GetFileList(), c.listed) << c.members[0].first;
  }
  ZipParse hidden_only;
  const std::string log = CapturedLog([&] {
    hidden_only.LoadZipBuffer(ToBuffer(ZipOf({{"__MACOSX/._x", "x"}})), -1.0f, true);
  });
  EXPECT_EQ(log, ErrorLine("package json file not found."));
}

TEST(ZipParseArchive, Budget) {
  const std::string mebibyte(1 << 20, 'a');
  const struct {
    Members members;
    float budget;
    int code;
    size_t listed;
  } cases[] = {
      {{{"p/p.json", kDescription}}, -1.0f, 0, 1},
      {{{"p/p.json", kDescription}}, 0.0f, -3, 0},
      // Even an empty entry reaches a budget of 0.
      {{{"p/empty", ""}}, 0.0f, -3, 0},
      {{}, 0.0f, 0, 0},  // no entries: nothing to weigh, no description read
      // 1 MiB weighs 15 MB; the running sum stops at the second file.
      {{{"p/a", mebibyte}, {"p/b", mebibyte}, {"p/p.json", kDescription}}, 20.0f, -3, 1},
      {{{"p/a", mebibyte}, {"p/p.json", kDescription}}, 15.0f, -3, 0},
      {{{"p/a", mebibyte}, {"p/p.json", kDescription}}, 15.01f, 0, 2},
  };
  for (const auto& c : cases) {
    ZipParse parser;
    const std::string zip = c.members.empty() ? std::string("PK\x05\x06", 4) + std::string(18, '\0')
                                              : ZipOf(c.members);
    EXPECT_EQ(parser.LoadZipBuffer(ToBuffer(zip), c.budget, !c.members.empty()), c.code)
        << c.budget;
    EXPECT_EQ(parser.GetFileList().size(), c.listed) << c.budget;
  }
  ZipParse parser;
  const std::string log = CapturedLog([&] {
    parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/a", mebibyte}})), 10.0f, false);
  });
  EXPECT_EQ(log, ErrorLine("zip memory exceeds budget: 15.000000 -> 10.000000"));
}

TEST(ZipParseArchive, MalformedBytes) {
  const std::string zip = ZipOf({{"p/p.json", kDescription}, {"p/a.png", "abc"}});
  std::string bad_offset = zip;
  bad_offset[bad_offset.size() - 3] = '\x7f';  // central directory offset beyond the end
  const struct {
    std::string bytes;
    int code;
    const char* message;
  } cases[] = {
      {"", -8, "Invalid zip file: -8"},
      {"PK\x03", -8, "Invalid zip file: -8"},
      {zip.substr(0, zip.size() - 10), -8, "mz_zip_reader_init_file() failed!\n"},
      {zip.substr(0, zip.size() / 2), -8, "mz_zip_reader_init_file() failed!\n"},
      {bad_offset, -8, "mz_zip_reader_init_file() failed!\n"},
      {std::string(64, 'x'), -8, "mz_zip_reader_init_file() failed!\n"},
  };
  for (const auto& c : cases) {
    ZipParse parser;
    int code = 0;
    const std::string log =
        CapturedLog([&] { code = parser.LoadZipBuffer(ToBuffer(c.bytes), -1.0f, true); });
    EXPECT_EQ(code, c.code) << c.message;
    EXPECT_EQ(log, ErrorLine(c.message));
    EXPECT_FALSE(ZipParse::isZip(ToBuffer(c.bytes)));
  }
  EXPECT_TRUE(ZipParse::isZip(ToBuffer(zip)));
  ZipParse parser;
  EXPECT_EQ(parser.LoadZipBuffer(nullptr, -1.0f, true), -8);
}

TEST(ZipParseArchive, ReadFile) {
  const std::string png = dz_test::PatternPng(4, 4);
  ZipParse parser;
  ASSERT_EQ(parser.LoadZipBuffer(
                ToBuffer(ZipOf({{"PKG/PKG.json", kDescription}, {"PKG/IMG.PNG", png}, {"PKG/e", ""}})),
                -1.0f, true),
            0);
  ZipParse::BufferPtr bytes;
  ASSERT_TRUE(parser.ReadFile("pkg/img.png", bytes));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes->data), bytes->size), png);
  bytes.reset();
  EXPECT_FALSE(parser.ReadFile("PKG/missing.png", bytes));
  EXPECT_FALSE(parser.ReadFile("PKG/e", bytes));  // no bytes: not a file to hand out
  EXPECT_EQ(bytes, nullptr);
  // The member limit admits a member of exactly its size.
  parser.SetMemberLimit(png.size());
  EXPECT_TRUE(parser.ReadFile("PKG/IMG.PNG", bytes));
  parser.SetMemberLimit(png.size() - 1);
  EXPECT_FALSE(parser.ReadFile("PKG/IMG.PNG", bytes));
}

// A member larger than one read chunk (1 MiB) is inflated chunk after chunk
// into consecutive bytes of its buffer.
TEST(ZipParseArchive, MembersOverOneReadChunkReadWhole) {
  std::string big(2621443, '\0');  // 2.5 MiB and 3 bytes: two whole chunks and a part
  uint32_t state = 12345u;
  for (char& c : big) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  for (const bool store : {true, false}) {
    ZipParse parser;
    ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/p.json", kDescription}, {"p/big.bin", big}}, store)),
                                   -1.0f, true),
              0);
    ZipParse::BufferPtr bytes;
    ASSERT_TRUE(parser.ReadFile("p/big.bin", bytes)) << store;
    ASSERT_EQ(bytes->size, big.size()) << store;
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(bytes->data), bytes->size) == big) << store;
  }
}

// The parser keeps a buffer that owns its memory without copying it, and
// copies one that only wraps the caller's memory: entries read back intact
// after the caller drops its holder or overwrites its bytes.
TEST(ZipParseArchive, KeepsPackageBytesPastTheCaller) {
  const std::string content = "0123456789abcdef";
  const std::string zip = ZipOf({{"p/p.json", kDescription}, {"p/data", content}}, /*store=*/true);
  for (const bool owned : {true, false}) {
    std::string callers = zip;
    ZipParse::BufferPtr buffer =
        owned ? ToBuffer(zip)
              : std::make_shared<dovoradad::ar::GXMemoryBuffer>(&callers[0], callers.size(), nullptr);
    ZipParse parser;
    ASSERT_EQ(parser.LoadZipBuffer(buffer, -1.0f, true), 0) << owned;
    buffer.reset();
    std::fill(callers.begin(), callers.end(), '\0');
    ZipParse::BufferPtr bytes;
    ASSERT_TRUE(parser.ReadFile("p/data", bytes)) << owned;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes->data), bytes->size), content) << owned;
  }
  EXPECT_TRUE(ZipParse::isZip(ToBuffer(zip)));
  EXPECT_FALSE(ZipParse::isZip(ToBuffer("not a zip")));
}

// A stated size beyond what the member's bytes can hold is refused before
// its buffer is allocated: compressed bytes beyond the archive, or more than
// its stored bytes expand to (as they are, or by deflate's 1032 to 1). A
// shorter or a plausible but false one fails the read.
// A member stored with a compression method the reader does not know
// cannot be opened: the read fails and hands out nothing, the package's
// other members still read.
TEST(ZipParseArchive, AMemberInAnUnknownMethodFailsTheRead) {
  std::string zip = ZipOf({{"p/p.json", kDescription}, {"p/data", "0123456789abcdef"}}, true);
  // The method field of each header naming p/data (local headers: method
  // at 8, name at 30; central ones: 10 and 46).
  const struct {
    std::string signature;
    size_t method, name;
  } headers[] = {{std::string("PK\x03\x04", 4), 8, 30}, {std::string("PK\x01\x02", 4), 10, 46}};
  for (const auto& h : headers)
    for (size_t at = zip.find(h.signature); at != std::string::npos; at = zip.find(h.signature, at + 4))
      if (zip.compare(at + h.name, 6, "p/data") == 0) zip[at + h.method] = 95;
  ZipParse parser;
  ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(zip), -1.0f, false), 0);
  ZipParse::BufferPtr bytes;
  EXPECT_FALSE(parser.ReadFile("p/data", bytes));
  EXPECT_EQ(bytes, nullptr);
  EXPECT_TRUE(parser.ReadFile("p/p.json", bytes));
}

// An encrypted member can never be read (no call takes a password): the
// package is refused whole, naming it, rather than loading without it. A
// resource-fork copy and a folder entry are no files of the package and are
// not looked at.
TEST(ZipParseArchive, AnEncryptedMemberRefusesThePackage) {
  const std::string zip = ZipOf({{"p/p.json", kDescription},
                                 {"p/s/", ""},
                                 {"p/s/s_000.png", dz_test::PatternPng(2, 2)},
                                 {"__MACOSX/p/._p.json", "fork"}});
  for (const char* member : {"p/p.json", "p/s/s_000.png"}) {
    ZipParse parser;
    int code = 0;
    const std::string log = CapturedLog(
        [&] { code = parser.LoadZipBuffer(ToBuffer(dz_test::WithEncryptedFlag(zip, member)), -1.0f, true); });
    EXPECT_EQ(code, -8) << member;
    EXPECT_NE(log.find(std::string("package entry ") + member + " is encrypted"), std::string::npos)
        << log;
  }
  for (const char* member : {"__MACOSX/p/._p.json", "p/s/"}) {
    ZipParse parser;
    EXPECT_EQ(parser.LoadZipBuffer(ToBuffer(dz_test::WithEncryptedFlag(zip, member)), -1.0f, true), 0)
        << member;
  }
}

TEST(ZipParseArchive, StatedSizesThatLieFailTheRead) {
  std::string content;
  for (int i = 0; i < 8; ++i) content += "0123456789abcdef";  // 128 bytes that deflate shrinks
  // Only the uncompressed size of the central directory.
  const auto withSize = [](const std::string& zip, uint32_t size) {
    return dz_test::WithStatedInflatedSize(zip, size);
  };
  for (const bool store : {true, false}) {
    const std::string zip = ZipOf({{"p/p.json", kDescription}, {"p/data", content}}, store);
    const struct {
      std::string bytes;
      uint32_t stated;
      bool refused;
    } cases[] = {
        {dz_test::WithStatedSizes(zip, 8), 8, false},
        {dz_test::WithStatedSizes(zip, 1u << 20), 1u << 20, true},
        {dz_test::WithStatedSizes(zip, 0x80000000u), 0x80000000u, true},
        {dz_test::WithStatedSizes(zip, 0xFFFFFFF0u), 0xFFFFFFF0u, true},
        {withSize(zip, 200), 200, store},
        {withSize(zip, 1u << 20), 1u << 20, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.stated) + (store ? " stored" : " deflated"));
      ZipParse parser;
      ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(c.bytes), -1.0f, false), 0);
      ZipParse::BufferPtr bytes;
      const std::string log = CapturedLog([&] { EXPECT_FALSE(parser.ReadFile("p/data", bytes)); });
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(log.find("states " + std::to_string(c.stated) + " bytes, refused") != std::string::npos,
                c.refused)
          << log;
    }
  }
}

TEST(ZipParseDescription, Rules) {
  const struct {
    std::string json;
    int code;
    Strings types;
  } cases[] = {
      {R"({})", 0, {"2D"}},
      {R"({"stickerType":""})", 0, {"2D"}},
      {R"({"stickerType":7})", 0, {"2D"}},
      {R"({"stickerType":"2D_sound"})", 0, {"2D", "sound"}},
      {R"({"stickerType":"beautify_3d"})", 0, {"beautify"}},
      {R"({"stickerType":"filter_","soundParts":null})", 0, {"filter", "sound"}},
      {R"({"soundParts":[]})", 0, {"2D", "sound"}},
      {R"({"stickerType":"glitter"})", -32, {}},
      {R"({"stickerType":"2D","newPartField":["2.0"]})", 0, {"2D"}},
      {R"({"stickerType":"2D","newPartField":["2.0","2.5"]})", -8, {"2D"}},
      {R"({"stickerType":"2D","newPartField":["2.0","3.0"]})", 0, {"2D"}},
      {R"({"stickerType":"2D","newPartField":["2.0",3.0]})", -8, {"2D"}},
      {R"([1,2])", 0, {"2D"}},
      {R"({"stickerType":)", -8, {}},
      // The description is a C text: bytes after a NUL are not read.
      {std::string("{\"stickerType\":\"cat\"}\0garbage", 29), 0, {"cat"}},
  };
  for (const auto& c : cases) {
    ZipParse parser;
    EXPECT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/p.json", c.json}})), -1.0f, true), c.code)
        << c.json;
    EXPECT_EQ(parser.GetStickerTypes(), c.types) << c.json;
    if (c.code != 0) {
      EXPECT_TRUE(parser.GetDescription().empty()) << c.json;
    }
  }
  ZipParse parser;
  const std::string log = CapturedLog([&] {
    parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/p.json", R"({"stickerType":"glitter"})"}})), -1.0f,
                         true);
  });
  EXPECT_EQ(log, ErrorLine("unsupported stiker type: glitter"));
}

// A package of one part kind names only that word: each accepted word must
// load alone (a misspelt entry would refuse its packages). "beautify_3d" is
// in the set too, but a description cannot name it: "_" splits the words.
// Words are compared as written.
TEST(ZipParseDescription, EveryAcceptedWordLoadsAloneAndCaseMatters) {
  const char* const accepted[] = {
      "2D",          "3Dv2",      "faceMorph",      "faceDeformation", "faceMatting",
      "faceStretch", "avatar",    "beautify",       "filter",          "sound",
      "backgroundEdge", "particle", "faceExchange", "avatarMakeup",    "slam",
      "sticker",     "maskFill",  "3dfacematte",    "tryOn",           "gan",
      "3DMicroPlastic", "facemeshEffect", "cat",    "dog",             "3dShoes",
      "3dWrist",     "sparkleFilter"};
  for (const char* word : accepted) {
    ZipParse parser;
    const std::string json = std::string(R"({"stickerType":")") + word + "\"}";
    EXPECT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/p.json", json}})), -1.0f, true), 0) << word;
    EXPECT_EQ(parser.GetStickerTypes(), Strings{word});
  }
  for (const char* word : {"2d", "3dwrist", "3DWrist", "3dshoes", "Cat", "beautify3d"}) {
    ZipParse parser;
    const std::string json = std::string(R"({"stickerType":")") + word + "\"}";
    const std::string log = CapturedLog([&] {
      EXPECT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/p.json", json}})), -1.0f, true), -32)
          << word;
    });
    EXPECT_EQ(log, ErrorLine(std::string("unsupported stiker type: ") + word));
  }
}

TEST(ZipParseDescription, DeepJsonIsRefused) {
  const std::string deep = std::string(201, '[') + std::string(201, ']');
  const std::string fine = "{\"a\":" + std::string(199, '[') + std::string(199, ']') + "}";
  for (const auto& c : {std::make_pair(deep, -8), std::make_pair(fine, 0)}) {
    ZipParse parser;
    std::string log = CapturedLog([&] {
      EXPECT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/p.json", c.first}})), -1.0f, true),
                c.second);
    });
    if (c.second != 0) {
      EXPECT_NE(log.find("Invalid json format: "), std::string::npos);
    }
  }
}

// A folder entry is known by the "/" that ends its name or, from writers
// that leave it off, by the DOS directory bit of its attributes: neither is
// listed as a file, while an empty file is.
TEST(ZipParseListing, FolderEntriesAreNotFiles) {
  std::string zip = ZipOf({{"p/p.json", kDescription}, {"p/sub/", ""}, {"p/bare", ""}, {"p/empty", ""}});
  const std::string central("PK\x01\x02", 4);  // external attributes at 38, name at 46
  for (size_t at = zip.find(central); at != std::string::npos; at = zip.find(central, at + 4))
    if (zip.compare(at + 46, 6, "p/bare") == 0) zip.replace(at + 38, 4, std::string("\x10\0\0\0", 4));
  ZipParse parser;
  ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(zip), -1.0f, true), 0);
  EXPECT_EQ(parser.GetFileList(), (Strings{"p/p.json", "p/empty"}));
}

// Writers on other systems name the same files their own way: folders
// separated by "\" (as older Windows archivers write them) or archived
// folders under "./" (as tar-style archivers do). The package knows its
// files by their "/" names, exact or in other ASCII case.
TEST(ZipParseListing, OtherWritersNamesAreThePackagesNames) {
  const std::string frame = dz_test::PatternPng(2, 2);
  const Members cases[] = {
      {{"pkg\\", ""}, {"pkg\\pkg.json", kDescription}, {"pkg\\s\\", ""}, {"pkg\\s\\s_000.png", frame}},
      {{"./pkg/", ""}, {"./pkg/pkg.json", kDescription}, {"./pkg/s/s_000.png", frame}},
      {{"././pkg/pkg.json", kDescription}, {".\\pkg\\s/s_000.png", frame}},
  };
  for (const Members& members : cases) {
    SCOPED_TRACE(members[0].first);
    ZipParse parser;
    ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf(members)), -1.0f, true), 0);
    EXPECT_EQ(parser.GetPackageName(), "pkg");
    EXPECT_EQ(parser.GetDescriptionPath(), "pkg/pkg.json");
    EXPECT_EQ(parser.GetFileList(), (Strings{"pkg/pkg.json", "pkg/s/s_000.png"}));
    for (const char* path : {"pkg/s/s_000.png", "PKG/S/S_000.PNG"}) {
      ZipParse::BufferPtr bytes;
      ASSERT_TRUE(parser.ReadFile(path, bytes)) << path;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data), bytes->size), frame);
    }
  }
}

// Names that differ only by the writer's separator, or only in case, name
// one file: a read gets the first entry of that name (exact before other
// case), as a lookup of the stored names always did.
TEST(ZipParseListing, OfEntriesNamedAlikeTheFirstIsRead) {
  ZipParse parser;
  ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"pkg/pkg.json", kDescription},
                                                 {"pkg/a.png", "first"},
                                                 {"pkg\\a.png", "second"},
                                                 {"PKG/A.PNG", "third"},
                                                 {"pkg/B.png", "fourth"},
                                                 {"pkg/b.PNG", "fifth"}})),
                                 -1.0f, true),
            0);
  for (const auto& c : {std::make_pair("pkg/a.png", "first"), std::make_pair("PKG/A.PNG", "third"),
                        std::make_pair("Pkg/A.png", "first"), std::make_pair("pkg/b.png", "fourth")}) {
    ZipParse::BufferPtr bytes;
    ASSERT_TRUE(parser.ReadFile(c.first, bytes)) << c.first;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data), bytes->size), c.second) << c.first;
  }
}

TEST(ZipParseListing, ListFindAndIndex) {
  ZipParse parser;
  ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"pkg/pkg.json", kDescription},
                                                 {"pkg/img/a.png", "1"},
                                                 {"pkg/img2/a.png", "2"},
                                                 {"other/pkg/img/a.png", "3"}})),
                                 -1.0f, true),
            0);
  const struct {
    const char* folder;
    bool prefix_only;
    Strings out;
  } cases[] = {
      {"pkg/img", true, {"pkg/img/a.png"}},
      {"pkg/img/", true, {"pkg/img/a.png"}},
      {"pkg/img", false, {"pkg/img/a.png", "other/pkg/img/a.png"}},
      {"pkg/img2/a.png", true, {"pkg/img2/a.png"}},  // an image names itself
      {"", true, parser.GetFileList()},
      {"nothing", false, {}},
  };
  for (const auto& c : cases) {
    Strings out = {"stale"};
    EXPECT_TRUE(parser.ListFiles(c.folder, out, c.prefix_only));
    EXPECT_EQ(out, c.out) << c.folder;
  }
  std::string found;
  EXPECT_TRUE(parser.FindFile("img2", found));
  EXPECT_EQ(found, "pkg/img2/a.png");
  EXPECT_TRUE(parser.FindFile("", found));
  EXPECT_EQ(found, "pkg/pkg.json");
  EXPECT_FALSE(parser.FindFile("zzz", found));
  EXPECT_TRUE(parser.GetFileAt(3, found));
  EXPECT_EQ(found, "other/pkg/img/a.png");
  EXPECT_FALSE(parser.GetFileAt(4, found));
  EXPECT_FALSE(parser.GetFileAt(-1, found));
}

TEST(ZipParseFolder, EstimateBudgetAndRefusals) {
  TempFolder root;
  const std::string mebibyte(1 << 20, 'r');
  root.Write("fx/fx.json", "");  // an empty description weighs nothing
  root.Write("fx/a.raw", mebibyte);
  root.Write("fx/sub/b.png", mebibyte);
  root.Write("fx/.hidden/c.png", mebibyte);
  root.Write("fx/.d.png", mebibyte);
  // 2 MiB × ((1.6 + 15 × 2) / 3): the description counts as a file.
  const float three_files = 2097152.0f * ((1.6f + 30.0f) / 3.0f) / 1048576.0f;
  const std::string path = root.path() + "/fx";
  const struct {
    float budget;
    int code;
  } cases[] = {{-1.0f, 0}, {0.0f, -3}, {three_files, -3}, {std::nextafter(three_files, 100.0f), 0}};
  for (const auto& c : cases) {
    ZipParse parser;
    EXPECT_EQ(parser.LoadFolder(path, false, c.budget), c.code) << c.budget;
    Strings listed = parser.GetFileList();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Strings{"fx/a.raw", "fx/fx.json", "fx/sub/b.png"}));
    EXPECT_EQ(parser.GetPackageName(), "fx");
  }

  TempFolder webm;
  webm.Write("w/w.json", kDescription);
  webm.Write("w/clip.webm", "x");
  ZipParse refused;
  std::string log = CapturedLog([&] { EXPECT_EQ(refused.LoadFolder(webm.path() + "/w", true, -1.0f), -8); });
  EXPECT_EQ(log, ErrorLine(".webm is not supported in AddPackage/ChangePackage"));

  ZipParse trailing;
  log = CapturedLog([&] { EXPECT_EQ(trailing.LoadFolder(path + "/", true, -1.0f), -8); });
  EXPECT_EQ(log, ErrorLine("cannot find " + path + "//.json\n"));
  EXPECT_EQ(trailing.GetPackageName(), "");
}

TEST(ZipParseFolder, SixteenPointSixMegabytes) {
  // A hidden description is read but not counted: one .raw and one .png
  // file of 1 MiB weigh 2 × ((1.6 + 15) / 2) = 16.6 MB exactly.
  TempFolder root;
  const std::string mebibyte(1 << 20, 'r');
  root.Write(".q/.q.json", kDescription);
  root.Write(".q/a.raw", mebibyte);
  root.Write(".q/b.png", mebibyte);
  ZipParse at, above;
  EXPECT_EQ(at.LoadFolder(root.path() + "/.q", true, 16.6f), -3);
  EXPECT_EQ(above.LoadFolder(root.path() + "/.q", true, std::nextafter(16.6f, 100.0f)), 0);
  EXPECT_EQ(above.GetStickerTypes(), Strings{"2D"});
}

TEST(ZipParseFolder, ASingleCountedFileIsWeighed) {
  // The description alone is one file, not .raw: its bytes × 15.
  TempFolder root;
  root.Write("one/one.json", kDescription);
  const float weight = static_cast<float>(kDescription.size()) * 15.0f / 1048576.0f;
  ZipParse at, above;
  EXPECT_EQ(at.LoadFolder(root.path() + "/one", true, weight), -3);
  EXPECT_EQ(above.LoadFolder(root.path() + "/one", true, std::nextafter(weight, 1.0f)), 0);
  EXPECT_EQ(above.GetFileList(), Strings{"one/one.json"});
}

TEST(ZipParseFolder, WalkAndReads) {
  TempFolder root;
  root.Write("outside.txt", "secret");
  root.Write("pkg/pkg.json", kDescription);
  root.Write("pkg/img/a.png", "abc");
  root.Write("pkg/zero.bin", "");
  root.Link("..", "pkg/img/loop");              // a folder link: not followed
  root.Link("../outside.txt", "pkg/linked.txt");  // a file link: a file
  ZipParse parser;
  ASSERT_EQ(parser.LoadFolder(root.path() + "/pkg", true, -1.0f), 0);
  Strings listed = parser.GetFileList();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Strings{"pkg/img/a.png", "pkg/linked.txt", "pkg/pkg.json", "pkg/zero.bin"}));
  ZipParse::BufferPtr bytes;
  ASSERT_TRUE(parser.ReadFile("pkg/img/a.png", bytes));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes->data), bytes->size), "abc");
  bytes.reset();
  EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(parser.ReadFile("pkg/zero.bin", bytes)); }), "");
  // Names from descriptions reach nothing outside the listed files.
  for (const char* name : {"pkg/../outside.txt", "outside.txt", "pkg/img/loop/outside.txt"}) {
    const std::string log = CapturedLog([&] { EXPECT_FALSE(parser.ReadFile(name, bytes)) << name; });
    EXPECT_NE(log.find("fail to read file"), std::string::npos);
  }
  EXPECT_EQ(bytes, nullptr);
}

TEST(ZipParseFolder, DotNamedPackageWeighsNothing) {
  // Every file is hidden, the description included: no counted file gives
  // the estimate 0 (a budget of 0 refuses, a positive one accepts).
  TempFolder root;
  root.Write(".fx/.fx.json", kDescription);
  ZipParse zero, positive;
  EXPECT_EQ(zero.LoadFolder(root.path() + "/.fx", true, 0.0f), -3);
  EXPECT_EQ(positive.LoadFolder(root.path() + "/.fx", true, 1e-30f), 0);
  EXPECT_TRUE(positive.GetFileList().empty());
  EXPECT_EQ(positive.GetStickerTypes(), Strings{"2D"});
}

TEST(ZipParseDecoder, FirstThreeImagesOfEachRun) {
  const std::string png = dz_test::PatternPng(3, 2);
  ZipParse parser;
  ASSERT_EQ(parser.LoadZipBuffer(ToBuffer(ZipOf({{"p/p.json", kDescription},
                                                 {"p/a_001.png", png},
                                                 {"p/a_002.png", png},
                                                 {"p/a_003.png", png},
                                                 {"p/a_004.png", png},
                                                 {"p/single.png", png},
                                                 {"p/b_1.png", png},
                                                 {"p/b_2.png", "not a png"}})),
                                 -1.0f, true),
            0);
  ZipParse::ImageMap images;
  // Fetching stops the thread, so the test waits until the decoder has gone
  // through its queue: the broken image is queued last (archive order), and
  // its error line is the decoder's last act. The logger writes into a file
  // of its own meanwhile, which the test reads back as it grows.
  const std::string log_path = testing::TempDir() + "dz_zip_decoder_" +
                               std::to_string(reinterpret_cast<uintptr_t>(&parser)) + ".txt";
  ASSERT_EQ(dovoradad::Logger::instance().redirect(log_path.c_str(), true), 0);
  const std::string last_line = "fail to decode sticker img: p/b_2.png";
  auto log_text = [&] {
    std::ifstream in(log_path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  parser.StartParseBufferThread();
  // A bound only against a hang; a passing run leaves the loop as soon as
  // the line is written.
  for (int i = 0; i < 120000 && log_text().find(last_line) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  parser.FetchParsedImages(images);
  dovoradad::Logger::instance().redirect(nullptr, false);
  const std::string log = log_text();
  std::remove(log_path.c_str());
  EXPECT_NE(log.find(last_line), std::string::npos);
  Strings names;
  for (const auto& image : images) {
    names.push_back(image.first);
    EXPECT_EQ(image.second->width, 3);
    EXPECT_EQ(image.second->stride, 12);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"p/a_001.png", "p/a_002.png", "p/a_003.png", "p/b_1.png"}));
}

}  // namespace
