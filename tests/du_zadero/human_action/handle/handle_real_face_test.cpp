// The human-action handle on the face package the build converts from the
// open face networks, through the exported calls only: a moving face keeps
// one id with its points on the hand-labelled features, leaves and is found
// again, video and image mode agree on a still frame, turned frames land on
// the input frame, and the two-thread video mode tracks it too; packages
// from bytes, frames in planes apart and refused frames; a frame the
// tracker skips gives its faces as detected, a switch of trackers this
// frame's face.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "du_zadero_color_convert.h"
#include "du_zadero_human_action.h"
#include "face_motion.h"
#include "portrait_set.h"

namespace {

using face_motion::Affine;
using face_motion::Frame;

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;
constexpr int kW = 640, kH = 480;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

class RealFaceHandle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { photo_ = new face_motion::Photo(face_motion::LoadPhoto()); }
  static void TearDownTestSuite() { delete photo_; }
  void SetUp() override {
    const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GT(photo_->width, 0);
    features_ = face_motion::LoadFeatures();
    ASSERT_FALSE(features_.empty());
  }
  void TearDown() override {
    for (du_zadero_handle_t h : handles_) du_zadero_human_action_destroy(h);
  }

  du_zadero_handle_t Handle(uint32_t config) {
    du_zadero_handle_t h = nullptr;
    EXPECT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/face_video.model").c_str(),
                                            config, &h),
              0);
    if (h != nullptr) handles_.push_back(h);
    return h;
  }

  // A video-mode handle of the named packages whose face trackers process
  // every other frame of a still stream (process interval 2).
  du_zadero_handle_t SkippingHandle(std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(std::string(DZ_REAL_MODELS_DIR) + "/" + name);
    std::vector<const char*> list;
    for (const std::string& p : paths) list.push_back(p.c_str());
    du_zadero_handle_t h = nullptr;
    EXPECT_EQ(du_zadero_human_action_create_with_sub_models(list.data(), static_cast<int>(list.size()),
                                                            kVideoCalling, &h),
              0);
    if (h == nullptr) return nullptr;
    handles_.push_back(h);
    EXPECT_EQ(du_zadero_human_action_setparam(h, 5, 2.0f), 0);
    return h;
  }

  // One RGBA frame through the handle; the faces it reports.
  static std::vector<du_zadero_face_t> Detect(du_zadero_handle_t h, const Frame& f) {
    const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height, f.width * 4,
                                            0, DU_ZADERO_FACE_DETECT, &r),
              0);
    return r.p_face != nullptr ? std::vector<du_zadero_face_t>(r.p_face, r.p_face + r.face_count)
                               : std::vector<du_zadero_face_t>();
  }

  Frame Centred(double scale = 1.0) const {
    return face_motion::Render(*photo_, face_motion::Place(*photo_, 224, 130, kW / 2, kH / 2, scale, 0.0), kW,
                               kH);
  }

  double Error(const du_zadero_face_t& face, const Affine& map) const {
    return face_motion::MeanFeatureError(features_, map, &face.face106.points_array[0].x);
  }

  // Each of `faces` reported on its features (the mean error of the eyes,
  // nose tip and mouth corners within `bar` of the eye distance) in image
  // mode, and in video mode after `video_frames` calls.
  void ExpectFacesInBothModes(const Frame& f, const std::vector<portrait_set::Reference>& faces, int video_frames,
                              double bar);

  static face_motion::Photo* photo_;
  std::vector<face_motion::Feature> features_;
  std::vector<du_zadero_handle_t> handles_;
};

face_motion::Photo* RealFaceHandle::photo_ = nullptr;

TEST_F(RealFaceHandle, MovingFaceKeepsItsIdLeavesAndIsFoundAgain) {
  du_zadero_handle_t video = Handle(kVideoCalling);
  ASSERT_NE(video, nullptr);
  const std::vector<Affine> path = face_motion::MotionPath(*photo_, kW, kH);
  int id = -1;
  double total = 0.0;
  for (size_t i = 0; i < path.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<du_zadero_face_t> faces = Detect(video, face_motion::Render(*photo_, path[i], kW, kH));
    ASSERT_EQ(faces.size(), 1u);
    if (id < 0) id = faces[0].face106.ID;
    EXPECT_EQ(faces[0].face106.ID, id);
    total += Error(faces[0], path[i]);
  }
  EXPECT_LE(total / path.size(), 3.0);

  Affine gone = path.back();
  gone.c += kW;
  EXPECT_TRUE(Detect(video, face_motion::Render(*photo_, gone, kW, kH)).empty());
  du_zadero_handle_t image = Handle(kImage);
  const Frame back = Centred();
  const std::vector<du_zadero_face_t> found = Detect(image, back);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LE(Error(found[0], back.map), 3.0);
}

TEST_F(RealFaceHandle, VideoAndImageModeAgreeOnAStillFrame) {
  const Frame frame = Centred(1.2);
  du_zadero_handle_t video = Handle(kVideoCalling), image = Handle(kImage);
  std::vector<du_zadero_face_t> v;
  for (int i = 0; i < 5; ++i) v = Detect(video, frame);
  const std::vector<du_zadero_face_t> s = Detect(image, frame);
  ASSERT_EQ(v.size(), 1u);
  ASSERT_EQ(s.size(), 1u);
  for (int k = 0; k < 106; ++k) {
    EXPECT_NEAR(v[0].face106.points_array[k].x, s[0].face106.points_array[k].x, 2.0) << k;
    EXPECT_NEAR(v[0].face106.points_array[k].y, s[0].face106.points_array[k].y, 2.0) << k;
  }
  EXPECT_NEAR(v[0].face106.yaw, s[0].face106.yaw, 2.0);
  EXPECT_NEAR(v[0].face106.roll, s[0].face106.roll, 2.0);
}

// Packages handed in as bytes are read during the call only: the buffers
// overwritten and freed at once, the handle finds the face on its features
// and makes the figure mask.
TEST_F(RealFaceHandle, PackagesFromBytesAreReadDuringTheCallOnly) {
  auto bytes = [](const char* name) {
    const std::string s = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/" + name);
    return std::make_unique<std::vector<unsigned char>>(s.begin(), s.end());
  };
  std::unique_ptr<std::vector<unsigned char>> face = bytes("face_video.model"),
                                              figure = bytes("figure_segment.model");
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create_from_buffer(face->data(), static_cast<int>(face->size()), kImage, &h),
            0);
  handles_.push_back(h);
  ASSERT_EQ(du_zadero_human_action_add_sub_model_from_buffer(h, figure->data(), static_cast<int>(figure->size())),
            0);
  for (auto* buffer : {&face, &figure}) {
    std::fill((*buffer)->begin(), (*buffer)->end(), 0xA5);
    buffer->reset();
  }
  const Frame frame = Centred();
  const std::vector<uint8_t> rgba = face_motion::Convert(frame, "rgba");
  du_zadero_human_action_t r{};
  ASSERT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, frame.width, frame.height,
                                          frame.width * 4, 0, DU_ZADERO_FACE_DETECT | DU_ZADERO_SEG_BACKGROUND, &r),
            0);
  ASSERT_EQ(r.face_count, 1);
  EXPECT_LE(Error(r.p_face[0], frame.map), 3.0);
  ASSERT_NE(r.p_segments, nullptr);
  ASSERT_NE(r.p_segments->p_figure, nullptr);
  EXPECT_NE(r.p_segments->p_figure->p_segment, nullptr);
}

