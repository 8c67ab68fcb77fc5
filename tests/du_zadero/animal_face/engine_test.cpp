// The animal-face handle on the library's own detector and tracking handle:
// a test-built "Cat" package (a two-class proposal detector, dog 0 and cat
// 1, and a deep aligner of 18 points, both on grey frames) over the bundled
// cat photograph, in video and image mode. Once with random-weight networks
// on the inference engine, once with the scripted network model boxing the
// cat's face, where the handle's records must be what the cat tracker makes
// of the compact interface's targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "animal_face/GXTrackerAnimal.h"
#include "animal_face/animal_creators.h"
#include "du_zadero_animal_face.h"
#include "du_zadero_image_utils.h"
#include "cat_engine_package.h"
#include "human_action/GXTrackerBase.h"
#include "package_writer.h"
#include "scripted_network.h"
#include "utils/package/memory_buffer.h"

namespace {

using animaltest::AlignerSettings;
using animaltest::CatPackage;
using animaltest::DetectorSettings;
using animaltest::RandomCatPackage;
using nlohmann::json;

constexpr unsigned kCatVideo = 0;
constexpr unsigned kCatImage = 0x40000;
// Video mode with every step on the calling thread: the records are those of
// the frame just tracked.
constexpr unsigned kCatVideoCallingThread = 0x10000;

// The photograph as RGBA (451 x 300).
dovoradad::ar::GXImagePtr CatPhoto() {
  std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/chelsea.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  dovoradad::ar::GXImagePtr rgba;
  if (bytes.empty()) return rgba;
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(bytes.size());
  if (buffer->data == nullptr) return rgba;
  std::copy(bytes.begin(), bytes.end(), buffer->data);
  dovoradad::ar::DecodePackageImage(buffer, rgba);
  return rgba;
}

// A handle over the package's bytes; null when it refuses them.
du_zadero_animal_face_handle_t OpenHandle(const std::string& package, unsigned mode) {
  du_zadero_animal_face_handle_t handle = nullptr;
  EXPECT_EQ(du_zadero_tracker_animal_face_create_from_buffer(
                reinterpret_cast<const unsigned char*>(package.data()),
                static_cast<int>(package.size()), mode, &handle),
            0);
  return handle;
}

struct Tracked {
  int code = -100;
  std::vector<gx_animal_face_t> faces;  // points copied into `points`
  std::vector<std::vector<gx_pointf_t>> points;
};

// One track call on the photograph; the records copied out.
Tracked TrackPhoto(du_zadero_animal_face_handle_t handle, const gx_image_t& photo,
                   gx_rotate_type orientation = GX_CLOCKWISE_ROTATE_0) {
  Tracked t;
  gx_animal_face_t* faces = nullptr;
  int count = -1;
  t.code = du_zadero_tracker_animal_face_track(handle, photo.data, GX_PIX_FMT_RGBA8888,
                                               photo.width, photo.height, photo.stride,
                                               orientation, GX_DETECT_CAT_FACE, &faces, &count);
  EXPECT_EQ(faces == nullptr, count == 0);
  for (int i = 0; i < count; ++i) {
    t.faces.push_back(faces[i]);
    t.points.emplace_back(faces[i].p_key_points, faces[i].p_key_points + faces[i].key_points_count);
  }
  return t;
}

TEST(AnimalFaceOnEngine, RandomWeightCatPackageOnThePhotograph) {
  const dovoradad::ar::GXImagePtr photo = CatPhoto();
  ASSERT_TRUE(photo != nullptr);
  const std::string package = RandomCatPackage();
  for (unsigned mode : {kCatVideo, kCatVideoCallingThread, kCatImage}) {
    SCOPED_TRACE(mode);
    du_zadero_animal_face_handle_t handle = OpenHandle(package, mode);
    ASSERT_NE(handle, nullptr);
    for (int frame = 0; frame < 4; ++frame) {
      const Tracked t = TrackPhoto(handle, *photo);
      ASSERT_EQ(t.code, 0);
      EXPECT_LE(t.faces.size(), 32u);
      // Every proposal counts as a cat: where the detection runs on the
      // calling thread the aligner's cat is there from the first frame (the
      // worker thread of plain video mode delivers it when it is done).
      if (mode != kCatVideo) {
        EXPECT_GE(t.faces.size(), 1u);
      }
      for (size_t i = 0; i < t.faces.size(); ++i) {
        EXPECT_EQ(t.faces[i].animal_type, GX_ANIMAL_CAT);
        EXPECT_EQ(t.faces[i].key_points_count, 20);
        EXPECT_TRUE(std::isfinite(t.faces[i].yaw) && std::isfinite(t.faces[i].pitch) &&
                    std::isfinite(t.faces[i].roll));
        for (const gx_pointf_t& p : t.points[i])
          EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      }
    }
    EXPECT_EQ(du_zadero_tracker_animal_face_reset(handle), 0);
    du_zadero_tracker_animal_face_destroy(handle);
  }
}

// After a reset the handle tracks as a new one, whatever it saw before: the
// first frame with a cat gets the two extra alignment passes a new handle
// gives it, so its points (and every later frame's) are a new handle's.
// Ids are left out: the trackers keep counting them through a reset.
TEST(AnimalFaceOnEngine, AResetHandleTracksAsANewOne) {
  const dovoradad::ar::GXImagePtr photo = CatPhoto();
  ASSERT_TRUE(photo != nullptr);
  const std::string package = RandomCatPackage();
  std::vector<uint8_t> grey(static_cast<size_t>(photo->stride) * photo->height, 128);
  gx_image_t blank = *photo;
  blank.data = grey.data();
  constexpr int kFrames = 3;
  const auto run = [&](du_zadero_animal_face_handle_t handle) {
    std::vector<Tracked> out;
    for (int f = 0; f < kFrames; ++f) out.push_back(TrackPhoto(handle, *photo));
    return out;
  };
  for (unsigned mode : {kCatVideoCallingThread, kCatImage}) {
    SCOPED_TRACE(mode);
    du_zadero_animal_face_handle_t fresh_handle = OpenHandle(package, mode);
    ASSERT_NE(fresh_handle, nullptr);
    const std::vector<Tracked> fresh = run(fresh_handle);
    du_zadero_tracker_animal_face_destroy(fresh_handle);
    ASSERT_FALSE(fresh[0].faces.empty());
    for (const gx_image_t* before : {static_cast<const gx_image_t*>(photo.get()), static_cast<const gx_image_t*>(&blank)}) {
      SCOPED_TRACE(before == photo.get() ? "the cat before the reset" : "a blank frame before the reset");
      du_zadero_animal_face_handle_t handle = OpenHandle(package, mode);
      ASSERT_NE(handle, nullptr);
      for (int f = 0; f < 2; ++f) TrackPhoto(handle, *before);
      ASSERT_EQ(du_zadero_tracker_animal_face_reset(handle), 0);
      const std::vector<Tracked> after = run(handle);
      du_zadero_tracker_animal_face_destroy(handle);
      for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(after[f].code, fresh[f].code);
        ASSERT_EQ(after[f].faces.size(), fresh[f].faces.size());
        for (size_t i = 0; i < fresh[f].faces.size(); ++i) {
          const gx_animal_face_t &a = after[f].faces[i], &b = fresh[f].faces[i];
          EXPECT_EQ(a.score, b.score);
          EXPECT_EQ(std::vector<int>({a.rect.left, a.rect.top, a.rect.right, a.rect.bottom}),
                    std::vector<int>({b.rect.left, b.rect.top, b.rect.right, b.rect.bottom}));
          EXPECT_EQ(a.yaw, b.yaw);
          EXPECT_EQ(a.pitch, b.pitch);
          EXPECT_EQ(a.roll, b.roll);
          ASSERT_EQ(after[f].points[i].size(), fresh[f].points[i].size());
          for (size_t k = 0; k < fresh[f].points[i].size(); ++k) {
            EXPECT_EQ(after[f].points[i][k].x, fresh[f].points[i][k].x) << k;
            EXPECT_EQ(after[f].points[i][k].y, fresh[f].points[i][k].y) << k;
          }
        }
      }
    }
  }
}

