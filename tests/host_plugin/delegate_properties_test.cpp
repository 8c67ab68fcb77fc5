// The effect delegate's property table: JSON checks, member kinds, parse
// limits and what each property calls and logs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_host_objects.h"
#include "glimmerix_extension_delegate.h"
#include "gl/eagl_context.h"

namespace {

using glimmerix::GlimmerixExtensionDelegate;
using vorna::rtc::extension::ExtensionContext;

struct DelegateUnderTest {
  DelegateUnderTest() {
    context.control = &control;
    delegate.OnCreate(&context);
    delegate.OnStart();
  }
  ~DelegateUnderTest() { delegate.OnStop(); }
  // Sets the property from the text plus its NUL.
  int Set(const char* name, const std::string& json) {
    return delegate.SetProperty(name, json.c_str(), json.size() + 1);
  }
  host_fake::ExtensionControl control;
  ExtensionContext context;
  GlimmerixExtensionDelegate delegate;
};

constexpr const char* kCreate = "du_zadero_effect_create_handle";
constexpr const char* kStrength = "du_zadero_effect_set_beauty_strength";
constexpr const char* kHuman = "du_zadero_human_action_create";
constexpr const char* kBeauty = "du_zadero_effect_set_beauty";

TEST(DelegateProperties, RefusedValuesCallAndLogNothing) {
  DelegateUnderTest t;
  ASSERT_EQ(t.Set(kCreate, "{}"), 0);
  t.control.lines.clear();
  struct Case {
    const char* name;
    std::string json;
    int result;
  };
  const std::string deep(100000, '[');
  const Case cases[] = {
      {kStrength, "{\"param\":1,\"val\":1}", -2},           // an integer is no double
      {kStrength, "{\"param\":1.0,\"val\":1.0}", -2},       // nor a double an integer
      {kStrength, "{\"val\":1.0}", -2},
      {kStrength, "{\"param\":1}", -2},
      {kStrength, "{}", -2},
      {kStrength, "[1, 2]", -2},
      {kHuman, "{\"model_path\":\"m\",\"config\":2147483648}", -2},
      {kHuman, "{\"model_path\":5,\"config\":0}", -2},
      {kHuman, "{}", -2},
      {kBeauty, "{\"param\":\"501\",\"path\":\"p\"}", -2},
      {kBeauty, "{\"param\":501,\"path\":null}", -2},
      {kBeauty, "{}", -2},
      // A path with a NUL inside names no file: not the text before the NUL.
      {kHuman, "{\"model_path\":\"m\\u0000x\",\"config\":0}", -2},
      {kBeauty, "{\"param\":501,\"path\":\"\\u0000p\"}", -2},
      {kStrength, "{\"param\":1,\"val\":1.0} x", -2},      // the root must stand alone
      {kStrength, "{\"param\":1,", -2},
      {kCreate, deep, -2},                                   // deep nesting, no recursion
      {kCreate, "", -2},
      {"no_such_property", "{}", -20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.Set(c.name, c.json), c.result) << c.name << " " << c.json.substr(0, 40);
  }
  EXPECT_EQ(t.delegate.SetProperty(nullptr, "{}", 3), -2);
  EXPECT_EQ(t.delegate.SetProperty(kCreate, nullptr, 3), -2);
  EXPECT_EQ(t.delegate.SetProperty(kCreate, "{}", 0), -2);
  EXPECT_TRUE(t.control.lines.empty()) << t.control.lines[0].second;
  EXPECT_EQ(t.delegate.GetProperty(kCreate, nullptr, 0), 0);
}

TEST(DelegateProperties, AcceptedValuesCallAndLog) {
  DelegateUnderTest t;
  // Before the effect handle exists: the null handle is reported, the
  // detection configuration stays.
  EXPECT_EQ(t.Set(kBeauty, "{\"param\":501,\"path\":\"\"}"), -2);
  EXPECT_EQ(t.delegate.DetectConfig(), 255u);
  ASSERT_EQ(t.control.lines.size(), 2u);
  EXPECT_EQ(t.control.lines[0], std::make_pair(1, std::string("du_zadero_effect_set_beauty ret: -2")));
  EXPECT_EQ(t.control.lines[1],
            std::make_pair(4, std::string("du_zadero_effect_get_detect_config ret: -2")));
  t.control.lines.clear();

  EXPECT_FALSE(t.delegate.IsReady());
  EXPECT_EQ(t.Set(kCreate, "5"), 0);  // any valid JSON
  EXPECT_TRUE(t.delegate.IsReady());
  EXPECT_EQ(t.Set(kCreate, "  [] \n"), 0);  // a second handle replaces the first
  // The first member of a name counts; 1.0 is a double.
  EXPECT_EQ(t.Set(kStrength, "{\"param\":501,\"param\":\"x\",\"val\":1.0}"), 0);
  EXPECT_EQ(t.Set(kStrength, "{\"val\":1e0,\"param\":501}"), 0);
  EXPECT_EQ(t.Set(kBeauty, "{\"param\":501,\"path\":\"\"}"), 0);
  // Nothing loaded needs detection; faces stay asked for, since only frames
  // with a face are rendered.
  EXPECT_EQ(t.delegate.DetectConfig(), 1u);
  const int human = t.Set(kHuman, "{\"model_path\":\"/nonexistent/model\",\"config\":0}");
  EXPECT_NE(human, 0);
  const std::vector<std::pair<int, std::string>> want = {
      {1, "du_zadero_effect_create_handle ret: 0"},
      {1, "du_zadero_effect_create_handle ret: 0"},
      {1, "du_zadero_effect_set_beauty_strength ret: 0"},
      {1, "du_zadero_effect_set_beauty_strength ret: 0"},
      {1, "du_zadero_effect_set_beauty ret: 0"},
      {1, "du_zadero_human_action_create ret: " + std::to_string(human)},
  };
  EXPECT_EQ(t.control.lines, want);
}

TEST(DelegateProperties, ReadsAtMostTheGivenBytes) {
  DelegateUnderTest t;
  // No NUL inside the bytes: exactly size bytes are read (ASan watches the
  // end of the block).
  const std::string json = "{\"param\":501,\"val\":1.0}";
  std::unique_ptr<char[]> exact(new char[json.size()]);
  std::memcpy(exact.get(), json.data(), json.size());
  EXPECT_EQ(t.delegate.SetProperty(kCreate, exact.get(), json.size()), 0);
  EXPECT_EQ(t.delegate.SetProperty(kStrength, exact.get(), json.size()), 0);
  // Cut short by the size: incomplete JSON.
  EXPECT_EQ(t.delegate.SetProperty(kStrength, exact.get(), json.size() - 1), -2);
  // A NUL inside the bytes ends the text.
  const char with_nul[] = "7\0garbage";
  EXPECT_EQ(t.delegate.SetProperty(kCreate, with_nul, sizeof(with_nul)), 0);
}

// What the adapter asks for: I420 pixels in memory, processed on the
// host's frame thread in the synchronous mode, no audio rate.
TEST(DelegateProperties, ExtensionConfigAsksForSyncI420) {
  GlimmerixExtensionDelegate delegate;
  vorna::rtc::extension::ExtensionConfig config;
  config.preferredSampleRate = 7;
  config.processMode = 7;
  config.processFlag = false;
  config.frameType = 7;
  config.pixelFormat = 7;
  delegate.GetExtensionConfig(config);
  EXPECT_EQ(config.preferredSampleRate, 0);
  EXPECT_EQ(config.processMode, vorna::rtc::IExtensionVideoFilter::kSync);
  EXPECT_TRUE(config.processFlag);
  EXPECT_EQ(config.frameType, vorna::rtc::VideoFrameData::kRawPixels);
  EXPECT_EQ(config.pixelFormat, vorna::rtc::RawPixelBuffer::kI420);
}

}  // namespace