// A frame handed in as planes apart, each at a stride of its own wider than
// its rows (4:2:0 chroma interleaved either way, or in planes of their
// own), gives the face the same frame packed gives.
TEST_F(RealFaceHandle, FramesInPlanesApartGiveThePackedFramesFace) {
  du_zadero_handle_t image = Handle(kImage);
  ASSERT_NE(image, nullptr);
  const Frame frame = Centred();
  const std::vector<du_zadero_face_t> packed = Detect(image, frame);
  ASSERT_EQ(packed.size(), 1u);
  const int w = frame.width, h = frame.height, ys = w + 24, cs = w / 2 + 12;
  const std::vector<uint8_t> nv21 = face_motion::Convert(frame, "nv21");
  std::vector<uint8_t> y(static_cast<size_t>(ys) * h, 0), vu(static_cast<size_t>(2 * cs) * h / 2, 0),
      uv(vu.size(), 0), u(static_cast<size_t>(cs) * h / 2, 0), v(u.size(), 0);
  for (int row = 0; row < h; ++row)
    std::copy_n(&nv21[static_cast<size_t>(row) * w], w, &y[static_cast<size_t>(row) * ys]);
  for (int row = 0; row < h / 2; ++row)
    for (int col = 0; col < w / 2; ++col) {
      const uint8_t* chroma = &nv21[static_cast<size_t>(w) * h + static_cast<size_t>(row) * w + 2 * col];
      const size_t at = static_cast<size_t>(row) * 2 * cs + 2 * col, plane = static_cast<size_t>(row) * cs + col;
      vu[at] = uv[at + 1] = v[plane] = chroma[0];
      vu[at + 1] = uv[at] = u[plane] = chroma[1];
    }
  struct Planes {
    const char* what;
    gx_multiplane_image_t image;
  };
  const Planes cases[] = {
      {"nv21", {{y.data(), vu.data(), nullptr}, {ys, 2 * cs, 0}, w, h, GX_PIX_FMT_NV21}},
      {"nv12", {{y.data(), uv.data(), nullptr}, {ys, 2 * cs, 0}, w, h, GX_PIX_FMT_NV12}},
      {"yuv420p", {{y.data(), u.data(), v.data()}, {ys, cs, cs}, w, h, GX_PIX_FMT_YUV420P}},
  };
  for (const Planes& c : cases) {
    SCOPED_TRACE(c.what);
    du_zadero_human_action_t r{};
    ASSERT_EQ(du_zadero_human_action_detect_from_multi_plane_image(image, &c.image, 0, DU_ZADERO_FACE_DETECT, &r),
              0);
    ASSERT_EQ(r.face_count, 1);
    for (int k = 0; k < 106; ++k) {
      EXPECT_NEAR(r.p_face[0].face106.points_array[k].x, packed[0].face106.points_array[k].x, 1.0) << k;
      EXPECT_NEAR(r.p_face[0].face106.points_array[k].y, packed[0].face106.points_array[k].y, 1.0) << k;
    }
  }
  // Row padding is not part of the picture: grey and NV21 rows padded to
  // twice the width with the picture again (stale rows of a wider frame)
  // show the one face.
  const int stride = 2 * w;
  std::vector<uint8_t> padded(static_cast<size_t>(stride) * h * 3 / 2);
  for (int row = 0; row < h * 3 / 2; ++row)
    for (int half = 0; half < 2; ++half)
      std::copy_n(&nv21[static_cast<size_t>(row) * w], w, &padded[static_cast<size_t>(row) * stride + half * w]);
  for (int format : {GX_PIX_FMT_GRAY8, GX_PIX_FMT_NV21}) {
    SCOPED_TRACE(format);
    du_zadero_human_action_t r{};
    ASSERT_EQ(du_zadero_human_action_detect(image, padded.data(), format, w, h, stride, 0, DU_ZADERO_FACE_DETECT, &r),
              0);
    ASSERT_EQ(r.face_count, 1);
    EXPECT_NEAR(r.p_face[0].face106.points_array[0].x, packed[0].face106.points_array[0].x, 2.0);
    EXPECT_LE(r.p_face[0].face106.rect.right, w);
  }
}