// A stride of 0 stands for packed rows, as the header says: the photograph
// in RGBA, BGR and grey gives at stride 0 the cats its packed stride gives.
TEST(AnimalFaceOnEngine, StrideZeroReadsPackedRows) {
  const dovoradad::ar::GXImagePtr photo = CatPhoto();
  ASSERT_TRUE(photo != nullptr);
  const int w = photo->width, h = photo->height;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4), bgr(static_cast<size_t>(w) * h * 3),
      grey(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = photo->data + static_cast<size_t>(y) * photo->stride + 4 * x;
      const size_t i = static_cast<size_t>(y) * w + x;
      std::copy_n(p, 4, &rgba[4 * i]);
      bgr[3 * i] = p[2];
      bgr[3 * i + 1] = p[1];
      bgr[3 * i + 2] = p[0];
      grey[i] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  const struct {
    int format;
    const std::vector<uint8_t>* pixels;
    int bytes_per_pixel;
  } cases[] = {{GX_PIX_FMT_RGBA8888, &rgba, 4}, {GX_PIX_FMT_BGR888, &bgr, 3}, {GX_PIX_FMT_GRAY8, &grey, 1}};
  du_zadero_animal_face_handle_t handle = OpenHandle(RandomCatPackage(), kCatImage);
  ASSERT_NE(handle, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::vector<gx_pointf_t>> found[2];
    for (int zero = 0; zero < 2; ++zero) {
      gx_animal_face_t* faces = nullptr;
      int count = -1;
      ASSERT_EQ(du_zadero_tracker_animal_face_track(handle, c.pixels->data(), c.format, w, h,
                                                    zero ? 0 : w * c.bytes_per_pixel, GX_CLOCKWISE_ROTATE_0,
                                                    GX_DETECT_CAT_FACE, &faces, &count),
                0);
      for (int i = 0; i < count; ++i)
        found[zero].emplace_back(faces[i].p_key_points, faces[i].p_key_points + faces[i].key_points_count);
    }
    ASSERT_FALSE(found[0].empty());
    ASSERT_EQ(found[1].size(), found[0].size());
    for (size_t i = 0; i < found[0].size(); ++i) {
      ASSERT_EQ(found[1][i].size(), found[0][i].size());
      for (size_t k = 0; k < found[0][i].size(); ++k) {
        EXPECT_EQ(found[1][i][k].x, found[0][i][k].x) << i << " " << k;
        EXPECT_EQ(found[1][i][k].y, found[0][i][k].y) << i << " " << k;
      }
    }
  }
  du_zadero_tracker_animal_face_destroy(handle);
}

