// The delegate's frame path over the scripted face library (one face per
// frame, whatever the pixels), linked directly: detection, conversion and
// the sepia filter rendered into the I420 frame, against the CPU oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "face_library_kit.h"
#include "fake_host_objects.h"
#include "frame_kit.h"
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
  // A face: the whole frame in sepia, for every rotation value.
  for (int rotation : {0, 45, 90}) {
    frame = photo;
    EXPECT_TRUE(t.Run(frame, 1, rotation));
    ExpectSepia(photo, frame);
  }
  // Another size: the RGBA buffer follows.
  const host_test::I420Frame wide = host_test::PhotoFrame(0, 100, 160, 64);
  frame = wide;
  EXPECT_TRUE(t.Run(frame, 1));
  ExpectSepia(wide, frame);
  // Disabled: refused and untouched.
  t.delegate.SetEnabled(false);
  frame = photo;
  EXPECT_FALSE(t.Run(frame, 1));
  EXPECT_EQ(frame.bytes, photo.bytes);
  EXPECT_TRUE(t.control.lines.size() == 4u) << t.control.lines.back().second;
}

}  // namespace