// One picture in every format is one picture to the face networks: the
// photograph, bright and dimmed, converted from BGR by the library's own
// conversions, gives in I420 (packed and in planes apart), NV12, NV21 and
// grey the face BGR gives. I420 holds limited-range luma where the others
// are full range; read as it was, its paler grey lost the dimmest face that
// every other format found.
TEST_F(RealFaceHandle, OnePictureInEveryFormatGivesOneFace) {
  du_zadero_handle_t image = Handle(kImage);
  ASSERT_NE(image, nullptr);
  const Frame bright = Centred();
  const int w = bright.width, h = bright.height;
  for (const double gain : {1.0, 0.3, 0.1, 0.06, 0.04}) {
    SCOPED_TRACE(gain);
    Frame frame = bright;
    for (uint8_t& v : frame.rgb) v = static_cast<uint8_t>(std::lround(v * gain));
    const std::vector<uint8_t> bgr = face_motion::Convert(frame, "bgr");
    const size_t luma = static_cast<size_t>(w) * h;
    std::vector<uint8_t> i420(luma * 3 / 2), nv12(i420.size()), nv21(i420.size()), grey(luma);
    ASSERT_EQ(du_zadero_color_convert(bgr.data(), i420.data(), w, h, GX_BGR_YUV420P), 0);
    ASSERT_EQ(du_zadero_color_convert(bgr.data(), nv12.data(), w, h, GX_BGR_NV12), 0);
    ASSERT_EQ(du_zadero_color_convert(bgr.data(), nv21.data(), w, h, GX_BGR_NV21), 0);
    ASSERT_EQ(du_zadero_color_convert(bgr.data(), grey.data(), w, h, GX_BGR_GRAY), 0);
    const auto packed = [&](const std::vector<uint8_t>& pixels, int format, int stride) {
      du_zadero_human_action_t r{};
      EXPECT_EQ(du_zadero_human_action_detect(image, pixels.data(), format, w, h, stride, 0, DU_ZADERO_FACE_DETECT,
                                              &r),
                0);
      return r.p_face != nullptr ? std::vector<du_zadero_face_t>(r.p_face, r.p_face + r.face_count)
                                 : std::vector<du_zadero_face_t>();
    };
    const std::vector<du_zadero_face_t> want = packed(bgr, GX_PIX_FMT_BGR888, 3 * w);
    ASSERT_EQ(want.size(), 1u);
    uint8_t* chroma = i420.data() + luma;
    const gx_multiplane_image_t planes{
        {i420.data(), chroma, chroma + luma / 4}, {w, w / 2, w / 2}, w, h, GX_PIX_FMT_YUV420P};
    du_zadero_human_action_t apart{};
    ASSERT_EQ(du_zadero_human_action_detect_from_multi_plane_image(image, &planes, 0, DU_ZADERO_FACE_DETECT, &apart),
              0);
    const struct {
      const char* what;
      std::vector<du_zadero_face_t> faces;
    } cases[] = {
        {"i420", packed(i420, GX_PIX_FMT_YUV420P, w)},
        {"i420 planes apart", apart.p_face != nullptr
                                  ? std::vector<du_zadero_face_t>(apart.p_face, apart.p_face + apart.face_count)
                                  : std::vector<du_zadero_face_t>()},
        {"nv12", packed(nv12, GX_PIX_FMT_NV12, w)},
        {"nv21", packed(nv21, GX_PIX_FMT_NV21, w)},
        {"grey", packed(grey, GX_PIX_FMT_GRAY8, w)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(c.faces.size(), 1u);
      double sum = 0.0;
      for (int k = 0; k < 106; ++k) {
        const gx_pointf_t& p = c.faces[0].face106.points_array[k];
        const gx_pointf_t& q = want[0].face106.points_array[k];
        sum += std::hypot(p.x - q.x, p.y - q.y);
      }
      // Within the rounding of the conversions: the dimmest I420 frame keeps
      // fewer levels than the others.
      EXPECT_LE(sum / 106, 1.0);
    }
  }
}

// A stride of 0 stands for packed rows, as the header says: every format
// gives the face its packed stride gives, point for point.
TEST_F(RealFaceHandle, StrideZeroReadsPackedRows) {
  du_zadero_handle_t image = Handle(kImage);
  ASSERT_NE(image, nullptr);
  const Frame frame = Centred();
  const struct {
    int format;
    const char* layout;
    int bytes_per_pixel;  // of plane 0
  } cases[] = {{GX_PIX_FMT_GRAY8, "grey", 1}, {GX_PIX_FMT_NV21, "nv21", 1}, {GX_PIX_FMT_BGRA8888, "bgra", 4},
               {GX_PIX_FMT_BGR888, "bgr", 3},  {GX_PIX_FMT_RGBA8888, "rgba", 4}, {GX_PIX_FMT_RGB888, "rgb", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::vector<uint8_t> pixels = face_motion::Convert(frame, c.layout);
    std::vector<du_zadero_face_t> found[2];
    for (int zero = 0; zero < 2; ++zero) {
      du_zadero_human_action_t r{};
      ASSERT_EQ(du_zadero_human_action_detect(image, pixels.data(), c.format, frame.width, frame.height,
                                              zero ? 0 : frame.width * c.bytes_per_pixel, 0, DU_ZADERO_FACE_DETECT,
                                              &r),
                0);
      if (r.p_face != nullptr) found[zero].assign(r.p_face, r.p_face + r.face_count);
    }
    ASSERT_EQ(found[0].size(), 1u);
    ASSERT_EQ(found[1].size(), 1u);
    for (int k = 0; k < 106; ++k) {
      EXPECT_EQ(found[1][0].face106.points_array[k].x, found[0][0].face106.points_array[k].x) << k;
      EXPECT_EQ(found[1][0].face106.points_array[k].y, found[0][0].face106.points_array[k].y) << k;
    }
  }
}

// Detection runs on the handle's second thread: the face appears within a
// few frames and then keeps its id. Run under ThreadSanitizer as well.
TEST_F(RealFaceHandle, TwoThreadVideoModeTracksTheMovingFace) {
  du_zadero_handle_t video = Handle(0);
  ASSERT_NE(video, nullptr);
  const std::vector<Affine> path = face_motion::MotionPath(*photo_, kW, kH);
  const Frame first = face_motion::Render(*photo_, path.front(), kW, kH);
  int waited = 0;
  // The bound (a minute) only stops a hang.
  while (Detect(video, first).empty() && waited < 6000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++waited;
  }
  ASSERT_LT(waited, 6000) << "no face from the detection thread";
  int id = -1, seen = 0;
  for (const Affine& map : path) {
    const std::vector<du_zadero_face_t> faces = Detect(video, face_motion::Render(*photo_, map, kW, kH));
    if (faces.empty()) continue;
    ++seen;
    if (id < 0) id = faces[0].face106.ID;
    EXPECT_EQ(faces[0].face106.ID, id);
    EXPECT_LE(Error(faces[0], map), 5.0);
  }
  EXPECT_GE(seen, static_cast<int>(path.size()) - 2);
}

// A frame whose content must be turned clockwise by `rotate` quarter turns
// to stand upright: the face is found and tracked on it and reported on the
// input frame, with the yaw of the upright face.
TEST_F(RealFaceHandle, TurnedFramesLandOnTheInputFrame) {
  du_zadero_handle_t upright_handle = Handle(kImage);
  const std::vector<du_zadero_face_t> upright = Detect(upright_handle, Centred());
  ASSERT_EQ(upright.size(), 1u);
  for (int rotate = 1; rotate < 4; ++rotate) {
    SCOPED_TRACE(rotate);
    const int w = rotate == 2 ? kW : kH, h = rotate == 2 ? kH : kW;
    const Frame f =
        face_motion::Render(*photo_, face_motion::Place(*photo_, 224, 130, w / 2, h / 2, 1.0, -90.0 * rotate), w, h);
    du_zadero_handle_t video = Handle(kVideoCalling);
    const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
    for (int frame = 0; frame < 3; ++frame) {
      du_zadero_human_action_t r{};
      ASSERT_EQ(du_zadero_human_action_detect(video, rgba.data(), GX_PIX_FMT_RGBA8888, w, h, w * 4, rotate,
                                              DU_ZADERO_FACE_DETECT, &r),
                0);
      ASSERT_EQ(r.face_count, 1);
      EXPECT_LE(Error(r.p_face[0], f.map), 3.0);
      // Roll is seen on the input frame: the content's quarter turns
      // counter-clockwise add to it, within [-180, 180] (upside down it is
      // near a half turn either way).
      const double turned = std::remainder(r.p_face[0].face106.roll - upright[0].face106.roll - 90.0 * rotate, 360.0);
      EXPECT_NEAR(turned, 0.0, 2.0) << r.p_face[0].face106.roll;
      EXPECT_LE(std::fabs(r.p_face[0].face106.roll), 180.0f);
      EXPECT_NEAR(r.p_face[0].face106.yaw, upright[0].face106.yaw, 2.0);
    }
  }
}

// A new user's sideways photograph: the camera frame shows the face turned
// 90 degrees clockwise (its top at the frame's right edge). The rotation is
// the turn the library applies to make the frame upright, so it needs
// GX_CLOCKWISE_ROTATE_270; the face's box and points come back in the
// portrait frame as handed in, around the hand-labelled face box carried
// there. Turning it the other way (GX_CLOCKWISE_ROTATE_90) stands the face on
// its head, where the detector finds none.
TEST_F(RealFaceHandle, PhotographTurnedClockwiseIsFoundWithRotate270) {
  std::array<double, 4> box{};
  ASSERT_FALSE(face_motion::LoadFeatures(&box).empty());
  const int w = kH, h = kW;  // the landscape frame held sideways
  const Frame f =
      face_motion::Render(*photo_, face_motion::Place(*photo_, 224, 130, w / 2, h / 2, 1.0, 90.0), w, h);
  // The labelled box on the turned frame: bounds of its turned corners.
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (const double x : {box[0], box[2]}) {
    for (const double y : {box[1], box[3]}) {
      const std::array<double, 2> p = f.map.Apply(x, y);
      left = std::min(left, p[0]);
      right = std::max(right, p[0]);
      top = std::min(top, p[1]);
      bottom = std::max(bottom, p[1]);
    }
  }
  // The face's top (the labelled box's top edge) is at the frame's right.
  ASSERT_GT(f.map.Apply(224, box[1])[0], f.map.Apply(224, box[3])[0]);
  const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
  du_zadero_handle_t image = Handle(kImage);
  du_zadero_human_action_t r{};
  ASSERT_EQ(du_zadero_human_action_detect(image, rgba.data(), GX_PIX_FMT_RGBA8888, w, h, w * 4,
                                          GX_CLOCKWISE_ROTATE_270, DU_ZADERO_FACE_DETECT, &r),
            0);
  ASSERT_EQ(r.face_count, 1);
  const gx_rect_t found = r.p_face[0].face106.rect;
  // Each side of the box within a fifth of the labelled box's size of the
  // label's side, in the portrait frame's coordinates.
  const double tolerance = 0.2 * std::max(right - left, bottom - top);
  EXPECT_NEAR(found.left, left, tolerance);
  EXPECT_NEAR(found.right, right, tolerance);
  EXPECT_NEAR(found.top, top, tolerance);
  EXPECT_NEAR(found.bottom, bottom, tolerance);
  EXPECT_LE(Error(r.p_face[0], f.map), 3.0);

  du_zadero_handle_t wrong = Handle(kImage);
  ASSERT_EQ(du_zadero_human_action_detect(wrong, rgba.data(), GX_PIX_FMT_RGBA8888, w, h, w * 4,
                                          GX_CLOCKWISE_ROTATE_90, DU_ZADERO_FACE_DETECT, &r),
            0);
  EXPECT_EQ(r.face_count, 0);
}

// The result operations against the tracked frames they stand for: the
// upright frame's result mirrored (turned clockwise) matches the result of
// the mirrored (clockwise-turned) frame, points by index, yaw and roll.
TEST_F(RealFaceHandle, MirroredAndTurnedResultsMatchTheMirroredAndTurnedFrames) {
  du_zadero_handle_t image = Handle(kImage);
  auto detect = [&](const Frame& f, int rotate, du_zadero_human_action_t* copy) {
    const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(image, rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height,
                                            f.width * 4, rotate, DU_ZADERO_FACE_DETECT, &r),
              0);
    EXPECT_EQ(du_zadero_human_action_copy(&r, copy), 0);
  };
  auto expect_same = [](const du_zadero_human_action_t& a, const du_zadero_human_action_t& b, const char* what) {
    ASSERT_EQ(a.face_count, 1) << what;
    ASSERT_EQ(b.face_count, 1) << what;
    const du_zadero_106_t &fa = a.p_face[0].face106, &fb = b.p_face[0].face106;
    double worst = 0;
    for (int k = 0; k < 106; ++k) {
      worst = std::max(worst, static_cast<double>(std::hypot(fa.points_array[k].x - fb.points_array[k].x,
                                                             fa.points_array[k].y - fb.points_array[k].y)));
    }
    EXPECT_LE(worst, 4.0) << what;
    // The mirrored photograph's yaw is 3.5 degrees from the upright one's
    // with the first crop from the 512 input's box.
    EXPECT_NEAR(fa.yaw, fb.yaw, 4.0) << what;
    EXPECT_NEAR(std::remainder(fa.roll - fb.roll, 360.0), 0.0, 2.0) << what << ": " << fa.roll << " / " << fb.roll;
  };
  du_zadero_human_action_t plain{}, mirrored{}, turned{};
  detect(Centred(), 0, &plain);
  const Frame mirror_frame =
      face_motion::Render(*photo_, face_motion::Place(*photo_, 224, 130, kW / 2, kH / 2, 1.0, 0.0, true), kW, kH);
  detect(mirror_frame, 0, &mirrored);
  // Content turned clockwise by a quarter: three more make it upright.
  const Frame turn_frame =
      face_motion::Render(*photo_, face_motion::Place(*photo_, 224, 130, kH / 2, kW / 2, 1.0, 90.0), kH, kW);
  detect(turn_frame, 3, &turned);
  du_zadero_human_action_t work{};
  ASSERT_EQ(du_zadero_human_action_copy(&plain, &work), 0);
  du_zadero_human_action_mirror(kW, &work);
  expect_same(work, mirrored, "mirrored");
  du_zadero_human_action_delete(&work);
  ASSERT_EQ(du_zadero_human_action_copy(&plain, &work), 0);
  du_zadero_human_action_rotate(kW, kH, 1, 0, &work);
  expect_same(work, turned, "turned");
  for (du_zadero_human_action_t* r : {&work, &plain, &mirrored, &turned}) du_zadero_human_action_delete(r);
}

// With a process interval of 2 every other frame of a still stream is
// skipped and gives the last frame's faces again. The caller may have
// mirrored, turned or scaled the result it was handed, in place, as a front
// camera or a display turn needs: the skipped frame still gives the faces
// as detected, eyeball centres and rings with them, not the caller's
// changed ones (which came back mirrored on every other frame). The same
// holds when the interval is set only after the first frame, and for each
// skipped frame of a longer interval, which gives them again after the
// caller changed what the skip before it gave.
TEST_F(RealFaceHandle, AFrameTheTrackerSkipsGivesItsFacesAsDetected) {
  du_zadero_handle_t h = SkippingHandle({"face_video.model", "iris.model"});
  ASSERT_NE(h, nullptr);
  const Frame f = Centred();
  const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
  constexpr uint64_t kBits = DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR;
  struct Change {
    const char* name;
    void (*apply)(du_zadero_human_action_t*);
  };
  const Change changes[] = {
      {"mirror", [](du_zadero_human_action_t* r) { du_zadero_human_action_mirror(kW, r); }},
      {"turn", [](du_zadero_human_action_t* r) { du_zadero_human_action_rotate(kW, kH, 1, 1, r); }},
      {"resize", [](du_zadero_human_action_t* r) { du_zadero_human_action_resize(0.5f, r); }},
  };
  auto same = [](const gx_pointf_t* a, const gx_pointf_t* b, int n) {
    double worst = 0;
    for (int k = 0; k < n; ++k) worst = std::max(worst, static_cast<double>(std::hypot(a[k].x - b[k].x, a[k].y - b[k].y)));
    return worst;
  };
  struct Interval {
    int frames;
    bool set_after_frame_0;
  };
  for (const Change& change : changes)
  for (const Interval interval : {Interval{2, false}, Interval{2, true}, Interval{3, false}}) {
    SCOPED_TRACE(std::string(change.name) + ", interval " + std::to_string(interval.frames) +
                 (interval.set_after_frame_0 ? ", set after frame 0" : ""));
    ASSERT_EQ(du_zadero_human_action_setparam(h, 5, static_cast<float>(interval.set_after_frame_0 ? 1 : interval.frames)), 0);
    ASSERT_EQ(du_zadero_human_action_reset(h), 0);
    du_zadero_human_action_t given{}, detected{};
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(frame);
      if (interval.set_after_frame_0 && frame == 1) {
        ASSERT_EQ(du_zadero_human_action_setparam(h, 5, static_cast<float>(interval.frames)), 0);
      }
      ASSERT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height, f.width * 4, 0,
                                              kBits, &given),
                0);
      ASSERT_EQ(given.face_count, 1);
      const du_zadero_face_t& now = given.p_face[0];
      ASSERT_EQ(now.eyeball_contour_points_count, 38);
      if (frame % interval.frames != 0) {  // skipped: the processed frame's faces
        const du_zadero_face_t& was = detected.p_face[0];
        EXPECT_EQ(now.face106.ID, was.face106.ID);
        EXPECT_LE(same(now.face106.points_array, was.face106.points_array, 106), 1e-4);
        EXPECT_LE(same(now.p_eyeball_center, was.p_eyeball_center, 2), 1e-4);
        EXPECT_LE(same(now.p_eyeball_contour, was.p_eyeball_contour, 38), 1e-4);
        EXPECT_EQ(std::memcmp(&now.face106.rect, &was.face106.rect, sizeof(gx_rect_t)), 0);
      }
      ASSERT_EQ(du_zadero_human_action_copy(&given, &detected), 0);
      change.apply(&given);
    }
    du_zadero_human_action_delete(&detected);
  }
}

