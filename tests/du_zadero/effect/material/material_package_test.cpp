// Material packages read from memory and files, with archives that lie
// about their contents, and the in-memory writer's round trip per level.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "effect/material/material_package.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "log_capture.h"

namespace {

using namespace dovoradad::ar;

// Takes the length from the buffer, so zero bytes in the content are compared too. The name must
// be present in the map: operator[] on a missing one gives a null pointer, which this would
// dereference.
std::string Text(const std::shared_ptr<GXMemoryBuffer>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->data), buffer->size);
}

// The null path makes the reader take the bytes in memory instead of a file.
int ReadBytes(const std::string& bytes, MaterialMap& out) {
  return ReadMaterialPackage(nullptr, bytes.data(), static_cast<int64_t>(bytes.size()), out);
}

// Appends the lowest byte first, as zip fields require: 0x04034b50 in 4 bytes becomes 50 4b 03 04,
// the "PK\3\4" at the start of a member. Bits above the given width are dropped.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A stored zip written byte by byte, for names other writers refuse.
std::string HandZip(const std::vector<std::pair<std::string, std::string>>& members) {
  // Local records go straight to out, while directory records gather in central, because the
  // directory has to follow all member data.
  std::string out, central;
  for (const auto& m : members) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.second.data()), static_cast<uInt>(m.second.size())));
    // Taken before the loop below appends the local record, since the directory entry must point
    // at that record's first byte.
    const size_t offset = out.size();
    // The two records share the run of fields from the version needed to the extra length, so one
    // pass serves both and the directory-only fields are added by condition.
    for (std::string* record : {&out, &central}) {
      const bool isCentral = record == &central;
      Put(*record, isCentral ? 0x02014b50 : 0x04034b50, 4);
      // Version made by, a field that only the directory record has.
      if (isCentral) Put(*record, 20, 2);
      Put(*record, 20, 2);  // version needed
      Put(*record, 0, 2);   // flags
      Put(*record, 0, 2);   // stored
      Put(*record, 0, 4);   // time, date
      Put(*record, crc, 4);
      // Compressed size, then uncompressed size; they are equal because the content is stored.
      Put(*record, m.second.size(), 4);
      Put(*record, m.second.size(), 4);
      // Only the length of the name goes here. Its bytes follow the fixed fields, after the
      // directory-only ones where those exist.
      Put(*record, m.first.size(), 2);
      Put(*record, 0, 2);  // extra
      if (isCentral) {
        Put(*record, 0, 2);  // comment
        Put(*record, 0, 2);  // disk
        Put(*record, 0, 2);  // internal attributes
        Put(*record, 0, 4);  // external attributes
        Put(*record, offset, 4);
      }
      *record += m.first;
      if (!isCentral) *record += m.second;
    }
  }
  // Must be read before central is appended, or the end record would point past the directory.
  const size_t centralOffset = out.size();
  out += central;
  // The end record: signature, two disk numbers, the entry count for this disk and in total,
  // directory size and offset, and comment length. That makes 4 + 4 + 2 + 2 + 4 + 4 + 2 = 22
  // bytes.
  Put(out, 0x06054b50, 4);
  Put(out, 0, 4);
  Put(out, members.size(), 2);
  Put(out, members.size(), 2);
  Put(out, central.size(), 4);
  Put(out, centralOffset, 4);
  Put(out, 0, 2);
  return out;
}

// The stored bytes of a member flipped: sizes right, CRC wrong.
std::string WithFlippedByte(std::string zip, const std::string& content) {
  // The content has to sit uncompressed in the archive, or find has nothing to return as an index.
  // For the 'x' content used below, the first byte goes from 0x78 to 0x2d.
  const size_t at = zip.find(content);
  zip[at] = static_cast<char>(zip[at] ^ 0x55);
  return zip;
}

