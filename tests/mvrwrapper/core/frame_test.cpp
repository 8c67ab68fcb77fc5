/*
 * Pins down the texts and lookups by which the engine reports to its callers: names for status,
 * device and element codes, the log line, the helpers that log and then throw, and the registry
 * that turns a device into a model. The log tests capture standard error around each call, and a
 * capture has to be read back before the next one starts. The registry is shared by the whole
 * process, so its test works on a spare device bit and removes the entry at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// Codes 3 and 6 share one text. A code without an entry, such as 20 or -1, gives an empty string
// and never null, so the result can go straight into a format.
TEST(EngineFrame, NameTables) {
  const struct {
    int code;
    const char* name;
  } statuses[] = {{0, "Success"},
                  {1, "Not supported"},
                  {3, "Unexpected null pointer"},
                  {6, "Unexpected null pointer"},
                  {7, "Invalid arguments"},
                  {9, "Mismatched dimensions of array arguments"},
                  {10, "Operation not permited"},
                  {11, "Failed memory allocation"},
                  {19, "Ill-defined problem/task"},
                  {255, "Other unknown error"},
                  {20, ""},
                  {-1, ""}};
  for (const auto& s : statuses) EXPECT_STREQ(s.name, getStatusName(s.code)) << s.code;
  // The sweep runs past both ends of the table and through its gaps, so the two functions must
  // also agree on codes that have no text.
  for (int code = -2; code < 300; ++code) EXPECT_STREQ(mvr_status_string(code), getStatusName(code));

  // A device name belongs to exactly one bit: 3 is 1 and 2 together and is unknown, as are 0 and
  // the unused bit 32.
  const struct {
    unsigned device;
    const char* name;
  } devices[] = {{1, "X86_ARM"}, {2, "OpenCL"}, {4, "CUDA"}, {8, "DSP"}, {16, "QUAN-SIMULATOR"},
                 {0, "unknown-DEVICE"}, {3, "unknown-DEVICE"}, {32, "unknown-DEVICE"}};
  for (const auto& d : devices) EXPECT_STREQ(d.name, getDeviceName(d.device)) << d.device;

  EXPECT_STREQ("UINT8", getElemTypeName(51));
  EXPECT_STREQ("FLOAT16", getElemTypeName(91));
  EXPECT_STREQ("FLOAT32", getElemTypeName(101));
  EXPECT_STREQ("invalid-ElemType", getElemTypeName(31));
  EXPECT_STREQ("7.9.0;Sep 18 2021.14:23:28;dspsim.arm.", getWrapperVersion());
}

TEST(EngineFrame, LogLineAndThrowHelpers) {
  testing::internal::CaptureStderr();
  logLine(stderr, "mvrwrapper/unit", 12, "value %d\n", 5);
  EXPECT_EQ("[MVRWrapper 7.9.0;Sep 18 2021.14:23:28;dspsim.arm.][mvrwrapper/unit:12]value 5\n",
            testing::internal::GetCapturedStderr());

  // Each call is one line, whatever newlines its text ends in.
  for (const char* format : {"value %d", "value %d\n", "value %d\n\n"}) {
    testing::internal::CaptureStderr();
    logLine(stderr, "mvrwrapper/unit", 12, format, 5);
    EXPECT_EQ("[MVRWrapper 7.9.0;Sep 18 2021.14:23:28;dspsim.arm.][mvrwrapper/unit:12]value 5\n",
              testing::internal::GetCapturedStderr())
        << format;
  }

  // Texts longer than the formatting buffer arrive whole.
  const std::string longText(3000, 'x');
  // The bar marks the end of the text, so a line cut anywhere in the 3000 characters, or just
  // after them, is not found.
  for (const char* format : {"%s|", "%s|\n"}) {
    testing::internal::CaptureStderr();
    logLine(stderr, "u", 1, format, longText.c_str());
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, logged.find(longText + "|\n")) << format;
  }

  testing::internal::CaptureStderr();
  try {
    throwCheckError("mvrwrapper/unit", 3, 9);
    // Reached only if the helper returns. FAIL leaves the test with a plain return, so the handler
    // below cannot swallow it.
    FAIL();
  } catch (const check_error& e) {
    EXPECT_EQ(9, e.status());
  }
  // The bracket closes the location prefix; searching from it checks that the message follows
  // directly.
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("]mvr check failed, 9\n"));

  testing::internal::CaptureStderr();
  try {
    throwInsufficientMemory("mvrwrapper/unit", 3, 4096);
    FAIL();
  } catch (const insufficient_memory& e) {
    EXPECT_EQ(4096u, e.bytes());
  }
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("]Allocate memory failed 4096.\n"));
}

// A model that can only be told apart by its tag, which shows whose factory built it. Its creators
// return null because the registry test makes neither layers nor memories.
class TaggedModel : public NetModelImpl {
 public:
  TaggedModel(const NetModelOptions& options, int tag) : NetModelImpl(options), tag(tag) {}
  Memory* createMemory(int) override { return nullptr; }
  Layer* createLayer(const std::string&, int) override { return nullptr; }
  LayerParameter* createLayerParameter(const std::string&, int) override { return nullptr; }
  int tag;
};

TEST(EngineFrame, BackendRegistryLookupAndReplacement) {
  // Spare device bits outside the ones the library registers.
  constexpr unsigned kDevice = 0x40;
  BackendRegistry::registerBackend(kDevice, [](const NetModelOptions& o) { return new TaggedModel(o, 1); });
  NetModelOptions options;
  options.device = kDevice;
  options.threadCount = 3;
  NetModelImpl* first = BackendRegistry::create(options);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(1, static_cast<TaggedModel*>(first)->tag);
  EXPECT_EQ(3, first->options.threadCount);
  delete first;

  // A second registration for the same device replaces the first, as the tag 2 below shows.
  BackendRegistry::registerBackend(kDevice, [](const NetModelOptions& o) { return new TaggedModel(o, 2); });
  NetModelImpl* second = BackendRegistry::create(options);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(2, static_cast<TaggedModel*>(second)->tag);
  delete second;

  // Named devices without a backend, and combined bits: no model.
  for (unsigned device : {2u, 4u, 8u, kDevice | 1u}) {
    options.device = device;
    EXPECT_EQ(nullptr, BackendRegistry::create(options)) << device;
  }
  BackendRegistry::instance().erase(kDevice);
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