// A frame the tracker skips gives only the kinds it asks for. The caller
// turns eyeball centres or rings off on a skipped frame: they came back
// there all the same, the last processed frame's, and were gone only on the
// processed frame after it. Both routes: the eyeball package on the 106-point
// faces, and the 282-point package that gives them with its extra points.
TEST_F(RealFaceHandle, AKindTurnedOffIsGoneOnTheFramesTheTrackerSkips) {
  const Frame f = Centred();
  const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
  constexpr uint64_t kCentre = DU_ZADERO_DETECT_EYEBALL_CENTER, kContour = DU_ZADERO_DETECT_EYEBALL_CONTOUR;
  struct Route {
    const char* name;
    const char* eyeballs;
    uint64_t bits;
  };
  const Route routes[] = {
      {"eyeball package", "iris.model", DU_ZADERO_FACE_DETECT | kCentre | kContour},
      {"282 points", "face_advanced_video.model",
       DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS | kCentre | kContour},
  };
  for (const Route& route : routes) {
    du_zadero_handle_t h = SkippingHandle({"face_video.model", route.eyeballs});
    ASSERT_NE(h, nullptr);
    for (const uint64_t off : {kCentre, kContour, kCentre | kContour}) {
      SCOPED_TRACE(std::string(route.name) + (off == kCentre ? ", centres off" : off == kContour ? ", rings off" : ", both off"));
      ASSERT_EQ(du_zadero_human_action_reset(h), 0);
      // Frame 0 processed with every kind, 1 skipped and 2 processed without.
      for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const uint64_t bits = frame == 0 ? route.bits : route.bits & ~off;
        du_zadero_human_action_t r{};
        ASSERT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height, f.width * 4,
                                                0, bits, &r),
                  0);
        ASSERT_EQ(r.face_count, 1);
        const du_zadero_face_t& face = r.p_face[0];
        const bool centres = (bits & kCentre) != 0, rings = (bits & kContour) != 0;
        EXPECT_EQ(face.eyeball_center_points_count, centres ? 2 : 0);
        EXPECT_EQ(face.p_eyeball_center != nullptr, centres);
        EXPECT_EQ(face.eyeball_contour_points_count, rings ? 38 : 0);
        EXPECT_EQ(face.p_eyeball_contour != nullptr, rings);
      }
    }
  }
}

