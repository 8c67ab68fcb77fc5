#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "caffe/proto/wire_parse.h"
#include "largest_allocation.h"
#include "model/gx_model.pb.h"
#include "model_resource.h"
#include "package_writer.h"
#include "parse_member.h"

namespace {

using dz_test::TarMember;
using protector::EntryList;
using protector::ResourcePtr;

ResourcePtr OverString(const std::string& bytes) {
  auto* b = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  return std::make_shared<protector::MemoryModelResource>(b, b + bytes.size());
}

std::string ReadAll(protector::ModelResource& r) {
  std::string out(static_cast<size_t>(r.Size()), '\0');
  r.Seek(0);
  if (!out.empty()) {
    EXPECT_EQ(r.Read(&out[0], out.size(), 1), 1u);
  }
  return out;
}

TEST(TarWalk, RegularFilesInOrderAtBlockOffsets) {
  const std::string bytes = dz_test::WriteTar({{"meta.conf.bin", "meta"},
                                               {"dir/", "", '5'},
                                               {"a", std::string(513, 'a')},
                                               {"empty", ""},
                                               {"b", "bee"},
                                               {"b", "second b"}});
  ResourcePtr root = OverString(bytes);
  const EntryList entries = protector::read_tar_entries(root);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0]->name(), "meta.conf.bin");
  EXPECT_EQ(entries[1]->name(), "a");
  EXPECT_EQ(entries[2]->name(), "empty");
  EXPECT_EQ(entries[2]->Size(), 0u);
  // Data offsets: header 0, data 512; dir header 1024; a at 2048 (+1024);
  // empty's header at 3072, its data 3584, b's header directly after.
  EXPECT_EQ(entries[1]->Data() - root->Data(), 2048);
  EXPECT_EQ(entries[3]->Data() - root->Data(), 4096);
  EXPECT_EQ(ReadAll(*entries[1]), std::string(513, 'a'));
  EXPECT_EQ(ReadAll(*protector::find_entry(entries, "b")), "bee");
  EXPECT_EQ(protector::find_entry(entries, "B"), nullptr);
}

// Only regular files ('0') are members: links, directories and extended
// headers are walked over.
TEST(TarWalk, OnlyRegularFilesAreEntries) {
  const std::string tar = dz_test::WriteTar({{"hard", "", '1'},
                                             {"soft", "", '2'},
                                             {"pax", "path=x\n", 'x'},
                                             {"global", "path=y\n", 'g'},
                                             {"file", "f"}});
  const EntryList entries = protector::read_tar_entries(OverString(tar));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->name(), "file");
}

TEST(TarWalk, LongNameCutAt99) {
  const std::string name(100, 'n');
  const std::string tar = dz_test::WriteTar({{name, "x"}});
  const EntryList entries = protector::read_tar_entries(OverString(tar));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->name(), std::string(99, 'n'));
}

// A header is 512 bytes; its size field sits at 124..135.
std::string WithSizeField(std::string tar, const char* field) {
  std::memset(&tar[124], 0, 12);
  std::memcpy(&tar[124], field, std::strlen(field) < 12 ? std::strlen(field) : 12);
  return tar;
}

