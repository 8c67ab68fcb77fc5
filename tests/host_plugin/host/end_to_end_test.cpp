// The "Effect" filter in the test host, end to end under the sanitizers:
// create, configure, frames, stop, start, destroy. The face package is the
// build's converted face networks; the effect is the sepia colour style
// (filter 501), checked against a CPU oracle of the whole frame path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "fake_host.h"
#include "frame_kit.h"

namespace {

using namespace host_fake;
using host_test::I420Frame;

class EffectFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadPlugin().loaded) << LoadPlugin().error;
    provider_ = RunEntry(true);
    ASSERT_TRUE(provider_);
    provider_->setExtensionControl(&Host().control);
    int count = 1;
    IExtensionProvider::ExtensionMetaInfo info{};
    provider_->enumerateExtensions(&info, count);
    filter_ = provider_->createVideoFilter("Effect");
    control_ = vorna_refptr<FilterControl>(new FilterControl());
    Host().control.lines.clear();
  }
  void TearDown() override {
    if (filter_) filter_->stop();
    filter_ = nullptr;
    control_ = nullptr;
    provider_ = nullptr;
    if (!style_.empty()) std::remove(style_.c_str());
    EXPECT_EQ(LiveObjects().load(), 0);
  }

  int Set(const char* name, const std::string& json) {
    return filter_->setProperty(name, json.c_str(), json.size() + 1);
  }
  // Runs the frame in place through adaptVideoFrame.
  int Run(I420Frame& frame, int rotation = 0) {
    VideoFrameData data;
    data.pixels = {frame.bytes.data(), frame.bytes.size()};
    data.width = frame.width;
    data.height = frame.height;
    data.rotation = rotation;
    data.timestamp_ms = ++stamp_ * 33;
    return RunData(data);
  }
  int RunData(const VideoFrameData& data) {
    vorna_refptr<IVideoFrame> in(new Frame(data)), out;
    return filter_->adaptVideoFrame(in, out);
  }
  // Sets the three properties that make the sepia frame.
  void Configure() {
    ASSERT_EQ(Set("du_zadero_effect_create_handle", "{}"), 0);
    ASSERT_EQ(Set("du_zadero_human_action_create", "{\"model_path\":\"" + Models() +
                                                        "/face_video.model\",\"config\":327680}"),
              0);
    if (style_.empty()) style_ = host_test::WriteSepiaStyle();
    ASSERT_FALSE(style_.empty());
    ASSERT_EQ(Set("du_zadero_effect_set_beauty", "{\"param\":501,\"path\":\"" + style_ + "\"}"), 0);
    ASSERT_EQ(Set("du_zadero_effect_set_beauty_strength", "{\"param\":501,\"val\":1.0}"), 0);
  }
  static std::string Models() { return DZ_REAL_MODELS_DIR; }
  static bool HaveModels() { return access((Models() + "/face_video.model").c_str(), R_OK) == 0; }
  size_t Lines() const { return Host().control.lines.size(); }

  vorna_refptr<IExtensionProvider> provider_;
  vorna_refptr<IExtensionVideoFilter> filter_;
  vorna_refptr<FilterControl> control_;
  std::string style_;
  int64_t stamp_ = 0;
};

// The oracle and the rendered frame agree within 3 on every byte.
void ExpectSepia(const I420Frame& input, const I420Frame& rendered) {
  const I420Frame want = host_test::ExpectedSepia(input);
  int over = 0;
  const int most = host_test::MaxDifference(want, rendered, 3, &over);
  EXPECT_EQ(over, 0) << "largest difference " << most;
}

TEST_F(EffectFilterTest, SepiaOnTheFaceFrameThroughStopAndStart) {
  if (!HaveModels()) GTEST_SKIP() << "no converted face networks in " << Models();
  const I420Frame photo = host_test::PhotoFrame(96, 0, 256, 256);
  ASSERT_FALSE(photo.bytes.empty());

  // Not started: no control to hand a frame on.
  I420Frame frame = photo;
  EXPECT_EQ(Run(frame), 1);
  filter_->start(control_);
  // Not ready: the frame goes on untouched.
  EXPECT_EQ(Run(frame), 0);
  EXPECT_EQ(frame.bytes, photo.bytes);

  // Ready, no human-action handle: detection fails, logged.
  ASSERT_EQ(Set("du_zadero_effect_create_handle", "{}"), 0);
  Host().control.lines.clear();
  EXPECT_EQ(Run(frame), 0);
  EXPECT_EQ(frame.bytes, photo.bytes);
  ASSERT_EQ(Lines(), 1u);
  EXPECT_EQ(Host().control.lines[0].first, 1);
  EXPECT_EQ(Host().control.lines[0].second.rfind("du_zadero_human_action_detect ret: ", 0), 0u);

  Configure();
  // No face: untouched, nothing logged.
  I420Frame flat = host_test::FlatFrame(256, 256, 90, 128, 128);
  const I420Frame flat_before = flat;
  Host().control.lines.clear();
  EXPECT_EQ(Run(flat), 0);
  EXPECT_EQ(flat.bytes, flat_before.bytes);
  EXPECT_EQ(Lines(), 0u);

  EXPECT_EQ(Run(frame), 0);
  EXPECT_NE(frame.bytes, photo.bytes);
  ExpectSepia(photo, frame);
  // Rotation 45 is detected and rendered as rotation 0.
  I420Frame turned = photo;
  EXPECT_EQ(Run(turned, 45), 0);
  EXPECT_EQ(turned.bytes, frame.bytes);
  EXPECT_EQ(Lines(), 0u) << Host().control.lines[0].second;

  // Disabled: refused, untouched; enabled again from the next frame.
  filter_->setEnabled(false);
  I420Frame off = photo;
  EXPECT_EQ(Run(off), 1);
  EXPECT_EQ(off.bytes, photo.bytes);
  filter_->setEnabled(true);

  // A new size: the RGBA buffer follows.
  const I420Frame small = host_test::PhotoFrame(160, 40, 128, 160);
  I420Frame small_frame = small;
  EXPECT_EQ(Run(small_frame), 0);
  ExpectSepia(small, small_frame);

  // After stop: frames pass unchanged; after start they stay so until the
  // handles are made again.
  filter_->stop();
  I420Frame after = photo;
  EXPECT_EQ(Run(after), 0);
  EXPECT_EQ(after.bytes, photo.bytes);
  filter_->start(control_);
  EXPECT_EQ(Run(after), 0);
  EXPECT_EQ(after.bytes, photo.bytes);
  Configure();
  EXPECT_EQ(Run(after), 0);
  ExpectSepia(photo, after);
}