// Box-blurred (5 x 5) noise, seeded, as an NV21 frame.
std::vector<uint8_t> BlurredNoiseNv21(int width, int height) {
  const int rows = height * 3 / 2;
  std::vector<uint8_t> noise(static_cast<size_t>(width) * rows);
  uint32_t state = 12345u;
  for (uint8_t& v : noise) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(state >> 24);
  }
  std::vector<uint8_t> out(noise.size());
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      int sum = 0, n = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          const int yy = y + dy, xx = x + dx;
          if (yy < 0 || yy >= rows || xx < 0 || xx >= width) continue;
          sum += noise[static_cast<size_t>(yy) * width + xx];
          ++n;
        }
      }
      out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(sum / n);
    }
  }
  return out;
}

// Random weights can put every key point of a cat on one spot; the next
// frame cannot re-align such a cat. It must go, not fail every later frame.
TEST(AnimalFaceOnEngine, RandomWeightCatPackageOnNoiseKeepsTracking) {
  const std::string package = RandomCatPackage();
  du_zadero_animal_face_handle_t handle = OpenHandle(package, kCatVideoCallingThread);
  ASSERT_NE(handle, nullptr);
  const int width = 640, height = 360;
  std::vector<uint8_t> frame = BlurredNoiseNv21(width, height);
  for (int f = 0; f < 4; ++f) {
    gx_animal_face_t* faces = nullptr;
    int count = -1;
    EXPECT_EQ(du_zadero_tracker_animal_face_track(handle, frame.data(), GX_PIX_FMT_NV21, width,
                                                  height, width, GX_CLOCKWISE_ROTATE_0,
                                                  GX_DETECT_CAT_FACE, &faces, &count),
              0)
        << f;
  }
  du_zadero_tracker_animal_face_destroy(handle);
}