// Switching the extra face points on and off moves the faces between the
// 106- and the 282-point trackers. With a process interval of 2 the
// receiving tracker may be one frame into its interval from when it last
// ran: it must track the switch frame, not give the faces of that old frame
// again (the face stood 48 pixels to the left there). Frames between the
// switches may give the frame before, as the interval has it. An interval
// raised while the other tracker runs raises the waiting one's frames to
// skip as well: it still tracks the switch frame.
TEST_F(RealFaceHandle, ASwitchOfFaceTrackersGivesThisFramesFaceUnderAProcessInterval) {
  du_zadero_handle_t h = SkippingHandle({"face_video.model", "face_advanced_video.model"});
  ASSERT_NE(h, nullptr);
  // Frames 0-2 on one tracker (its last frame processed), 3-6 on the other
  // while the face moves right, 7 back on the first.
  for (const bool extra_first : {true, false})
  for (const bool raised : {false, true}) {
    SCOPED_TRACE(std::string(extra_first ? "282 first" : "106 first") + (raised ? ", interval 3 from frame 5" : ""));
    ASSERT_EQ(du_zadero_human_action_setparam(h, 5, 2.0f), 0);
    ASSERT_EQ(du_zadero_human_action_reset(h), 0);
    for (int frame = 0; frame < 8; ++frame) {
      SCOPED_TRACE(frame);
      if (raised && frame == 5) {
        ASSERT_EQ(du_zadero_human_action_setparam(h, 5, 3.0f), 0);
      }
      const bool first = frame <= 2 || frame == 7;
      const double x = kW / 2 + 12.0 * std::min(std::max(frame - 2, 0), 4);
      const Frame f = face_motion::Render(*photo_, face_motion::Place(*photo_, 224, 130, x, kH / 2, 1.0, 0.0), kW, kH);
      const std::vector<uint8_t> rgba = face_motion::Convert(f, "rgba");
      const uint64_t bits = DU_ZADERO_FACE_DETECT | (first == extra_first ? DU_ZADERO_DETECT_EXTRA_FACE_POINTS : 0);
      du_zadero_human_action_t r{};
      ASSERT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height, f.width * 4, 0,
                                              bits, &r),
                0);
      ASSERT_EQ(r.face_count, 1);
      // A switch frame is tracked; the others may give the frame before.
      if (frame == 3 || frame == 7) {
        EXPECT_LE(Error(r.p_face[0], f.map), 4.0);
      }
    }
  }
}

// The references carried through a framing's map; a mirror swaps what is
// left and right in the picture.
std::vector<portrait_set::Reference> Framed(const std::vector<portrait_set::Reference>& refs, const Affine& map,
                                            bool mirror) {
  std::vector<portrait_set::Reference> out;
  for (const portrait_set::Reference& ref : refs) {
    portrait_set::Reference r;
    for (int i = 0; i < portrait_set::kFeatureCount; ++i) r.at[i] = map.Apply(ref.at[i][0], ref.at[i][1]);
    if (mirror) {
      std::swap(r.at[portrait_set::kLeftEye], r.at[portrait_set::kRightEye]);
      std::swap(r.at[portrait_set::kMouthLeft], r.at[portrait_set::kMouthRight]);
    }
    out.push_back(r);
  }
  return out;
}

// The found face whose eyes' centre is nearest the reference's, within 0.6
// eye distances; null when there is none.
const du_zadero_face_t* NearestByEyes(const std::vector<du_zadero_face_t>& found,
                                      const portrait_set::Reference& ref) {
  const double ex = (ref.at[portrait_set::kLeftEye][0] + ref.at[portrait_set::kRightEye][0]) / 2;
  const double ey = (ref.at[portrait_set::kLeftEye][1] + ref.at[portrait_set::kRightEye][1]) / 2;
  const du_zadero_face_t* match = nullptr;
  double nearest = 0.6 * ref.EyeDistance();
  for (const du_zadero_face_t& face : found) {
    const gx_pointf_t* p = face.face106.points_array;
    const double d = std::hypot((p[104].x + p[105].x) / 2 - ex, (p[104].y + p[105].y) / 2 - ey);
    if (d < nearest) nearest = d, match = &face;
  }
  return match;
}

// The mean distance of the eyes, nose tip and mouth corners from the
// reference, in eye distances.
double MeanError(const portrait_set::Reference& ref, const du_zadero_face_t& face) {
  const std::array<double, portrait_set::kFeatureCount> e = portrait_set::Errors(ref, &face.face106.points_array[0].x);
  double mean = 0;
  for (int i = 0; i < portrait_set::kChin; ++i) mean += e[i] / portrait_set::kChin;
  return mean;
}

// Labelled faces of a picture from a labels file of tests/data (eyes, nose
// tip, mouth corners per face).
std::vector<portrait_set::Reference> LabelledFaces(const nlohmann::json& faces) {
  std::vector<portrait_set::Reference> out;
  for (const nlohmann::json& face : faces) {
    portrait_set::Reference r;
    for (int i = 0; i < portrait_set::kChin; ++i) r.at[i] = {face["at"][i][0].get<double>(), face["at"][i][1].get<double>()};
    out.push_back(r);
  }
  return out;
}

// The labelled faces of one picture of tests/data/dlib_group_faces_labels.json;
// none when the file or the picture is missing.
std::vector<portrait_set::Reference> DlibGroupFaces(const std::string& file) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/dlib_group_faces_labels.json");
  const nlohmann::json labels = nlohmann::json::parse(in, nullptr, false);
  if (labels.is_discarded()) return {};
  for (const nlohmann::json& p : labels["pictures"])
    if (p["file"] == file) return LabelledFaces(p["faces"]);
  return {};
}

void RealFaceHandle::ExpectFacesInBothModes(const Frame& f, const std::vector<portrait_set::Reference>& faces,
                                            int video_frames, double bar) {
  for (const uint32_t mode : {kImage, kVideoCalling}) {
    SCOPED_TRACE(mode == kImage ? "image mode" : "video mode");
    du_zadero_handle_t handle = Handle(mode);
    std::vector<du_zadero_face_t> found;
    for (int frame = 0; frame < (mode == kVideoCalling ? video_frames : 1); ++frame) found = Detect(handle, f);
    for (size_t k = 0; k < faces.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "face " << k + 1);
      const du_zadero_face_t* match = NearestByEyes(found, faces[k]);
      if (match == nullptr) {
        ADD_FAILURE() << "not found; " << found.size() << " faces found";
        continue;
      }
      EXPECT_LE(MeanError(faces[k], *match), bar);
    }
  }
}