TEST_F(EffectFilterTest, BadFramesAreLoggedAndLeftAlone) {
  filter_->start(control_);
  ASSERT_EQ(Set("du_zadero_effect_create_handle", "{}"), 0);
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* name;
    bool null_pixels;
    int width, height;
    size_t size;
  };
  const Case cases[] = {
      {"null pixels", true, 4, 4, 24},
      {"odd width", false, 5, 4, 30},
      {"odd height", false, 4, 3, 18},
      {"below two", false, 0, 4, 0},
      {"negative", false, -4, 4, 24},
      {"RGBA past INT_MAX", false, 32768, 32768, 64},
      {"short buffer", false, 4, 4, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t copy[64];
    std::copy(bytes, bytes + 64, copy);
    VideoFrameData data;
    data.pixels = {c.null_pixels ? nullptr : copy, c.size};
    data.width = c.width;
    data.height = c.height;
    Host().control.lines.clear();
    EXPECT_EQ(RunData(data), 0);  // handed on as it came
    EXPECT_TRUE(std::equal(bytes, bytes + 64, copy));
    ASSERT_EQ(Lines(), 1u);
    EXPECT_EQ(Host().control.lines[0].first, 1);
    EXPECT_EQ(Host().control.lines[0].second.rfind("frame refused", 0), 0u);
  }
}

// Two Effect filters driven from one thread (two video tracks of one host):
// each filter's handles live in its own GL context, so starting, running or
// stopping the other one must not take the effect off this one.
TEST_F(EffectFilterTest, TwoFiltersOnOneThreadKeepTheirEffect) {
  if (!HaveModels()) GTEST_SKIP() << "no converted face networks in " << Models();
  const I420Frame photo = host_test::PhotoFrame(96, 0, 256, 256);
  ASSERT_FALSE(photo.bytes.empty());
  vorna_refptr<IExtensionVideoFilter> first = filter_;
  vorna_refptr<IExtensionVideoFilter> second = provider_->createVideoFilter("Effect");
  const auto run_sepia = [&](const vorna_refptr<IExtensionVideoFilter>& filter, const char* step) {
    SCOPED_TRACE(step);
    filter_ = filter;
    I420Frame frame = photo;
    EXPECT_EQ(Run(frame), 0);
    ExpectSepia(photo, frame);
  };
  first->start(control_);
  Configure();
  run_sepia(first, "first alone");
  second->start(control_);
  filter_ = second;
  Configure();
  Host().control.lines.clear();
  run_sepia(second, "second");
  run_sepia(first, "first after the second started");
  run_sepia(second, "second again");
  filter_ = second;
  filter_->stop();
  run_sepia(first, "first after the second stopped");
  EXPECT_EQ(Lines(), 0u) << Host().control.lines[0].second;
  filter_ = first;
}

// The host may start a running filter again, with a new control or the
// same one: the handles stay in the GL context they were made in, and the
// frames keep their effect.
TEST_F(EffectFilterTest, StartAgainWhileRunningKeepsTheEffect) {
  if (!HaveModels()) GTEST_SKIP() << "no converted face networks in " << Models();
  const I420Frame photo = host_test::PhotoFrame(96, 0, 256, 256);
  ASSERT_FALSE(photo.bytes.empty());
  filter_->start(control_);
  Configure();
  Host().control.lines.clear();
  vorna_refptr<FilterControl> other(new FilterControl());
  for (const vorna_refptr<FilterControl>& control : {control_, other, other}) {
    filter_->start(control);
    I420Frame frame = photo;
    EXPECT_EQ(Run(frame), 0);
    ExpectSepia(photo, frame);
  }
  EXPECT_EQ(other->pool().made, 2);
  EXPECT_EQ(Lines(), 0u) << Host().control.lines[0].second;
}

}  // namespace