// ---- the scripted variant ----

// The compact interface's targets of the last track call, deep copies.
struct TargetCapture {
  std::mutex lock;
  std::vector<cv_target_t> targets;
  std::vector<std::vector<float>> points;
  std::vector<cv_landmarks_extra_t> extras;
  std::vector<bool> has_extra;

  void Take(const cv_target_t* out, int count) {
    std::lock_guard<std::mutex> hold(lock);
    targets.assign(out, out + (out != nullptr && count > 0 ? count : 0));
    points.clear();
    extras.assign(targets.size(), cv_landmarks_extra_t{});
    has_extra.assign(targets.size(), false);
    for (size_t i = 0; i < targets.size(); ++i) {
      const cv_landmarks_t& l = targets[i].landmarks;
      points.emplace_back(l.points, l.points + (l.points != nullptr ? 3 * l.point_count : 0));
      if (l.extra != nullptr) {
        extras[i] = *l.extra;
        has_extra[i] = true;
      }
    }
    for (size_t i = 0; i < targets.size(); ++i) {
      targets[i].landmarks.points = points[i].data();
      targets[i].landmarks.extra = has_extra[i] ? &extras[i] : nullptr;
    }
  }
};

TargetCapture* g_capture = nullptr;

int CaptureTrack(cv_compact_tracker_t* h, const cv_image_t* image, cv_orientation o,
                 cv_target_t** out, int* count) {
  const int rc = dovoradad::gx_library_tracking_calls().track(h, image, o, out, count);
  if (rc == 0) g_capture->Take(*out, *count);
  return rc;
}

int CaptureTrackWith(cv_compact_tracker_t* h, const cv_image_t* image, cv_orientation o,
                     cv_target_t** targets, cv_target_t** out, int* count) {
  const int rc =
      dovoradad::gx_library_tracking_calls().track_with_targets(h, image, o, targets, out, count);
  if (rc == 0) g_capture->Take(*out, *count);
  return rc;
}

// The library's creators with the part's networks routed to the scripted
// model first.
int ScriptedDetector(cv_common_model_t part, cv_detector_base_t** out) {
  cv_common_model_set_net_options(part, nullptr, dz_test::kScriptedBackend, nullptr);
  return dovoradad::gx_library_animal_creators().create_detector(part, out);
}

int ScriptedCatTracking(cv_common_model_t part, cv_detector_base_t* detector, int flags,
                        cv_compact_tracker_t** out) {
  cv_common_model_set_net_options(part, nullptr, dz_test::kScriptedBackend, nullptr);
  return dovoradad::gx_library_animal_creators().create_cat_tracking(part, detector, flags, out);
}