// Two faces of a real photograph, the smaller about a fifth of the picture's
// width: each framing below once lost it, in both modes, while the bigger
// face alone was found (the picture as given and mirrored kept both). Both
// are found in every framing, their eyes, nose tip and mouth corners within
// 0.08 of the eye distance of dlib's reference carried through the framing.
TEST_F(RealFaceHandle, BothFacesOfAPairAreFoundTurnedAndMirrored) {
  const portrait_set::Portrait pair = portrait_set::Find(*photo_, "mother and daughter");
  ASSERT_GT(pair.frame.width, 0);
  ASSERT_EQ(pair.faces.size(), 2u);
  const face_motion::Photo picture{pair.frame.width, pair.frame.height, pair.frame.rgb};
  const double cx = (picture.width - 1) / 2.0, cy = (picture.height - 1) / 2.0;
  struct Framing {
    double degrees;
    bool mirror;
  };
  for (const Framing& framing : {Framing{3, false}, Framing{-4, false}, Framing{3, true}, Framing{-4, true}}) {
    SCOPED_TRACE(framing.degrees);
    SCOPED_TRACE(framing.mirror ? "mirrored" : "as given");
    const Frame f = face_motion::Render(
        picture, face_motion::Place(picture, cx, cy, cx, cy, 1.0, framing.degrees, framing.mirror), picture.width,
        picture.height);
    const std::vector<portrait_set::Reference> faces = Framed(pair.faces, f.map, framing.mirror);
    for (const uint32_t mode : {kImage, kVideoCalling}) {
      SCOPED_TRACE(mode == kImage ? "image mode" : "video mode");
      du_zadero_handle_t h = Handle(mode);
      std::vector<du_zadero_face_t> found = Detect(h, f);
      if (mode == kVideoCalling) found = Detect(h, f);  // the tracked frame after the detecting one
      ASSERT_EQ(found.size(), 2u);
      std::vector<const portrait_set::Reference*> matched;
      for (const du_zadero_face_t& face : found) {
        const float* xy = &face.face106.points_array[0].x;
        const portrait_set::Reference* ref = portrait_set::Nearest(faces, xy);
        ASSERT_NE(ref, nullptr);
        matched.push_back(ref);
        const std::array<double, portrait_set::kFeatureCount> e = portrait_set::Errors(*ref, xy);
        for (int i = 0; i < portrait_set::kFeatureCount; ++i) {
          if (i != portrait_set::kChin) {
            EXPECT_LE(e[i], 0.08) << portrait_set::kFeatureName[i];
          }
        }
      }
      EXPECT_NE(matched[0], matched[1]);
    }
  }
}

// Small faces beside a large one, on a crop of a collage the detector's size
// rules were not tuned on: a man in a ring and an inset portrait, their eyes
// 3.4% and 3.7% of the picture apart, and a face whose eyes are 10% apart.
// With a 256 input first and a cascade that stopped at the first input
// finding a face, the man in the ring was lost in these framings (under the
// network's size floor there) while the others were found. All three are
// found in both modes (in video mode on the tenth frame, the tracker's
// second detection frame: its two detection frames take the 512 input's two
// strips),
// the mean distance of their eyes, nose tip and mouth corners from the hand
// labels within 0.08 of the eye distance.
TEST_F(RealFaceHandle, SmallFacesBesideALargeOneAreFoundInEveryFraming) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/collage_faces_labels.json");
  const nlohmann::json labels = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(labels.is_discarded());
  const face_motion::Photo picture = portrait_set::DlibExample(
      "bald_guys.jpg", labels["crop"].get<std::array<int, 4>>(), labels["size"].get<std::array<int, 2>>());
  ASSERT_GT(picture.width, 0);
  const std::vector<portrait_set::Reference> labelled = LabelledFaces(labels["faces"]);
  ASSERT_EQ(labelled.size(), 3u);
  struct Framing {
    double scale, degrees;
    bool mirror, margin;
  };
  const double cx = (picture.width - 1) / 2.0, cy = (picture.height - 1) / 2.0;
  for (const Framing& framing : {Framing{1.0, 0, false, true}, Framing{0.8, 0, false, true},
                                 Framing{1.0, 10, true, true}, Framing{1.0, -4, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "scale " << framing.scale << ", turned " << framing.degrees
                                      << (framing.mirror ? ", mirrored" : "") << (framing.margin ? ", margin" : ""));
    // A margin of 15% of the longer side on every side.
    const int margin = framing.margin ? static_cast<int>(0.15 * framing.scale * picture.height) : 0;
    const int w = static_cast<int>(framing.scale * picture.width) + 2 * margin;
    const int h = static_cast<int>(framing.scale * picture.height) + 2 * margin;
    const Frame f = face_motion::Render(
        picture, face_motion::Place(picture, cx, cy, (w - 1) / 2.0, (h - 1) / 2.0, framing.scale, framing.degrees,
                                    framing.mirror),
        w, h);
    ExpectFacesInBothModes(f, Framed(labelled, f.map, framing.mirror), 10, 0.08);
  }
}

// A face the first fit holds whose later fits, each framed by the points of
// the one before, slide off it: on a group photograph the mend was not tuned
// on (dlib's hand labels), turned 5 degrees in a grey margin, one woman's
// score sank under the threshold by the third fit of the still frame and she
// was lost in both modes, though a fit in the crop before still held her.
// Every labelled face stays reported on its features.
TEST_F(RealFaceHandle, AFaceIsNotLostToRefitsFramedByItsOwnPoints) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/dlib_group_faces_labels.json");
  const nlohmann::json labels = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(labels.is_discarded());
  const nlohmann::json& group = labels["pictures"][0];
  const face_motion::Photo picture = portrait_set::DlibExample(group["file"].get<std::string>());
  ASSERT_GT(picture.width, 0);
  const std::vector<portrait_set::Reference> labelled = LabelledFaces(group["faces"]);
  const int margin = static_cast<int>(std::lround(0.15 * std::max(picture.width, picture.height)));
  const int w = picture.width + 2 * margin, h = picture.height + 2 * margin;
  const double cx = (picture.width - 1) / 2.0, cy = (picture.height - 1) / 2.0;
  const Frame f = face_motion::Render(
      picture, face_motion::Place(picture, cx, cy, (w - 1) / 2.0, (h - 1) / 2.0, 1.0, -5.0), w, h);
  // In video mode two frames after the second detection frame, whose strip
  // of the 512 input finds the faces the first one did not.
  ExpectFacesInBothModes(f, Framed(labelled, f.map, false), 12, 0.15);
}