TEST(TarWalk, MalformedArchivesEndTheWalk) {
  const std::string good = dz_test::WriteTar({{"a", "abc"}, {"b", "def"}});
  // cut: the walk reports a member or header that runs past the end.
  struct Case {
    const char* what;
    std::string bytes;
    size_t entries;
    bool cut;
    uint64_t first_size = 3;
  } cases[] = {
      {"size past the end", WithSizeField(good, "77777777"), 0, true},
      {"size of 2 GiB", WithSizeField(good, "20000000000"), 0, true},
      {"twelve digits with no terminator", WithSizeField(good, "777777777777"), 0, true},
      {"leading blanks", WithSizeField(good, "   3"), 2, false},
      {"blanks of every kind", WithSizeField(good, "\t\n\v\f\r 3"), 2, false},
      {"last data unpadded", good.substr(0, 512 + 3), 1, false},
      {"no digits reads 0", WithSizeField(good, "x"), 1, false, 0},
      {"bad magic", [&] { std::string t = good; t[257] = 'X'; return t; }(), 0, false},
      {"truncated second header", good.substr(0, 1024 + 100), 1, true},
      {"trailing garbage", good.substr(0, 2048) + std::string(512, 'g'), 2, false},
      {"short trailing garbage after the end blocks", good + std::string(100, 'g'), 2, false},
      // Octal digits stop at the first other character, as "%lo" does.
      {"an 8 ends the digits", WithSizeField(good, "38"), 2, false},
      {"all twelve bytes are digits", WithSizeField(good, "000000000003"), 2, false},
      {"magic cut after four letters", [&] { std::string t = good; t[261] = 'X'; return t; }(), 0, false},
      {"a short file that is no archive", std::string(100, 'z'), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    protector::TarCut cut;
    const EntryList entries = protector::read_tar_entries(OverString(c.bytes), &cut);
    EXPECT_EQ(entries.size(), c.entries);
    EXPECT_EQ(cut.cut, c.cut);
    if (!entries.empty()) {
      EXPECT_EQ(entries[0]->Size(), c.first_size);
    }
    for (const auto& e : entries) EXPECT_LE(e->Size(), c.bytes.size());
  }
  EXPECT_TRUE(protector::read_tar_entries(nullptr).empty());
}

// A copy stopped part-way: the walk names the member (or the header) it
// stopped at, the bytes that member needs and the bytes left, whether the
// archive is a memory range or a member of another archive. Cuts that lose
// no member byte (in a member's padding or the end blocks) are whole; a cut
// exactly between members cannot show.
TEST(TarWalk, CutArchivesSayWhereAndHowShort) {
  // "m": header 0, data 512..1112; "b": header 1536, data 2048..2148; end
  // blocks 2560..3584.
  const std::string tar = dz_test::WriteTar({{"m", std::string(600, 'm')}, {"b", std::string(100, 'b')}});
  struct Case {
    size_t length;
    size_t entries;
    bool cut;
    const char* member;
    uint64_t offset, needed, left;
  } cases[] = {
      {261, 0, false, "", 0, 0, 0},     // short of the first header's whole magic
      {262, 0, true, "", 0, 512, 262},  // the first header, its magic just there
      {300, 0, true, "", 0, 512, 300},
      {800, 0, true, "m", 512, 600, 288},
      {1111, 0, true, "m", 512, 600, 599},  // one byte of "m" short
      {1112, 1, false, "", 0, 0, 0},  // in the padding: every byte of "m" there
      {1536, 1, false, "", 0, 0, 0},  // between members
      {1536 + 100, 1, true, "", 1536, 512, 100},
      {2100, 1, true, "b", 2048, 100, 52},
      {2560 + 100, 2, false, "", 0, 0, 0},  // in the end blocks
      {tar.size() - 1, 2, false, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string cut_bytes = tar.substr(0, c.length);
    // The same bytes as a member of a whole outer archive.
    const std::string outer = dz_test::WriteTar({{"pad", "p"}, {"inner", cut_bytes}});
    const EntryList outer_entries = protector::read_tar_entries(OverString(outer));
    ASSERT_EQ(outer_entries.size(), 2u);
    for (const ResourcePtr& root : {OverString(cut_bytes), ResourcePtr(outer_entries[1])}) {
      SCOPED_TRACE(testing::Message() << "cut at " << c.length << ", kind " << root->Kind());
      protector::TarCut cut;
      const EntryList entries = protector::read_tar_entries(root, &cut);
      EXPECT_EQ(entries.size(), c.entries);
      EXPECT_EQ(cut.cut, c.cut);
      EXPECT_EQ(cut.member, c.member);
      EXPECT_EQ(cut.offset, c.offset);
      EXPECT_EQ(cut.needed, c.needed);
      EXPECT_EQ(cut.left, c.left);
    }
  }
}

// A member, a memory range and a file read alike.
TEST(MemberView, ReadsOnlyWholeItemsInside) {
  const std::string digits = "0123456789";
  const std::string tar = dz_test::WriteTar({{"m", digits}});
  ResourcePtr root = OverString(tar);
  const EntryList entries = protector::read_tar_entries(root);
  ASSERT_EQ(entries.size(), 1u);
  dz_test::TempFile file(digits, ".bin");
  for (const ResourcePtr& r :
       {ResourcePtr(entries[0]), OverString(digits),
        ResourcePtr(std::make_shared<protector::FileModelResource>(file.path().c_str()))}) {
    SCOPED_TRACE(r->Kind());
    protector::ModelResource& m = *r;
    char buf[16] = {0};
    m.Seek(8);
    EXPECT_EQ(m.Read(buf, 4, 2), 0u);  // 2 bytes left: no whole 4-byte item
    m.Seek(4);
    EXPECT_EQ(m.Read(buf, 4, 5), 1u);
    EXPECT_EQ(std::string(buf, 4), "4567");
    for (uint64_t end : {10, 12}) {  // at and past the end, after a read elsewhere
      m.Seek(0);
      EXPECT_EQ(m.Read(buf, 1, 1), 1u);
      m.Seek(end);
      EXPECT_EQ(m.Read(buf, 1, 1), 0u) << end;
    }
    // Reads go on where the last one ended, in bytes, whatever the item size.
    m.Seek(0);
    EXPECT_EQ(m.Read(buf, 3, 1), 1u);
    EXPECT_EQ(m.Read(buf + 3, 3, 2), 2u);
    EXPECT_EQ(std::string(buf, 9), "012345678");
    m.Seek(0);
    EXPECT_EQ(m.Read(buf, 0, 1), 0u);
  }
}

TEST(MemberView, RefusesBoundsOutsideItsParent) {
  const std::string bytes(100, 'x');
  ResourcePtr root = OverString(bytes);
  // Negative fields must not wrap round into range in the 64-bit sum.
  const struct {
    int32_t size, offset;
    int code;
  } cases[] = {
      {50, 60, protector::kResourceShortRead}, {-1, 0, protector::kResourceShortRead},
      {-1, 1, protector::kResourceShortRead},  {1, -1, protector::kResourceShortRead},
      {40, 60, 0},                             {10, 0, 0},
      {100, 0, 0},                             {0, 100, 0},
  };
  for (const auto& c : cases) {
    protector::ModelFile view("m", root, c.size, c.offset);
    EXPECT_EQ(view.ErrorCode(), c.code) << c.size << " at " << c.offset;
    // A refused view serves no bytes in place either.
    if (c.code != 0) {
      EXPECT_EQ(view.Data(), nullptr) << c.size << " at " << c.offset;
    }
  }
}

// Member sizes and offsets are 32-bit: a member of 2 GiB, or one whose data
// starts past 2 GiB, ends the walk (the members before it stay). Untouched
// pages of the mapping stay free.
TEST(TarWalk, MembersPast2GiBEndTheWalk) {
  const uint64_t two_gib = uint64_t{1} << 31;
  const size_t length = static_cast<size_t>(two_gib + 2048);
  void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(map);
  const std::string big = WithSizeField(dz_test::WriteTar({{"big", "x"}}), "20000000000");
  const std::string first = WithSizeField(dz_test::WriteTar({{"first", "x"}}), "17777777000");
  const std::string after = dz_test::WriteTar({{"after", "x"}});
  struct Case {
    const char* what;
    const std::string& header;
    size_t entries;
  } cases[] = {
      {"a member of 2 GiB", big, 0},
      {"a member after 2 GiB - 512 bytes of data", first, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memcpy(bytes, c.header.data(), 512);
    std::memcpy(bytes + two_gib, after.data(), 512);  // the next header, data past 2 GiB
    protector::TarCut cut;
    const EntryList entries = protector::read_tar_entries(
        std::make_shared<protector::MemoryModelResource>(bytes, bytes + length), &cut);
    EXPECT_FALSE(cut.cut);
    ASSERT_EQ(entries.size(), c.entries);
    for (const auto& e : entries) EXPECT_EQ(e->ErrorCode(), 0) << e->name();
  }
  munmap(map, length);
}

TEST(Resources, ErrorCodes) {
  unsigned char bytes[2] = {0, 0};
  EXPECT_EQ(protector::MemoryModelResource(bytes, bytes).ErrorCode(), -1);
  EXPECT_EQ(protector::MemoryModelResource(nullptr, bytes + 1).ErrorCode(), -1);
  EXPECT_EQ(protector::MemoryModelResource(bytes, nullptr).ErrorCode(), -1);
  EXPECT_EQ(protector::MemoryModelResource(std::shared_ptr<unsigned char>(), bytes + 1).ErrorCode(), -1);
  protector::FileModelResource missing("/nonexistent/dz/package.model");
  EXPECT_EQ(missing.ErrorCode(), -7);
  EXPECT_EQ(missing.Size(), 0u);

  dz_test::TempFile empty("", ".model");
  auto wrapper = std::make_shared<protector::GenerateModelResource>(
      empty.path(), std::make_shared<protector::FileModelResource>(empty.path().c_str()));
  EXPECT_EQ(wrapper->Kind(), protector::kResourceProbing);
  EXPECT_EQ(wrapper->ErrorCode(), -10);
  EXPECT_EQ(wrapper->Data(), nullptr);

  // A folder is no file, and has no size to take in whole.
  auto folder = std::make_shared<protector::FileModelResource>("/");
  EXPECT_EQ(folder->ErrorCode(), -8);
  protector::GenerateModelResource probe("/", folder);
  EXPECT_EQ(probe.ErrorCode(), -8);
}

TEST(Resources, CopyCarriesTheSourceName) {
  const std::string text = "payload";
  dz_test::TempFile file(text, ".bin");
  protector::FileModelResource source(file.path().c_str());
  int error = 1;
  ResourcePtr copy = protector::get_copy(source, error);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(copy->name(), file.path());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->Data()), copy->Size()), text);
}