// The scripted "Cat" package: one cat proposal boxing the face (x 60..379,
// y 10..289 at r = 1; the dog class and the second group stay under the
// threshold) and an aligner that answers the mean pose in its 64 x 64 patch.
std::string ScriptedCatPackage() {
  dz_test::NetworkScript& rpn = dz_test::ScriptBook::Instance()["rpn"];
  rpn.input_shape = {1, 1, 300, 451};
  dz_test::ScriptedBlob cls0 = dz_test::MakeBlob("cls0", {1, 2, 1, 1});
  cls0.values = {0.1f, 0.9f};
  dz_test::ScriptedBlob cls1 = dz_test::MakeBlob("cls1", {1, 2, 1, 1});
  rpn.named = {cls0, dz_test::MakeBlob("bbox0", {1, 4, 1, 1}), cls1,
               dz_test::MakeBlob("bbox1", {1, 4, 1, 1})};
  rpn.runs = {{cls0}};
  dz_test::NetworkScript& align = dz_test::ScriptBook::Instance()["align"];
  align.input_shape = {1, 1, 64, 64};
  dz_test::ScriptedBlob pts = dz_test::MakeBlob("points", {1, 36, 1, 1});
  const json pose = AlignerSettings()["mean_pose"];
  for (int i = 0; i < 18; ++i) {
    pts.values[2 * i] = pose[i][0].get<float>();
    pts.values[2 * i + 1] = pose[i][1].get<float>();
  }
  align.runs = {{pts}};
  json detector = DetectorSettings(0.5f);
  detector["anchors"] = {{60, 10, 379, 289}, {0, 0, 159, 159}};
  return CatPackage(
      dz_test::WriteDetectorPackage("M_Cat_detect", {{"parameters", detector.dump()}}, {"rpn"}),
      dz_test::WriteDetectorPackage("M_Cat_track", {{"param", AlignerSettings().dump()}},
                                    {"align"}));
}

class ScriptedCatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dz_test::RegisterScriptedNetwork();
    dz_test::ScriptBook::Instance().Clear();
    g_capture = &capture_;
    calls_ = dovoradad::gx_library_tracking_calls();
    calls_.track = &CaptureTrack;
    calls_.track_with_targets = &CaptureTrackWith;
    creators_ = dovoradad::gx_library_animal_creators();
    creators_.create_detector = &ScriptedDetector;
    creators_.create_cat_tracking = &ScriptedCatTracking;
    previous_calls_ = dovoradad::gx_set_tracking_calls(&calls_);
    previous_creators_ = dovoradad::gx_set_animal_creators(&creators_);
    photo_ = CatPhoto();
    ASSERT_TRUE(photo_ != nullptr);
    package_ = ScriptedCatPackage();
  }
  void TearDown() override {
    dovoradad::gx_set_tracking_calls(previous_calls_);
    dovoradad::gx_set_animal_creators(previous_creators_);
    g_capture = nullptr;
    dz_test::ScriptBook::Instance().Clear();
  }

  TargetCapture capture_;
  dovoradad::GXTrackingLibrary calls_{};
  dovoradad::GXAnimalCreators creators_{};
  const dovoradad::GXTrackingLibrary* previous_calls_ = nullptr;
  const dovoradad::GXAnimalCreators* previous_creators_ = nullptr;
  dovoradad::ar::GXImagePtr photo_;
  std::string package_;
};

TEST_F(ScriptedCatTest, RecordsAreTheCatTrackersReadingOfTheTargets) {
  for (unsigned mode : {kCatVideoCallingThread, kCatImage}) {
    SCOPED_TRACE(mode);
    du_zadero_animal_face_handle_t handle = OpenHandle(package_, mode);
    ASSERT_NE(handle, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      const Tracked t = TrackPhoto(handle, *photo_);
      ASSERT_EQ(t.code, 0);
      ASSERT_EQ(t.faces.size(), 1u);
      ASSERT_EQ(capture_.targets.size(), 1u);
      // What the cat tracker makes of the captured targets.
      dovoradad::GXTrackerCat reference(kCatVideoCallingThread);
      ASSERT_EQ(reference.trackImpl(nullptr, capture_.targets.data(), 1, 0), 0);
      ASSERT_EQ(reference.resultCount, 1);
      const gx_animal_face_t& want = reference.records[0];
      const gx_animal_face_t& got = t.faces[0];
      // Image mode numbers a picture's targets from 0.
      EXPECT_EQ(got.id, mode == kCatImage ? 0 : want.id);
      EXPECT_EQ(got.score, want.score);
      EXPECT_EQ(got.animal_type, GX_ANIMAL_CAT);
      EXPECT_EQ(got.rect.left, want.rect.left);
      EXPECT_EQ(got.rect.top, want.rect.top);
      EXPECT_EQ(got.rect.right, want.rect.right);
      EXPECT_EQ(got.rect.bottom, want.rect.bottom);
      EXPECT_EQ(got.yaw, want.yaw);
      EXPECT_EQ(got.pitch, want.pitch);
      EXPECT_EQ(got.roll, want.roll);
      ASSERT_EQ(got.key_points_count, 20);
      ASSERT_EQ(want.key_points_count, 20);
      for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(t.points[0][k].x, want.p_key_points[k].x) << k;
        EXPECT_EQ(t.points[0][k].y, want.p_key_points[k].y) << k;
      }
      // The points lie on the cat's face.
      EXPECT_GE(got.rect.left, 40);
      EXPECT_LE(got.rect.right, 400);
      EXPECT_GE(got.rect.top, 0);
      EXPECT_LE(got.rect.bottom, 300);
    }
    du_zadero_tracker_animal_face_destroy(handle);
  }
}