// The detector's box is upright: a face turned 20 degrees in the frame was
// read from it less surely than in a crop framed by the first fit's points,
// and one face of three was lost in both modes, found at 0.8 to 0.9 but
// scored under the threshold by its first fit. On two group photographs
// the mend was not tuned on (dlib's hand labels), each in a framing where a
// face was lost, every labelled face is reported on its features.
TEST_F(RealFaceHandle, AFaceTheFirstFitReadsPoorlyIsFittedAgainInItsOwnPointsCrop) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/dlib_group_faces_labels.json");
  const nlohmann::json labels = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(labels.is_discarded());
  struct Framing {
    const char* file;
    double degrees;
    bool mirror, margin;
  };
  for (const Framing& framing : {Framing{"2008_001322.jpg", -20.0, false, false},
                                 Framing{"2008_002506.jpg", -20.0, true, true}}) {
    SCOPED_TRACE(::testing::Message() << framing.file << " turned " << framing.degrees
                                      << (framing.mirror ? ", mirrored" : "") << (framing.margin ? ", margin" : ""));
    const nlohmann::json* group = nullptr;
    for (const nlohmann::json& p : labels["pictures"])
      if (p["file"] == framing.file) group = &p;
    ASSERT_NE(group, nullptr);
    const face_motion::Photo picture = portrait_set::DlibExample(framing.file);
    ASSERT_GT(picture.width, 0);
    const std::vector<portrait_set::Reference> labelled = LabelledFaces((*group)["faces"]);
    const int margin =
        framing.margin ? static_cast<int>(std::lround(0.15 * std::max(picture.width, picture.height))) : 0;
    const int w = picture.width + 2 * margin, h = picture.height + 2 * margin;
    const double cx = (picture.width - 1) / 2.0, cy = (picture.height - 1) / 2.0;
    const Frame f = face_motion::Render(picture,
                                        face_motion::Place(picture, cx, cy, (w - 1) / 2.0, (h - 1) / 2.0, 1.0,
                                                           framing.degrees, framing.mirror),
                                        w, h);
    ExpectFacesInBothModes(f, Framed(labelled, f.map, framing.mirror), 12, 0.08);
  }
}

// The mesh network reads some faces in only one of a picture and its mirror
// image: on a group photograph the mend was not tuned on (dlib's hand
// labels), turned 30 degrees in a grey margin, the older man at the right
// scored under the threshold in both fits on the frame (-1.3 at best) and
// was lost in both modes, while a fit on the mirror image held him (1.8).
// Every labelled face is reported on its features.
TEST_F(RealFaceHandle, AFaceBothFramePassesReadPoorlyIsFittedInTheMirrorImage) {
  const std::vector<portrait_set::Reference> faces = DlibGroupFaces("2008_001322.jpg");
  ASSERT_FALSE(faces.empty());
  const face_motion::Photo picture = portrait_set::DlibExample("2008_001322.jpg");
  ASSERT_GT(picture.width, 0);
  const int margin = static_cast<int>(std::lround(0.15 * std::max(picture.width, picture.height)));
  const int w = picture.width + 2 * margin, h = picture.height + 2 * margin;
  const double cx = (picture.width - 1) / 2.0, cy = (picture.height - 1) / 2.0;
  const Frame f = face_motion::Render(
      picture, face_motion::Place(picture, cx, cy, (w - 1) / 2.0, (h - 1) / 2.0, 1.0, -30.0), w, h);
  ExpectFacesInBothModes(f, Framed(faces, f.map, false), 12, 0.08);
}

// A face the mesh network reads in the mirror image only was held at
// detection by the fit made there, then read in the frame's view by the
// fits that follow and lost: on a group photograph the mend was not tuned
// on (dlib's hand labels), at half size and turned 30 degrees, the woman at
// the top lost in image mode and the woman at the lower right lost in both
// modes, each scoring under the threshold from her own points and in her
// last crop at the first fit after the detection. They are reported on
// their features; at this size their eyes are 8 to 9 pixels apart, and the
// lower one's points lie about a pixel off.
TEST_F(RealFaceHandle, AFaceHeldInTheMirrorImageIsNotLostToTheFramesFits) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/dlib_group_faces_labels.json");
  const nlohmann::json labels = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(labels.is_discarded());
  const nlohmann::json& group = labels["pictures"][0];
  const face_motion::Photo whole = portrait_set::DlibExample(group["file"].get<std::string>());
  ASSERT_GT(whole.width, 0);
  // Half size by the mean of each 2 x 2 block, so that it is not aliased.
  face_motion::Photo picture{whole.width / 2, whole.height / 2, {}};
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 2;
        for (int k = 0; k < 4; ++k)
          sum += whole.rgb[(static_cast<size_t>(2 * y + k / 2) * whole.width + 2 * x + k % 2) * 3 + c];
        picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c] = static_cast<uint8_t>(sum / 4);
      }
  Affine half;
  half.a = half.e = 0.5;
  half.c = half.f = -0.25;
  const double cx = (picture.width - 1) / 2.0, cy = (picture.height - 1) / 2.0;
  const Frame f = face_motion::Render(picture, face_motion::Place(picture, cx, cy, cx, cy, 1.0, 30.0),
                                      picture.width, picture.height);
  const std::vector<portrait_set::Reference> faces =
      Framed(Framed(LabelledFaces(group["faces"]), half, false), f.map, false);
  ASSERT_EQ(faces.size(), 7u);
  const portrait_set::Reference& top = faces[6];
  const portrait_set::Reference& lower_right = faces[3];
  ExpectFacesInBothModes(f, {lower_right}, 12, 0.2);
  std::vector<du_zadero_face_t> found = Detect(Handle(kImage), f);
  const du_zadero_face_t* match = NearestByEyes(found, top);
  ASSERT_NE(match, nullptr) << "the woman at the top is not found in image mode";
  EXPECT_LE(MeanError(top, *match), 0.08);
}

// A small face the points' crop reads less surely than the detector's was
// lost in video mode and found again by the next detection under a new id,
// while image mode found it on every frame: a group photograph (dlib's hand
// labels) held still under fresh camera noise (Gaussian, sigma 10, from a
// fixed seed) on each frame lost its fair-haired woman, eyes 14 pixels
// apart, for two frames and then reported her under a new id. Once video
// mode reports a face with eyes under 19 pixels apart, it reports it on
// every later frame under one id, on its features.
TEST_F(RealFaceHandle, SmallStillFacesUnderCameraNoiseKeepOneIdOnceFound) {
  const std::vector<portrait_set::Reference> faces = DlibGroupFaces("2008_002079.jpg");
  ASSERT_FALSE(faces.empty());
  const face_motion::Photo picture = portrait_set::DlibExample("2008_002079.jpg");
  ASSERT_GT(picture.width, 0);
  std::mt19937 bits(7);
  // Box-Muller on the generator's own bits: the same noise on every library.
  const auto gauss = [&bits] {
    const double u = (static_cast<double>(bits() >> 8) + 1.0) / 16777217.0;
    const double v = static_cast<double>(bits() >> 8) / 16777216.0;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
  };
  du_zadero_handle_t video = Handle(kVideoCalling);
  std::vector<int> ids(faces.size(), -1);
  for (int frame = 0; frame < 24; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    Frame f{picture.width, picture.height, picture.rgb, {}};
    for (uint8_t& v : f.rgb) v = static_cast<uint8_t>(std::clamp(std::lround(v + 10.0 * gauss()), 0L, 255L));
    const std::vector<du_zadero_face_t> found = Detect(video, f);
    for (size_t k = 0; k < faces.size(); ++k) {
      if (faces[k].EyeDistance() > 18.5) continue;
      SCOPED_TRACE(::testing::Message() << "face " << k + 1);
      const du_zadero_face_t* match = NearestByEyes(found, faces[k]);
      if (match == nullptr) {
        EXPECT_EQ(ids[k], -1) << "lost";
        continue;
      }
      if (ids[k] == -1) ids[k] = match->face106.ID;
      EXPECT_EQ(match->face106.ID, ids[k]);
      EXPECT_LE(MeanError(faces[k], *match), 0.15);
    }
  }
}

