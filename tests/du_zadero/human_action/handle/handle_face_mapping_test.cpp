// Faces mapped back onto the input frame after tracking: an upright-image
// model (it saw the unturned grey image), frames whose colour
// image is reduced, and a frame whose row padding is wider than the frame is
// tall, each for rotations 0-3. The expected faces are worked out
// here from the tracked face, apart from the handle's own mapping code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "face_library_kit.h"
#include "handle_kit.h"
#include "human_action/GXHumanActionHandle.h"

namespace {

using facekit::FaceLibraryKit;
using facekit::MakeFace;

constexpr uint32_t kMapCalling = 1u << 16;  // video mode, tracking on the calling thread
constexpr uint64_t kMapFace = DU_ZADERO_FACE_DETECT;
// A hand bit: the colour image is made (reduced, turned upright) although no
// hand model is loaded, so the image manager holds reduction scales.
constexpr uint64_t kMapColour = DU_ZADERO_HAND_DETECT;

struct MapFrame {
  int width, height, stride;
  bool upright;     // the tracker works on upright images
  uint64_t extra;   // bits beside face detection
};

// One handle over a grey frame of the given geometry; returns the tracked
// face as the handle hands it out.
bool TrackOnce(const MapFrame& m, int rotate, du_zadero_106_t* out) {
  FaceLibraryKit kit;
  ha_test::ScriptedPackages packages;
  facekit::Package* p = kit.MakePackage("det", m.upright ? "align_August" : "align", "pose106");
  p->name = "M_Tavemio_Face_Video_5.0";
  packages.Add("face106", p, p->name);
  const char* paths[] = {"face106"};
  du_zadero_handle_t h = nullptr;
  if (du_zadero_human_action_create_with_sub_models(paths, 1, kMapCalling, &h) != 0) return false;
  kit.Push({MakeFace(3, 100.0f, 90.0f)});
  std::vector<unsigned char> pixels(static_cast<size_t>(m.stride) * m.height, 90);
  du_zadero_human_action_t r{};
  const int rc = du_zadero_human_action_detect(h, pixels.data(), 0, m.width, m.height, m.stride,
                                               rotate, kMapFace | m.extra, &r);
  const bool ok = rc == 0 && r.face_count == 1 && r.p_face != nullptr;
  if (ok) *out = r.p_face[0].face106;
  du_zadero_human_action_destroy(h);
  return ok;
}

void MapScale(du_zadero_106_t* f, float sx, float sy) {
  if (std::fabs(sx - 1) < 0.0001f && std::fabs(sy - 1) < 0.0001f) return;
  f->rect = gx_rect_t{static_cast<int>(std::round(f->rect.left * sx)),
                      static_cast<int>(std::round(f->rect.top * sy)),
                      static_cast<int>(std::round(f->rect.right * sx)),
                      static_cast<int>(std::round(f->rect.bottom * sy))};
  for (gx_pointf_t& p : f->points_array) p = gx_pointf_t{p.x * sx, p.y * sy};
  f->eye_dist *= sx;
}

// The face as tracked on the grey image (the grey frame is the compact one,
// its padded rows copied to the frame's width), mapped back to the frame.
du_zadero_106_t MapExpected(du_zadero_106_t f, const MapFrame& m) {
  // The compact and the grey image are both width x height.
  const int cw = m.width, ch = m.height, gw = m.width, gh = m.height;
  // Sides exchange when the grey image is turned against the image it was
  // made from.
  const bool differ = (ch < cw) != (gh < gw);
  // An upright-image model tracks the unturned grey image with rotation 0,
  // so its faces are not turned back either.
  const float sx = static_cast<float>(differ ? ch : cw) / static_cast<float>(gw);
  const float sy = static_cast<float>(differ ? cw : ch) / static_cast<float>(gh);
  MapScale(&f, sx, sy);
  return f;
}

TEST(HumanActionFaceMapping, FacesLandOnTheInputFrameForEveryRotationAndFrame) {
  // The tracked face before mapping: an upright model without rotation maps
  // nothing back.
  const MapFrame plain{320, 240, 320, true, 0};
  du_zadero_106_t tracked{};
  ASSERT_TRUE(TrackOnce(plain, 0, &tracked));
  EXPECT_NEAR(0.5f * (tracked.rect.left + tracked.rect.right), 100.0f, 1.0f);
  EXPECT_NEAR(0.5f * (tracked.rect.top + tracked.rect.bottom), 90.0f, 1.0f);

  const MapFrame frames[] = {
      plain,
      {1280, 720, 1280, true, kMapColour},   // colour reduced to 320 x 180
      {1280, 720, 1280, false, kMapColour},  // faces stay at full size
      {640, 480, 640, false, 0},
      // Row padding wider than the frame is tall: the stride is landscape
      // while the frame is portrait; the padding is not a turn.
      {240, 320, 400, false, 0},
  };
  for (const MapFrame& m : frames) {
    for (int r = 0; r < 4; ++r) {
      SCOPED_TRACE(testing::Message() << m.width << "x" << m.height << " stride " << m.stride
                                      << (m.upright ? " upright" : "") << " rotate " << r);
      du_zadero_106_t got{};
      ASSERT_TRUE(TrackOnce(m, r, &got));
      const du_zadero_106_t want = MapExpected(tracked, m);
      EXPECT_EQ(got.ID, 3);
      EXPECT_EQ(got.rect.left, want.rect.left);
      EXPECT_EQ(got.rect.top, want.rect.top);
      EXPECT_EQ(got.rect.right, want.rect.right);
      EXPECT_EQ(got.rect.bottom, want.rect.bottom);
      EXPECT_FLOAT_EQ(got.roll, want.roll);
      EXPECT_FLOAT_EQ(got.eye_dist, want.eye_dist);
      for (int i = 0; i < 106; ++i) {
        ASSERT_NEAR(got.points_array[i].x, want.points_array[i].x, 1e-3f) << "point " << i;
        ASSERT_NEAR(got.points_array[i].y, want.points_array[i].y, 1e-3f) << "point " << i;
      }
    }
  }
}

}  // namespace