TEST(MaterialPackage, ArchivesFromMemory) {
  // 300 bytes, so the stated sizes 299 and 301 below are each wrong by a single byte.
  const std::string pixels(300, 'x');
  const std::string good = dz_test::ZipOf({{"lut/white.png", pixels}, {"a.txt", "alpha"}}, true);
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::vector<std::string> names;
  } cases[] = {
      {"two members", good, 0, {"a.txt", "lut/white.png"}},
      {"directory and mac folder entries",
       HandZip({{"dir/", ""}, {"__MACOSX/._a", "m"}, {"dir/file.png", "p"}}), 0,
       {"dir/file.png"}},
      {"only mac entries", dz_test::ZipOf({{"__MACOSX/x/y", "m"}}), 0, {}},
      {"unsafe names skipped",
       HandZip({{"/abs.png", "1"}, {"a/../b.png", "2"}, {"..", "3"}, {"c\x01.png", "4"},
                {"\\w\\x.png", "6"}, {"a/..b/ok.png", "5"}}),
       0, {"a/..b/ok.png"}},
      // Folders separated by "\\" and archived folders under "./", as other
      // writers name them, are the same "/" names; ".." stays refused, and
      // so does a name the rewrite makes absolute (".//" and "./\\" give "/").
      {"names of other writers",
       HandZip({{"res\\", ""}, {"res\\res.json", "j"}, {"./res/w.png", "w"},
                {".\\res\\sub\\r.png", "r"}, {"./../up.png", "u"}, {".\\..\\up.png", "u"},
                {".//abs.png", "a"}, {"./\\abs.png", "a"}}),
       0, {"res/res.json", "res/sub/r.png", "res/w.png"}},
      {"CRC lie", WithFlippedByte(good, pixels), -8, {"a.txt"}},
      {"stated size smaller", dz_test::WithStatedSizes(good, 299), -8, {}},
      {"stated size larger", dz_test::WithStatedSizes(good, 301), -8, {}},
      {"3 GiB stated", dz_test::WithStatedSizes(good, 3u << 30), -8, {}},
      {"truncated", good.substr(0, good.size() - 30), -8, {}},
      {"not a zip", std::string(64, 'q'), -8, {}},
      {"four bytes", "PK\3\4", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh map for each case keeps entries of an earlier archive out of the name list, which
    // follows map order: a.txt comes before lut/white.png although it was added second.
    MaterialMap out;
    EXPECT_EQ(ReadBytes(c.bytes, out), c.result);
    if (c.result != 0 && c.names.empty()) continue;
    std::vector<std::string> names;
    for (const auto& entry : out) names.push_back(entry.first);
    if (c.result == 0) {
      EXPECT_EQ(names, c.names);
    }
  }
  MaterialMap out;
  ASSERT_EQ(ReadBytes(good, out), 0);
  EXPECT_EQ(Text(out["lut/white.png"]), pixels);
  // -1 answers input turned down for its pointer or size, as with the four bytes above, while the
  // 64 bytes that are no zip got -8.
  EXPECT_EQ(ReadMaterialPackage(nullptr, nullptr, 100, out), -1);
  EXPECT_EQ(ReadMaterialPackage(nullptr, good.data(), -1, out), -1);
}

// An encrypted member cannot be read without a password, which no call
// takes: the package is refused, the log naming the member and why.
TEST(MaterialPackage, AnEncryptedMemberIsRefusedByName) {
  // Only one of the two members is flagged, yet the whole read fails; the readable res.json does
  // not turn it into a success.
  const std::string zip = dz_test::WithEncryptedFlag(
      dz_test::ZipOf({{"res/res.json", "{}"}, {"res/w.png", "w"}}), "res/w.png");
  MaterialMap out;
  int code = 0;
  const std::string log = dz_test::CapturedLog([&] { code = ReadBytes(zip, out); });
  EXPECT_EQ(code, -8);
  EXPECT_NE(log.find("package entry res/w.png is encrypted"), std::string::npos) << log;
  // A folder entry and a resource-fork copy are no files of the package:
  // flagged, they are passed over as before.
  const std::string plain = dz_test::ZipOf(
      {{"res/", ""}, {"res/res.json", "{}"}, {"__MACOSX/res/._w.png", "fork"}, {"res/w.png", "w"}});
  for (const char* member : {"res/", "__MACOSX/res/._w.png"}) {
    MaterialMap kept;
    EXPECT_EQ(ReadBytes(dz_test::WithEncryptedFlag(plain, member), kept), 0) << member;
    // The two files left are res/res.json and res/w.png, whichever of the other two members
    // carries the flag.
    EXPECT_EQ(kept.size(), 2u) << member;
  }
}

TEST(MaterialPackage, TooManyEntries) {
  GXZipWriter writer;
  // 70000 is more than 65535, the largest count that the two-byte fields of the end record can
  // hold.
  for (int i = 0; i < 70000; ++i) ASSERT_TRUE(writer.addFile(std::to_string(i), "", 0, 0));
  const std::shared_ptr<GXMemoryBuffer> zip = writer.finishToBuffer();
  // The writer has to succeed here, so that the refusal below is the reader's own and not the
  // result of a failed build.
  ASSERT_NE(zip->data, nullptr);
  MaterialMap out;
  EXPECT_EQ(ReadMaterialPackage(nullptr, zip->data, static_cast<int64_t>(zip->size), out), -8);
  EXPECT_TRUE(out.empty());
}