// After a reset the handle finds faces as a new one does, whatever it saw
// before: in video mode the detector runs the small-face scale one strip a
// call and takes the mirror view by turns, and a reset that kept its turns
// searched another strip first, so small faces a new handle finds on the
// first frame came a round later.
TEST_F(RealFaceHandle, AResetHandleFindsFacesAsANewOne) {
  const face_motion::Photo picture = portrait_set::DlibExample("2008_002079.jpg");
  ASSERT_GT(picture.width, 0);
  const Frame faces{picture.width, picture.height, picture.rgb, {}};
  const Frame blank{picture.width, picture.height, std::vector<uint8_t>(picture.rgb.size(), 128), {}};
  const auto boxes = [](const std::vector<du_zadero_face_t>& found) {
    std::vector<std::array<int, 4>> out;
    for (const du_zadero_face_t& f : found)
      out.push_back({f.face106.rect.left, f.face106.rect.top, f.face106.rect.right, f.face106.rect.bottom});
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto handle = [this](const char* package) {
    du_zadero_handle_t h = nullptr;
    EXPECT_EQ(du_zadero_human_action_create((std::string(DZ_REAL_MODELS_DIR) + "/" + package).c_str(),
                                            kVideoCalling, &h),
              0);
    if (h != nullptr) handles_.push_back(h);
    return h;
  };
  constexpr int kFrames = 6;
  for (const char* package : {"face_video.model", "face_advanced_video.model"}) {
    SCOPED_TRACE(package);
    std::vector<std::vector<std::array<int, 4>>> fresh;
    du_zadero_handle_t first = handle(package);
    ASSERT_NE(first, nullptr);
    for (int frame = 0; frame < kFrames; ++frame) fresh.push_back(boxes(Detect(first, faces)));
    ASSERT_FALSE(fresh[0].empty());
    for (const int before : {1, 4}) {
      for (const bool with_faces : {false, true}) {
        SCOPED_TRACE(::testing::Message() << before << (with_faces ? " frames of the faces" : " blank frames")
                                          << " before the reset");
        du_zadero_handle_t h = handle(package);
        ASSERT_NE(h, nullptr);
        for (int k = 0; k < before; ++k) Detect(h, with_faces ? faces : blank);
        ASSERT_EQ(du_zadero_human_action_reset(h), 0);
        for (int frame = 0; frame < kFrames; ++frame) {
          SCOPED_TRACE(::testing::Message() << "frame " << frame << " after it");
          EXPECT_EQ(boxes(Detect(h, faces)), fresh[frame]);
        }
      }
    }
  }
}

// The eyes' centre of a found face, carried through `map`.
std::array<double, 2> EyesCentre(const du_zadero_face_t& face, const Affine& map) {
  const gx_pointf_t* p = face.face106.points_array;
  return map.Apply((p[104].x + p[105].x) / 2, (p[104].y + p[105].y) / 2);
}

// The face detector reads some faces in one of a picture and its mirror
// image only: on a collage of portraits the mend was not tuned on, in a
// margin of 15% of its longer side, one face (eyes 46 pixels apart) was
// found as given and lost mirrored. A still picture is searched in both
// views, so the same faces are found as given and mirrored, each where the
// other framing has it, and the three hand-labelled faces of the collage
// within 0.08 of the eye distance in both. (In video mode the detection
// frames take the mirror view by turns, after the two strips of the plain
// one; the detector's tests cover the turns.)
TEST_F(RealFaceHandle, AStillPictureGivesTheSameFacesAsGivenAndMirrored) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/collage_faces_labels.json");
  const nlohmann::json labels = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(labels.is_discarded());
  const face_motion::Photo picture = portrait_set::DlibExample("bald_guys.jpg");
  ASSERT_GT(picture.width, 0);
  // The labels are of a crop (left, top, width, height) resized.
  const std::array<int, 4> crop = labels["crop"].get<std::array<int, 4>>();
  const std::array<int, 2> size = labels["size"].get<std::array<int, 2>>();
  Affine from_crop;
  from_crop.a = static_cast<double>(crop[2]) / size[0];
  from_crop.e = static_cast<double>(crop[3]) / size[1];
  from_crop.c = crop[0];
  from_crop.f = crop[1];
  const std::vector<portrait_set::Reference> labelled = Framed(LabelledFaces(labels["faces"]), from_crop, false);
  const int margin = static_cast<int>(std::lround(0.15 * std::max(picture.width, picture.height)));
  const int w = picture.width + 2 * margin, h = picture.height + 2 * margin;
  const double cx = (picture.width - 1) / 2.0, cy = (picture.height - 1) / 2.0;
  du_zadero_handle_t handle = Handle(kImage);
  std::vector<du_zadero_face_t> found[2];
  Affine back[2];
  for (const bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored" : "as given");
    const Frame f = face_motion::Render(
        picture, face_motion::Place(picture, cx, cy, (w - 1) / 2.0, (h - 1) / 2.0, 1.0, 0.0, mirror), w, h);
    found[mirror] = Detect(handle, f);
    back[mirror] = f.map.Inverse();
    const std::vector<portrait_set::Reference> faces = Framed(labelled, f.map, mirror);
    for (size_t k = 0; k < faces.size(); ++k) {
      SCOPED_TRACE(labels["faces"][k]["name"].get<std::string>());
      const du_zadero_face_t* match = NearestByEyes(found[mirror], faces[k]);
      ASSERT_NE(match, nullptr) << found[mirror].size() << " faces found";
      EXPECT_LE(MeanError(faces[k], *match), 0.08);
    }
  }
  EXPECT_GE(found[0].size(), 20u);
  EXPECT_EQ(found[0].size(), found[1].size());
  // Each face of one framing has a face of the other at its place in the
  // picture, within a quarter of its eye distance.
  for (const int one : {0, 1}) {
    for (const du_zadero_face_t& face : found[one]) {
      const std::array<double, 2> at = EyesCentre(face, back[one]);
      bool seen = false;
      for (const du_zadero_face_t& other : found[1 - one]) {
        const std::array<double, 2> there = EyesCentre(other, back[1 - one]);
        seen = seen || std::hypot(at[0] - there[0], at[1] - there[1]) < 0.25 * face.face106.eye_dist;
      }
      EXPECT_TRUE(seen) << (one ? "mirrored" : "as given") << ": the face at (" << at[0] << ", " << at[1]
                        << ") of the picture is not found " << (one ? "as given" : "mirrored");
    }
  }
}

// A group of more faces than the detector kept from one pass before (10):
// twelve copies of the photograph side by side. Every face is reported,
// each on its own copy's features, in image mode at once and in video mode
// by the second detection frame (its two detection frames take the 512
// input's two strips).
TEST_F(RealFaceHandle, EveryFaceOfALargeGroupIsFound) {
  constexpr int kCols = 4, kRows = 3;
  constexpr double kScale = 0.4;
  const int tw = static_cast<int>(kScale * photo_->width), th = static_cast<int>(kScale * photo_->height);
  std::vector<Affine> maps;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      maps.push_back(face_motion::Place(*photo_, 0, 0, c * tw, r * th, kScale, 0.0));
  const Frame f = face_motion::RenderMany(*photo_, maps, kCols * tw, kRows * th);
  for (const uint32_t mode : {kImage, kVideoCalling}) {
    SCOPED_TRACE(mode == kImage ? "image mode" : "video mode");
    du_zadero_handle_t handle = Handle(mode);
    std::vector<du_zadero_face_t> found;
    for (int frame = 0; frame < (mode == kVideoCalling ? 10 : 1); ++frame) found = Detect(handle, f);
    ASSERT_EQ(found.size(), maps.size());
    std::vector<int> copies;
    for (const du_zadero_face_t& face : found) {
      size_t k = 0;
      for (size_t i = 1; i < maps.size(); ++i)
        if (Error(face, maps[i]) < Error(face, maps[k])) k = i;
      EXPECT_LE(Error(face, maps[k]), 2.5) << "copy " << k;
      copies.push_back(static_cast<int>(k));
    }
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(std::unique(copies.begin(), copies.end()), copies.end()) << "two faces on one copy";
  }
}

}  // namespace