ResourcePtr Probed(const std::string& name, const std::string& bytes) {
  dz_test::TempFile file(bytes, name);
  auto wrapper = std::make_shared<protector::GenerateModelResource>(
      file.path(), std::make_shared<protector::FileModelResource>(file.path().c_str()));
  wrapper->ErrorCode();  // the file is taken in while it exists
  return wrapper;
}

// Patches a 32-bit little-endian field at every record with the signature.
std::string PatchZipField(std::string zip, uint32_t signature, size_t offset, uint32_t value) {
  for (size_t i = 0; i + offset + 4 <= zip.size(); ++i) {
    uint32_t word;
    std::memcpy(&word, &zip[i], 4);
    if (word == signature) std::memcpy(&zip[i + offset], &value, 4);
  }
  return zip;
}

// Text of 32 letters drawn at random: deflate keeps about five eighths.
std::string Letters(size_t n) {
  std::string text(n, 'a');
  uint32_t x = 2463534242u;
  for (char& c : text) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>('A' + (x >> 27));
  }
  return text;
}

TEST(ZipProbe, FirstMemberByNameAndSignature) {
  const std::string tar = dz_test::WriteTar({{"a", "abc"}});
  const std::string zip = dz_test::WriteZip({{"ignored-name", tar}, {"second", "zz"}});
  // Deflated bytes that could expand to 2 GiB, stated as just that: too
  // large for a member, whatever the bytes would give.
  const std::string deflated = dz_test::WriteZip({{"t", Letters(size_t{4} << 20)}});
  ASSERT_GT(deflated.size(), (size_t{2} << 30) / 1032);
  struct Case {
    const char* what;
    std::string suffix;
    std::string bytes;
    int error;
    size_t entries;
  } cases[] = {
      {"zip named .zip", ".zip", zip, 0, 1},
      {"stored zip", ".zip", dz_test::WriteZip({{"t", tar}}, true), 0, 1},
      {"plain tar named .zip", ".zip", tar, 0, 1},
      {"zip named .ZIP", ".ZIP", zip, 0, 0},
      {"zip named .model", ".model", zip, 0, 0},
      {"zip named .zipx", ".zipx", zip, 0, 0},
      // Only a local header's signature starts a zip; an empty archive's end
      // record is not one.
      {"end record named .zip", ".zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), 0, 0},
      {"1 GiB stated from 100 deflated bytes", ".zip",
       PatchZipField(PatchZipField(dz_test::WriteZip({{"t", tar}}), 0x02014b50, 24, 0x40000000u),
                     0x04034b50, 22, 0x40000000u),
       -25, 0},
      {"deflated member longer than stated", ".zip",
       PatchZipField(PatchZipField(dz_test::WriteZip({{"t", tar}}), 0x02014b50, 24, 1024),
                     0x04034b50, 22, 1024),
       -25, 0},
      {"damaged directory", ".zip", zip.substr(0, zip.size() - 10), -25, 0},
      {"empty first member", ".zip", dz_test::WriteZip({{"e", ""}}), -1, 0},
      {"CRC lie", ".zip",
       [&] {
         std::string z = dz_test::WriteZip({{"t", tar}}, true);
         z[30 + 1 + 600] ^= 0x55;  // header, name "t", then the stored data
         return z;
       }(),
       -25, 0},
      {"3 GiB stated member", ".zip",
       PatchZipField(PatchZipField(dz_test::WriteZip({{"t", tar}}, true), 0x02014b50, 24, 0xC0000000u),
                     0x04034b50, 22, 0xC0000000u),
       -25, 0},
      {"signature alone", ".zip", std::string("PK\x03\x04", 4), -25, 0},
      {"shorter than a signature", ".zip", std::string("PK\x03", 3), 0, 0},
      {"deflated member shorter than stated", ".zip",
       PatchZipField(PatchZipField(dz_test::WriteZip({{"t", tar}}), 0x02014b50, 24, 4096),
                     0x04034b50, 22, 4096),
       -25, 0},
      {"2 GiB stated deflated member", ".zip",
       PatchZipField(PatchZipField(deflated, 0x02014b50, 24, 0x80000000u), 0x04034b50, 22, 0x80000000u),
       -25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResourcePtr root;
    size_t largest = 0;
    {
      dz_test::LargestAllocation watch;
      root = Probed(c.suffix, c.bytes);
      largest = watch.bytes();
    }
    EXPECT_EQ(root->ErrorCode(), c.error);
    EXPECT_EQ(protector::read_tar_entries(root).size(), c.entries);
    // A stated size is believed only once it is plausible and below 2 GiB.
    EXPECT_LT(largest, size_t{16} << 20);
  }
}

TEST(ZipProbe, NamelessMemoryRangeIsNotUnzipped) {
  const std::string zip = dz_test::WriteZip({{"t", dz_test::WriteTar({{"a", "abc"}})}});
  auto wrapper = std::make_shared<protector::GenerateModelResource>("", OverString(zip));
  EXPECT_EQ(wrapper->ErrorCode(), 0);
  EXPECT_EQ(protector::read_tar_entries(wrapper).size(), 0u);
}

TEST(ZipProbe, MemberNamedZipIsUnzippedOnFirstUse) {
  const std::string inner = dz_test::WriteTar({{"deep", "inside"}});
  const std::string outer = dz_test::WriteTar(
      {{"x.zip", dz_test::WriteZip({{"t", inner}})}, {"y.zip", "not a zip at all"}});
  // A root read from a file holds no bytes in memory: the member is read in
  // before it is unzipped.
  dz_test::TempFile file(outer, ".tar");
  for (const ResourcePtr& root :
       {OverString(outer), ResourcePtr(std::make_shared<protector::FileModelResource>(file.path().c_str()))}) {
    const EntryList entries = protector::read_tar_entries(root);
    ASSERT_EQ(entries.size(), 2u);
    const EntryList nested = protector::read_tar_entries(entries[0]);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(ReadAll(*nested[0]), "inside");
    EXPECT_EQ(ReadAll(*entries[1]), "not a zip at all");
  }
}

// A zip-named range is handed to libzip up to 2 GiB less one byte (this one
// has no directory); from 2 GiB on it is refused first.
TEST(ZipProbe, RangesOf2GiBAndMoreAreRefused) {
  const size_t largest = size_t{INT32_MAX};
  void* map = mmap(nullptr, largest + 1, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);  // untouched pages stay free
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(map);
  std::memcpy(bytes, "PK\x03\x04", 4);
  for (size_t size : {largest, largest + 1}) {
    auto range = std::make_shared<protector::MemoryModelResource>(bytes, bytes + size);
    range->set_name("big.zip");
    protector::GenerateModelResource probe("big.zip", range);
    EXPECT_EQ(probe.ErrorCode(),
              size == largest ? protector::kResourceBadZip : protector::kResourceShortRead)
        << size;
  }
  munmap(map, largest + 1);
}

// A member of `size` zero bytes, which parse as an empty message. Reads
// report whole items without copying them: a copy's bytes go unlooked at.
class ZeroMember : public protector::ModelResource {
 public:
  explicit ZeroMember(size_t size)
      : ModelResource("big.bin"), size_(size), bytes_(static_cast<unsigned char*>(std::calloc(size, 1))) {}
  ~ZeroMember() override { std::free(bytes_); }
  uint64_t Size() override { return size_; }
  void Seek(uint64_t) override {}
  size_t Read(void*, size_t item_size, size_t item_count) override {
    return item_size != 0 && item_count <= size_ / item_size ? item_count : 0;
  }
  const unsigned char* Data() override { return bytes_; }
  int Kind() const override { return protector::kResourceMemory; }

 private:
  size_t size_;
  unsigned char* bytes_;
};

// Members parse up to 1 GiB, and say so from 512 MiB on.
TEST(MemberParse, SizeLimitAndWarning) {
  const struct {
    size_t size;
    bool parses, warns;
  } cases[] = {
      {caffe::kWireWarningBytes - 1, true, false},
      {caffe::kWireWarningBytes, true, true},
      {caffe::kWireTotalBytesLimit, true, true},
      {caffe::kWireTotalBytesLimit + 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ZeroMember member(c.size);  // calloc: the pages are mapped only when read
    ASSERT_NE(member.Data(), nullptr);
    gx_model::PCAParam param;
    testing::internal::CaptureStderr();
    EXPECT_EQ(protector::ParseMessage(member, &param), c.parses);
    EXPECT_EQ(protector::ParseMessagePartial(member, &param), c.parses);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line =
        "[sdk_model] parsing a " + std::to_string(c.size) + "-byte member \"big.bin\"\n";
    EXPECT_EQ(log, c.warns ? line + line : "");
  }
}

}  // namespace

namespace {

TEST(Resources, FilesOf2GiBAndMoreAreRefusedBeforeReading) {
  dz_test::TempFile file("", ".model");
  ASSERT_EQ(truncate(file.path().c_str(), int64_t{3} << 30), 0);  // sparse
  auto wrapper = std::make_shared<protector::GenerateModelResource>(
      file.path(), std::make_shared<protector::FileModelResource>(file.path().c_str()));
  EXPECT_EQ(wrapper->ErrorCode(), -10);
}

// A copy is made of up to 2 GiB less one byte, the largest file taken in.
TEST(Resources, CopiesUpTo2GiBLessOne) {
  for (size_t size : {size_t{INT32_MAX}, size_t{INT32_MAX} + 1}) {
    SCOPED_TRACE(size);
    ZeroMember source(size);
    int error = 1;
    const ResourcePtr copy = protector::get_copy(source, error);
    if (size == size_t{INT32_MAX}) {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(error, 0);
      EXPECT_EQ(copy->Size(), size);
      EXPECT_EQ(copy->name(), "big.bin");
    } else {
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(error, protector::kResourceShortRead);
    }
  }
}

}  // namespace
