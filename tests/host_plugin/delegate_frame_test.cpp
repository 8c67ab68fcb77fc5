// The delegate's frame path over the scripted face library (one face per
// frame, whatever the pixels), linked directly: detection, conversion and
// the sepia filter rendered into the I420 frame, against the CPU oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "face_library_kit.h"
#include "fake_host_objects.h"
#include "frame_kit.h"
#include "gl/eagl_context.h"
#include "glimmerix_extension_delegate.h"
#include "handle_kit.h"

namespace {

struct ScriptedFaceDelegate {
  facekit::FaceLibraryKit kit;
  ha_test::ScriptedPackages packages;
  host_fake::ExtensionControl control;
  vorna::rtc::extension::ExtensionContext context;
  glimmerix::GlimmerixExtensionDelegate delegate;
  std::string style;

  ScriptedFaceDelegate() {
    facekit::Package* face = kit.MakePackage("det", "align", "pose106");
    face->name = "M_Tavemio_Face_Video_5.0";
    packages.Add("scripted_face", face, face->name);
    context.control = &control;
    delegate.OnCreate(&context);
    delegate.OnStart();
    style = host_test::WriteSepiaStyle();
  }
  ~ScriptedFaceDelegate() {
    delegate.OnStop();
    std::remove(style.c_str());
  }
  int Set(const char* name, const std::string& json) {
    return delegate.SetProperty(name, json.c_str(), json.size() + 1);
  }
  // Processes the frame in place with `faces` scripted faces.
  bool Run(host_test::I420Frame& frame, int faces, int rotation = 0) {
    std::vector<facekit::FaceSpec> list;
    for (int i = 0; i < faces; ++i)
      list.push_back(facekit::MakeFace(i + 1, frame.width / 2.0f, frame.height / 2.0f));
    kit.Push(list);
    vorna::rtc::VideoFrameData data;
    data.pixels = {frame.bytes.data(), frame.bytes.size()};
    data.width = frame.width;
    data.height = frame.height;
    data.rotation = rotation;
    return delegate.ProcessFrame(data);
  }
};

void ExpectSepia(const host_test::I420Frame& input, const host_test::I420Frame& rendered) {
  int over = 0;
  const int most = host_test::MaxDifference(host_test::ExpectedSepia(input), rendered, 3, &over);
  EXPECT_EQ(over, 0) << "largest difference " << most;
}

TEST(DelegateFrames, SepiaWhereTheScriptedFaceIs) {
  ScriptedFaceDelegate t;
  ASSERT_EQ(t.Set("du_zadero_effect_create_handle", "{}"), 0);
  ASSERT_EQ(t.Set("du_zadero_human_action_create",
                  "{\"model_path\":\"scripted_face\",\"config\":65536}"),
            0);
  ASSERT_EQ(t.Set("du_zadero_effect_set_beauty", "{\"param\":501,\"path\":\"" + t.style + "\"}"), 0);
  ASSERT_EQ(t.Set("du_zadero_effect_set_beauty_strength", "{\"param\":501,\"val\":1.0}"), 0);
  const host_test::I420Frame photo = host_test::PhotoFrame(96, 0, 128, 96);
  ASSERT_FALSE(photo.bytes.empty());

  // No face: untouched.
  host_test::I420Frame frame = photo;
  EXPECT_TRUE(t.Run(frame, 0));
  EXPECT_EQ(frame.bytes, photo.bytes);
  // A face: the whole frame in sepia, for every rotation value. The tracker
  // turns the frame by the rotation's clockwise code (0 .. 3 for 0, 90, 180,
  // 270 degrees); any other angle is taken as upright.
  const std::pair<int, int> rotations[] = {{0, 0}, {45, 0}, {90, 1}, {180, 2}, {270, 3}};
  for (const auto& [rotation, code] : rotations) {
    frame = photo;
    t.kit.ClearCalls();
    EXPECT_TRUE(t.Run(frame, 1, rotation));
    ExpectSepia(photo, frame);
    EXPECT_EQ(t.kit.Params("compact track"), (std::vector<std::pair<int, int>>{{0, code}}))
        << rotation;
  }
  // Started again while running: the context the handles were made in stays.
  t.delegate.OnStart();
  frame = photo;
  EXPECT_TRUE(t.Run(frame, 1));
  ExpectSepia(photo, frame);
  // Other sizes: the RGBA buffer follows either side growing alone.
  for (const auto& [width, height] : {std::pair<int, int>{160, 64}, {160, 96}, {192, 96}}) {
    const host_test::I420Frame other = host_test::PhotoFrame(0, 100 - height, width, height);
    frame = other;
    EXPECT_TRUE(t.Run(frame, 1));
    ExpectSepia(other, frame);
  }
  // Disabled: refused and untouched.
  t.delegate.SetEnabled(false);
  frame = photo;
  EXPECT_FALSE(t.Run(frame, 1));
  EXPECT_EQ(frame.bytes, photo.bytes);
  EXPECT_TRUE(t.control.lines.size() == 4u) << t.control.lines.back().second;
}

// Which frames reach detection: nothing before the effect handle exists,
// then every even-sided frame whose RGBA copy stays addressable by int and
// whose buffer holds the I420 planes. Without a human action handle an
// accepted frame ends at detection with the null handle's -2 and a line
// that says so; a refused one with "frame refused". Only the 2 x 2 frame's
// bytes exist: detection answers for the null handle before it reads any.
TEST(DelegateFrames, WhichFramesReachDetection) {
  host_fake::ExtensionControl control;
  vorna::rtc::extension::ExtensionContext context;
  context.control = &control;
  glimmerix::GlimmerixExtensionDelegate delegate;
  delegate.OnCreate(&context);
  delegate.OnStart();
  uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  const auto run = [&](int width, int height, uint64_t size) {
    control.lines.clear();
    vorna::rtc::VideoFrameData data;
    data.pixels = {bytes, size};
    data.width = width;
    data.height = height;
    EXPECT_TRUE(delegate.ProcessFrame(data));
    return control.lines.empty() ? std::string() : control.lines[0].second;
  };
  EXPECT_EQ(run(2, 2, 6), "");  // no effect handle yet: nothing tried, nothing logged
  const std::string name = "du_zadero_effect_create_handle";
  ASSERT_EQ(delegate.SetProperty(name.c_str(), "{}", 3), 0);
  const std::string detected = "du_zadero_human_action_detect ret: -2";
  struct Case {
    int width, height;
    uint64_t size;
    bool accepted;
  };
  // 16382 x 32768 and 16384 x 32766 lie just under 2^29 pixels (4 bytes
  // each stays within INT_MAX); 16384 x 32768 is 2^29.
  const Case cases[] = {
      {2, 2, 6, true},
      {2, 2, 5, false},
      {16382, 32768, 16382ull * 32768 * 3 / 2, true},
      {16384, 32766, 16384ull * 32766 * 3 / 2, true},
      {16384, 32768, 16384ull * 32768 * 3 / 2, false},
      {3, 2, 9, false}, {2, 3, 9, false},  // 4:2:0 planes need even sides
      {0, 2, 6, false}, {2, 0, 6, false},
  };
  for (const Case& c : cases) {
    const std::string line = run(c.width, c.height, c.size);
    if (c.accepted)
      EXPECT_EQ(line, detected) << c.width << " x " << c.height << ", " << c.size;
    else
      EXPECT_EQ(line.rfind("frame refused", 0), 0u) << c.width << " x " << c.height << ": " << line;
  }
  const uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(std::equal(bytes, bytes + 6, untouched));
  delegate.OnStop();
}

// A host that has its own GL context current on the thread it calls the
// filter from: the filter works in its own context and hands the thread's
// binding back after each frame, property and stop.
TEST(DelegateFrames, HostContextIsCurrentAgainAfterEachCall) {
  ScriptedFaceDelegate t;
  dovoradad::EaglContext host(3);
  ASSERT_TRUE(host.valid());
  ASSERT_TRUE(host.makeCurrent());
  const auto host_current = [&] { return dovoradad::eagl_current_context() == host.handle(); };
  ASSERT_EQ(t.Set("du_zadero_effect_create_handle", "{}"), 0);
  EXPECT_TRUE(host_current());
  ASSERT_EQ(t.Set("du_zadero_human_action_create",
                  "{\"model_path\":\"scripted_face\",\"config\":65536}"),
            0);
  ASSERT_EQ(t.Set("du_zadero_effect_set_beauty", "{\"param\":501,\"path\":\"" + t.style + "\"}"), 0);
  ASSERT_EQ(t.Set("du_zadero_effect_set_beauty_strength", "{\"param\":501,\"val\":1.0}"), 0);
  EXPECT_TRUE(host_current());
  const host_test::I420Frame photo = host_test::PhotoFrame(96, 0, 128, 96);
  ASSERT_FALSE(photo.bytes.empty());
  for (int round = 0; round < 2; ++round) {
    host_test::I420Frame frame = photo;
    EXPECT_TRUE(t.Run(frame, 1));
    ExpectSepia(photo, frame);
    EXPECT_TRUE(host_current()) << round;
  }
  t.delegate.OnStop();
  EXPECT_TRUE(host_current());
  EXPECT_TRUE(t.control.lines.size() == 4u) << t.control.lines.back().second;
  dovoradad::EaglContext::clearCurrent();
}

}  // namespace
