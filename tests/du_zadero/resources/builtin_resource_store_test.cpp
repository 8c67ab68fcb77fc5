/*
 * Looks up named records in a store built over a small test table and checks what each access form
 * returns and logs. A fixed order list decides which table records are registered; the store then
 * serves them raw in place, deciphered into a caller-owned buffer or string, or as shared bytes it
 * keeps. Further tests call the registration step directly, race the first lookup from two
 * threads, and open the library's own package with libzip and a JSON parser.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "resources/builtin_resource_store.h"

namespace dovoradad {
// Declared in the named namespace, since inside the unnamed one it would be a different variable.
// The extern is needed because a const at namespace scope otherwise has internal linkage.
extern const BuiltinRecordTable kTestRecordTable;
}

namespace {

using dz_test::CapturedLog;
using dz_test::ErrorLine;
using dovoradad::BuiltinRecordTable;
using dovoradad::GXBuiltinResourceStore;
using dovoradad::kBuiltinResourceOrder;
using dovoradad::kBuiltinResourceOrderCount;

// Built from tests/du_zadero/resources/records by the same build step as the
// library's records; "SetAlpha" is stored plain.
class TestStore : public testing::Test {
 protected:
  // googletest builds a new fixture for each test, so every test starts with a store that has
  // served no lookup and kept no deciphered bytes.
  GXBuiltinResourceStore store{&dovoradad::kTestRecordTable};
};

// The list has 187 slots but 186 different names, as pose_model stands at both 0 and 72. The
// pinned positions mark where each group starts and ends, so a name inserted in the middle fails
// here even if the counts are adjusted.
TEST(BuiltinResourceOrder, ListsEveryNameOnceExceptPoseModel) {
  // 178 registry names plus the uv-animation particle vertex text the particle program table fetches
  // and the four pieces the try-on programs include, the two pieces of the colour-filter programs
  // the piece of the face stretch programs and the placed-mask piece.
  ASSERT_EQ(kBuiltinResourceOrderCount, 187u);
  // The literal 187 is a valid end only because the assertion above stops the test when the count
  // differs.
  std::set<std::string> names(kBuiltinResourceOrder, kBuiltinResourceOrder + 187);
  EXPECT_EQ(names.size(), 186u);
  EXPECT_STREQ(kBuiltinResourceOrder[0], "pose_model");
  EXPECT_STREQ(kBuiltinResourceOrder[72], "pose_model");
  EXPECT_STREQ(kBuiltinResourceOrder[71], "genEyeMaskFS");
  EXPECT_STREQ(kBuiltinResourceOrder[177], "blendMode");
  EXPECT_STREQ(kBuiltinResourceOrder[178], "vs_particle_add_uv_anim_shader");
  EXPECT_STREQ(kBuiltinResourceOrder[179], "tryonMask");
  EXPECT_STREQ(kBuiltinResourceOrder[181], "tryonLayers");
  EXPECT_STREQ(kBuiltinResourceOrder[183], "toneFilterColour");
  EXPECT_STREQ(kBuiltinResourceOrder[184], "toneFilterMask");
  EXPECT_STREQ(kBuiltinResourceOrder[185], "faceStretchWarp");
  EXPECT_STREQ(kBuiltinResourceOrder[186], "placedMask");
}

// A record file whose name the registry does not list would never be served.
TEST(BuiltinResourceOrder, EveryLibraryRecordIsAListedName) {
  const std::set<std::string> names(kBuiltinResourceOrder, kBuiltinResourceOrder + kBuiltinResourceOrderCount);
  const BuiltinRecordTable& table = dovoradad::kBuiltinRecordTable;
  // Without this an empty table would pass, since the loop below would check nothing.
  ASSERT_GE(table.count, 1u);
  for (size_t i = 0; i < table.count; ++i) EXPECT_TRUE(names.count(table.entries[i]->name)) << table.entries[i]->name;
}

// Plain byte order puts digits before capitals and capitals before small letters, so FXAA precedes
// blendMode, and vs_Blend precedes the longer name it begins. SetAlpha is listed although it is
// stored plain: the form of a record plays no part in listing it.
TEST_F(TestStore, OrdersNamesBytewiseAndSkipsUnlistedRecords) {
  const std::vector<std::string> expected = {"2DFaceKeyPoints", "FXAA",     "SetAlpha",
                                             "blendMode",       "pose_model", "vertex2D",
                                             "vs_Blend",        "vs_Blendes2"};
  EXPECT_EQ(store.Names(), expected);
}

TEST_F(TestStore, ServesRecordsRawAndDeciphered) {
  const std::string blend = "vec3 blendNormal(vec3 base, vec3 blend) { return blend; }\n";
  // The stored size is the 16-byte header plus the text rounded up to 16: 58 gives 64 and so 80,
  // 100 gives 112 and so 128, and a single byte still takes a full block, 32 in all.
  const struct {
    const char* name;
    uint32_t stored;
    size_t plain;
  } cases[] = {{"blendMode", 16 + 64, 58}, {"FXAA", 16 + 32, 32}, {"pose_model", 16 + 112, 100},
               {"vs_Blend", 32, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value no case expects, so a lookup that forgot to write the length would be
    // noticed.
    uint32_t length = 99;
    const unsigned char* record = store.GetBuiltinRecord(c.name, &length);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(length, c.stored);
    EXPECT_EQ(std::memcmp(record, "GXGL", 4), 0);
    // The same address on a second call shows that no copy is made, so the caller must not free a
    // raw record. The script buffer below is different: it belongs to the caller and goes to
    // std::free.
    EXPECT_EQ(store.GetBuiltinRecord(c.name, &length), record);  // served in place

    char* text = nullptr;
    ASSERT_EQ(store.GetBuiltinScript(c.name, &text), 1);
    const std::string script = store.GetBuiltinScriptString(c.name);
    EXPECT_EQ(script.size(), c.plain);
    EXPECT_EQ(std::string(text, c.plain), script);
    // FXAA fills its 32 bytes exactly, so its terminator has to lie beyond the last block and
    // cannot come from padding.
    EXPECT_EQ(text[c.plain], '\0');
    std::free(text);
  }
  EXPECT_EQ(store.GetBuiltinScriptString("blendMode"), blend);
  // This record is binary and its first byte is 0, so a string built up to the first zero would
  // come out empty. The length has to come from the record header.
  const std::string pose = store.GetBuiltinScriptString("pose_model");
  for (size_t i = 0; i < pose.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(pose[i]), static_cast<unsigned char>(i * 37 % 256)) << i;
}

// Deciphered once and kept: later calls, from any thread, share the bytes.
TEST_F(TestStore, KeepsDecipheredBytes) {
  // Each thread writes only its own slot, and the slots are read after both joins, so the test
  // itself adds no race.
  std::shared_ptr<const std::string> seen[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] { seen[t] = store.GetDeciphered("pose_model"); });
  for (auto& thread : threads) thread.join();
  // Two failed lookups would both give null and compare equal below, so null is ruled out first.
  ASSERT_NE(seen[0], nullptr);
  // This compares addresses and not text: both threads must receive the very same string object,
  // even when they ask at the same moment.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(store.GetDeciphered("pose_model"), seen[0]);
  EXPECT_EQ(*seen[0], store.GetBuiltinScriptString("pose_model"));
  EXPECT_EQ(seen[0]->size(), 100u);
  // A missing name logs one line here, while the script getters add a second line of their own for
  // the failed script.
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetDeciphered("FXAA2"), nullptr); }),
            ErrorLine("can not find this script FXAA2\n"));
  EXPECT_EQ(store.GetDeciphered(nullptr), nullptr);
}

// The buffer form reports success separately from the text, so an empty script is a 1 with a lone
// terminator. The string form logs a zero-length result as a failure, so its callers cannot tell
// an empty script from a missing one.
TEST_F(TestStore, EmptyRecordIsAnEmptyScriptButAFailedString) {
  char* text = nullptr;
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinScript("vertex2D", &text), 1); }), "");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], '\0');
  std::free(text);
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinScriptString("vertex2D"), ""); }),
            ErrorLine("get shader failed vertex2D"));
}

TEST_F(TestStore, PlainRecordIsServedRawOnly) {
  uint32_t length = 0;
  const unsigned char* record = store.GetBuiltinRecord("SetAlpha", &length);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), length), "stored as it is\n");
  // Any non-null address serves as a marker. This one is not a heap block, so a failing call that
  // tried to release it would be caught as well as one that overwrote it.
  char* text = reinterpret_cast<char*>(&length);
  // Two lines are expected in this order: the decoder's complaint about the tag first, then the
  // store's own line with the name.
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinScript("SetAlpha", &text), 0); }),
            ErrorLine("not encrypt memory\n") + ErrorLine("get shader failed SetAlpha"));
  EXPECT_EQ(text, reinterpret_cast<char*>(&length));
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinScriptString("SetAlpha"), ""); }),
            ErrorLine("not encrypt memory\n") + ErrorLine("get shader failed SetAlpha"));
}

TEST_F(TestStore, MissingNamesAndNullArguments) {
  // The count is taken again after the failed lookups, because a lookup that inserted the missing
  // key, as a map's operator[] does, would make the list grow.
  const size_t before = store.Names().size();
  uint32_t length = 7;
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinRecord("notRegistered", &length), nullptr); }),
            ErrorLine("can not find this script notRegistered\n"));
  // A name that is not found sets the length to 0, while a null name leaves it alone, as the 7 at
  // the end of the test shows.
  EXPECT_EQ(length, 0u);
  char* text = nullptr;
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinScript("FXAA2", &text), 0); }),
            ErrorLine("can not find this script FXAA2\n") + ErrorLine("get shader failed FXAA2"));
  EXPECT_EQ(text, nullptr);
  // Names match exactly and by case: neither fxaa nor FXAA2 finds FXAA.
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinScriptString("fxaa"), ""); }),
            ErrorLine("can not find this script fxaa\n") + ErrorLine("get shader failed fxaa"));
  EXPECT_EQ(store.Names().size(), before);

  length = 7;
  EXPECT_EQ(CapturedLog([&] {
              EXPECT_EQ(store.GetBuiltinRecord(nullptr, &length), nullptr);
              EXPECT_EQ(store.GetBuiltinRecord("FXAA", nullptr), nullptr);
              EXPECT_EQ(store.GetBuiltinScript(nullptr, &text), 0);
              EXPECT_EQ(store.GetBuiltinScript("FXAA", nullptr), 0);
              EXPECT_EQ(store.GetBuiltinScriptString(nullptr), "");
            }),
            "");
  EXPECT_EQ(length, 7u);
}

// Both threads' first lookups race for the registry's creation and fill.
TEST(BuiltinResourceStore, FirstLookupFromTwoThreads) {
  for (int round = 0; round < 10; ++round) {
    // Each round needs a new store, as the registry is created only on a store's first use and a
    // used one would have nothing left to race for.
    GXBuiltinResourceStore store(&dovoradad::kTestRecordTable);
    std::atomic<int> ready{0};
    const unsigned char* seen[2] = {nullptr, nullptr};
    uint32_t lengths[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        // Each thread reports in and then spins until the other has too, so the two lookups begin
        // as close together as possible instead of one finishing before the other thread exists.
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        seen[t] = store.GetBuiltinRecord(t ? "FXAA" : "blendMode", &lengths[t]);
      });
    for (auto& thread : threads) thread.join();
    // A thread that saw the registry before it was completely filled would get null for a name
    // that exists.
    ASSERT_NE(seen[0], nullptr);
    ASSERT_NE(seen[1], nullptr);
    // These are the full stored sizes, 16 + 64 for blendMode and 16 + 32 for FXAA.
    EXPECT_EQ(lengths[0], 80u);
    EXPECT_EQ(lengths[1], 48u);
    EXPECT_EQ(store.Names().size(), 8u);
  }
}

// The order list names pose_model twice, so one source record matches two slots, and the second
// assignment must land on the same key. The registry keeps the source's address and not a copy, so
// the bytes must outlive it; here they are static.
TEST(BuiltinResourceStore, RegistrationAssignsPoseModelTwiceToOneEntry) {
  static const unsigned char kPose[] = {1, 2, 3};
  static const dovoradad::BuiltinRecordSource kSource = {"pose_model", kPose, 3};
  static const dovoradad::BuiltinRecordSource* const kEntries[] = {&kSource};
  const BuiltinRecordTable table = {kEntries, 1};
  dovoradad::BuiltinRegistry registry;
  dovoradad::RegisterBuiltinResources(registry, table);
  ASSERT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.at("pose_model").record, kPose);
  EXPECT_EQ(registry.at("pose_model").length, 3u);
}

// Null table slots and nameless entries are skipped; an unlisted name stays
// out and a listed one keeps its record.
TEST(BuiltinResourceStore, RegistrationSkipsNullAndNamelessEntries) {
  static const unsigned char kBytes[] = {9, 8};
  static const dovoradad::BuiltinRecordSource kNameless = {nullptr, kBytes, 2};
  static const dovoradad::BuiltinRecordSource kUnlisted = {"notListedAnywhere", kBytes, 2};
  // It stands behind the null slot and the skipped entries, so an early end of the scan would lose
  // it. Its length of 1 over the shared two bytes shows that the length comes from the source
  // entry.
  static const dovoradad::BuiltinRecordSource kFxaa = {"FXAA", kBytes, 1};
  static const dovoradad::BuiltinRecordSource* const kEntries[] = {nullptr, &kNameless, &kUnlisted,
                                                                   &kFxaa};
  const BuiltinRecordTable table = {kEntries, 4};
  dovoradad::BuiltinRegistry registry;
  dovoradad::RegisterBuiltinResources(registry, table);
  ASSERT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.at("FXAA").record, kBytes);
  EXPECT_EQ(registry.at("FXAA").length, 1u);
}

// A store without a table serves nothing and lists nothing.
TEST(BuiltinResourceStore, StoreWithoutATableIsEmpty) {
  // A null table is a valid argument: a lookup then fails like that of any unknown name, with the
  // usual log line and the length set to 0.
  GXBuiltinResourceStore store(nullptr);
  EXPECT_TRUE(store.Names().empty());
  uint32_t length = 5;
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(store.GetBuiltinRecord("FXAA", &length), nullptr); }),
            ErrorLine("can not find this script FXAA\n"));
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(store.Names().empty());
}

// The library's only fixed record: the default beautify package, a zip.
TEST(LibraryResources, DefaultBeautifyPackage) {
  uint32_t length = 0;
  const unsigned char* record = dovoradad::GetBuiltinRecord("__default_beautify", &length);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(length, 657u);
  char* text = nullptr;
  // The package lacks the record tag, so it can only be fetched raw. Both script forms fail on it.
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(dovoradad::GetBuiltinScript("__default_beautify", &text), 0); }),
            ErrorLine("not encrypt memory\n") + ErrorLine("get shader failed __default_beautify"));
  EXPECT_EQ(dovoradad::GetBuiltinScriptString("__default_beautify"), "");

  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which belongs to the library. The bytes must stay
  // valid until the archive is closed, and once the open succeeds the archive owns the source, so
  // zip_close releases both.
  zip_source_t* source = zip_source_buffer_create(record, length, 0, &error);
  ASSERT_NE(source, nullptr);
  zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
  ASSERT_EQ(zip_get_num_entries(archive, 0), 2);
  EXPECT_STREQ(zip_get_name(archive, 0, 0), "__default_beautify/");
  const char* json_name = "__default_beautify/__default_beautify.json";
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(archive, json_name, 0, &stat), 0);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  // The size is the uncompressed one from the archive's directory, so a single read can fill the
  // string.
  std::string json(stat.size, '\0');
  zip_file_t* file = zip_fopen(archive, json_name, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zip_fread(file, &json[0], stat.size), static_cast<zip_int64_t>(stat.size));
  // Reading exactly the stated size stops short of the end of the data. One more byte makes libzip
  // reach the end and compare the checksum: 0 means a clean end, and a mismatch would return -1.
  char extra;
  EXPECT_EQ(zip_fread(file, &extra, 1), 0);  // a CRC error shows only here
  zip_fclose(file);
  zip_close(archive);

  const auto doc = nlohmann::json::parse(json);
  // Parsed values are compared and not text, so key order and spacing inside the package do not
  // matter.
  EXPECT_EQ(doc["beautifyParts"], nlohmann::json::parse(R"({"beautify": {}})"));
  EXPECT_EQ(doc["newPartField"], "3.0");
  EXPECT_EQ(doc["stickerType"], "beautify");
  EXPECT_EQ(doc["toolVersion"], "Mac_2.4.2");
  EXPECT_DOUBLE_EQ(doc["totalMem"].get<double>(), 2.51);
  EXPECT_EQ(doc["version"], "3.0");
  EXPECT_EQ(doc["transitions"], nlohmann::json::parse(R"({"Transition10": {
      "conditions": [{"preState": "", "triggers": "H.front.appear"}],
      "randomShow": false,
      "targets": [{"delay": 0, "fadingFrame": 0, "lastingFrame": 0, "loop": 0,
                   "targetPart": "beautify", "targetState": "playing"}]}})"));
  // Seven keys are checked above, so this count rules out any further key in the document.
  EXPECT_EQ(doc.size(), 7u);
}

}  // namespace