// The photograph handed in turned (its content a quarter, half or three
// quarters clockwise) with the orientation that stands it upright: the cat
// comes back in the turned frame, where the record operation's turn back
// puts it on the upright photograph's cat, its angles those of the cat
// tracked upright.
TEST_F(ScriptedCatTest, TurnedPhotographGivesTheUprightCatTurned) {
  for (unsigned mode : {kCatVideoCallingThread, kCatImage}) {
    SCOPED_TRACE(mode);
    du_zadero_animal_face_handle_t handle = OpenHandle(package_, mode);
    ASSERT_NE(handle, nullptr);
    const Tracked upright = TrackPhoto(handle, *photo_);
    ASSERT_EQ(upright.faces.size(), 1u);
    const gx_animal_face_t& want = upright.faces[0];
    for (int turns = 1; turns < 4; ++turns) {
      SCOPED_TRACE(turns);
      const bool odd = turns % 2 == 1;
      gx_image_t turned = *photo_;
      turned.width = odd ? photo_->height : photo_->width;
      turned.height = odd ? photo_->width : photo_->height;
      turned.stride = turned.width * 4;
      std::vector<uint8_t> pixels(static_cast<size_t>(turned.stride) * turned.height);
      turned.data = pixels.data();
      ASSERT_EQ(du_zadero_image_rotate(photo_->data, pixels.data(), photo_->width, photo_->height,
                                       photo_->stride, GX_PIX_FMT_RGBA8888, turns),
                0);
      const gx_rotate_type orientation = static_cast<gx_rotate_type>((4 - turns) % 4);
      EXPECT_EQ(du_zadero_tracker_animal_face_reset(handle), 0);
      Tracked t = TrackPhoto(handle, turned, orientation);
      ASSERT_EQ(t.code, 0);
      ASSERT_EQ(t.faces.size(), 1u);
      gx_animal_face_t got = t.faces[0];
      got.p_key_points = t.points[0].data();
      du_zadero_animal_face_rotate(turned.width, turned.height, orientation, &got, 1);
      ASSERT_EQ(got.key_points_count, want.key_points_count);
      double worst = 0;
      for (int k = 0; k < got.key_points_count; ++k) {
        const gx_pointf_t& a = got.p_key_points[k];
        const gx_pointf_t& b = upright.points[0][k];
        worst = std::max(worst, static_cast<double>(std::hypot(a.x - b.x, a.y - b.y)));
      }
      EXPECT_LE(worst, 1.0);
      EXPECT_NEAR(got.yaw, want.yaw, 1.0);
      EXPECT_NEAR(got.pitch, want.pitch, 1.0);
      EXPECT_NEAR(std::remainder(got.roll - want.roll, 360.0), 0.0, 1.0)
          << got.roll << " / " << want.roll;
    }
    du_zadero_tracker_animal_face_destroy(handle);
  }
}

}  // namespace