TEST(MaterialPackage, Files) {
  dz_test::TempFolder folder;
  folder.Write("empty.zip", "");
  folder.Write("p.zip", dz_test::ZipOf({{"a", "b"}}));
  MaterialMap out;
  dz_test::LogCapture log;
  // A path that cannot be opened gives -7 with the system's reason in the log, while a file that
  // opens but holds nothing gives -3.
  EXPECT_EQ(ReadMaterialPackage((folder.path() + "/none.zip").c_str(), nullptr, 0, out), -7);
  EXPECT_NE(log.text().find("No such file or directory"), std::string::npos);
  EXPECT_EQ(ReadMaterialPackage((folder.path() + "/empty.zip").c_str(), nullptr, 0, out), -3);
  // A folder has no size a read can trust.
  EXPECT_NE(ReadMaterialPackage(folder.path().c_str(), nullptr, 0, out), 0);
  // The map that went through the failed reads is used again and still takes a good package.
  EXPECT_EQ(ReadMaterialPackage((folder.path() + "/p.zip").c_str(), nullptr, 0, out), 0);
  EXPECT_EQ(Text(out["a"]), "b");
}

TEST(ZipWriter, RoundTripPerLevel) {
  std::string frame(65536, '\0');
  // Each value fills 64 bytes and the pattern repeats after 256 * 64 = 16384 bytes, so the frame
  // deflates far below the limit checked further down, 65536 / 8 = 8192 bytes.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>((i / 64) & 0xff);
  for (const int level : {0, 1, 2, 3, 4, 9, -1}) {
    SCOPED_TRACE(level);
    GXZipWriter writer;
    ASSERT_TRUE(writer.isOpen());
    EXPECT_TRUE(writer.addFile("frame.rgba", frame.data(), frame.size(), level));
    EXPECT_TRUE(writer.addFile("note.txt", "first", 5, level));
    // The second add under the same name takes the place of the first, which is why two entries
    // and not three are read back.
    EXPECT_TRUE(writer.addFile("note.txt", "second", 6, level));  // replaces
    const std::shared_ptr<GXMemoryBuffer> zip = writer.finishToBuffer();
    ASSERT_NE(zip->data, nullptr);
    // Finishing closes the writer, so a later add is refused.
    EXPECT_FALSE(writer.addFile("late", "x", 1, level));

    MaterialMap out;
    ASSERT_EQ(ReadMaterialPackage(nullptr, zip->data, static_cast<int64_t>(zip->size), out), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Text(out["frame.rgba"]), frame);
    EXPECT_EQ(Text(out["note.txt"]), "second");

    // The archive is opened again with libzip itself, because the map read above gives the
    // contents but not the compression method.
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes. They stay with the zip buffer, which must outlive
    // the archive opened over them.
    zip_source_t* source = zip_source_buffer_create(zip->data, zip->size, 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, "frame.rgba", 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    if (level != 0) {
      EXPECT_LT(stat.comp_size, frame.size() / 8);
    }
    // Closes the archive without writing anything back and releases the source, which the archive
    // took over when it opened.
    zip_discard(archive);
    zip_error_fini(&error);
  }
}

TEST(ZipWriter, EmptyLimitsAndFinish) {
  {
    GXZipWriter writer;
    const std::shared_ptr<GXMemoryBuffer> zip = writer.finishToBuffer();
    // With no members the archive is the 22-byte end record alone.
    ASSERT_EQ(zip->size, 22u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zip->data), 4), "PK\5\6");
    MaterialMap out;
    EXPECT_EQ(ReadMaterialPackage(nullptr, zip->data, 22, out), 0);
    EXPECT_TRUE(out.empty());
    // Even a finished writer returns a buffer object, with size 0, so the pointer can be followed
    // without a check.
    EXPECT_TRUE(writer.finishToBuffer()->size == 0);  // no longer open
  }
  {
    GXZipWriter writer;
    const char byte = 1;
    // The pointer covers a single byte, so the size has to be refused before any content is read.
    EXPECT_FALSE(writer.addFile("big", &byte, GXZipWriter::kMaxTotalBytes + 1, 1));
    EXPECT_FALSE(writer.addFile("null", nullptr, 5, 1));
    // The two refused adds leave the writer usable, and neither name appears as a failure later.
    EXPECT_TRUE(writer.addFile("ok", &byte, 1, 1));
    void* data = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(writer.finish(&data, &size));
    MaterialMap out;
    EXPECT_EQ(ReadMaterialPackage(nullptr, data, static_cast<int64_t>(size), out), 0);
    EXPECT_EQ(Text(out["ok"]), std::string(1, '\1'));
    // The block from finish belongs to the caller, who gives it back with free.
    std::free(data);
    EXPECT_FALSE(writer.finish(nullptr, nullptr));
  }
}

}  // namespace
