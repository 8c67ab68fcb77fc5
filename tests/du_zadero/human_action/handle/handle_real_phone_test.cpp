// Faces and hands on pictures as phones take them, which the networks were
// not tuned on: held-out photographs made dark, over-exposed, flat, grey,
// blue-cast, blocky, noisy or soft by known operations, handed in turned or
// mirrored (with the matching rotate), in each pixel format the handle takes,
// in image mode and as a still repeated over ten video frames. The truth
// follows from each operation; the points must stay on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "du_zadero_color_convert.h"
#include "du_zadero_human_action.h"
#include "real_hand_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace phone_taken {

constexpr uint32_t kImage = 1u << 18;
constexpr uint32_t kVideoCalling = 1u << 16;
constexpr const char* kDocPages = "/usr/share/doc/opencv-doc/opencv4/html/";
// Outer eye corners, nose tip, mouth corners (picture-left first) in the
// 106-point layout.
constexpr int kFaceIndex[5] = {52, 61, 46, 84, 90};
constexpr int kTipIndex[5] = {4, 8, 12, 16, 20};

using Point = cv::Point2d;

struct Face {
  std::string name;
  cv::Mat rgb;
  std::array<Point, 5> points;  // in kFaceIndex's order
};

// The labelled faces judged here, each picture cut to its crop: a large face
// in a frame the detector reduces, and two small ones (35 pixels between the
// outer eye corners), where a damage shows first. The other faces of the
// file hold as these do on every case below, but each costs a tenth of a
// second a frame under the sanitizers; the frame-filling face of
// lbp_yale.jpg is found in none of the variants, the picture as shipped
// included (the detector does not take a face that fills the frame).
std::vector<Face> LoadFaces() {
  const std::vector<std::string> judged = {"230501201_1.jpg", "inpaint_result.jpg",
                                           "Basic_Linear_Transform_Tutorial_Result_big.jpg"};
  std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/phone_faces_labels.json");
  const nlohmann::json doc = nlohmann::json::parse(file, nullptr, false);
  std::vector<Face> faces;
  if (!doc.is_object()) return faces;
  for (const nlohmann::json& p : doc["pictures"]) {
    const std::string name = p["file"];
    if (std::find(judged.begin(), judged.end(), name) == judged.end()) continue;
    cv::Mat bgr = cv::imread(kDocPages + name, cv::IMREAD_COLOR);
    const int l = p["crop"][0], t = p["crop"][1], r = p["crop"][2], b = p["crop"][3];
    if (bgr.empty() || r > bgr.cols || b > bgr.rows) return {};
    Face f;
    f.name = name + " from x " + std::to_string(l);
    cv::cvtColor(bgr(cv::Rect(l, t, r - l, b - t)), f.rgb, cv::COLOR_BGR2RGB);
    const nlohmann::json& face = p["faces"][0];
    auto at = [&](const nlohmann::json& xy) { return Point(xy[0].get<double>() - l, xy[1].get<double>() - t); };
    f.points = {at(face["eyes"][0]), at(face["eyes"][1]), at(face["nose"]), at(face["mouth"][0]),
                at(face["mouth"][1])};
    faces.push_back(f);
  }
  return faces;
}

enum class Damage { kNone, kDark, kDarkLinear, kOver, kFlat, kGrey, kBlueCast, kJpeg, kNoise, kShrunk };

// The picture as a phone might have taken it.
cv::Mat Damaged(const cv::Mat& rgb, Damage d) {
  cv::Mat f, out;
  rgb.convertTo(f, CV_32FC3);
  switch (d) {
    case Damage::kNone: return rgb.clone();
    case Damage::kDark: f *= 0.25; break;
    case Damage::kDarkLinear:  // a quarter of the light, in linear light (gamma 2.2)
      cv::pow(f / 255.0, 2.2, f);
      cv::pow(f * 0.25, 1 / 2.2, f);
      f *= 255.0;
      break;
    case Damage::kOver: f *= 1.8; break;  // clipped by the conversion below
    case Damage::kFlat: f.convertTo(f, CV_32FC3, 0.3, 128 * 0.7); break;  // 70 % of the way to grey
    case Damage::kGrey: {
      cv::Mat grey;
      cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
      cv::cvtColor(grey, out, cv::COLOR_GRAY2RGB);
      return out;
    }
    case Damage::kBlueCast: {
      std::vector<cv::Mat> c;
      cv::split(f, c);
      c[2] *= 0.6;
      cv::merge(c, f);
      break;
    }
    case Damage::kJpeg: {
      std::vector<uchar> bytes;
      cv::Mat bgr;
      cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
      cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, 8});
      cv::cvtColor(cv::imdecode(bytes, cv::IMREAD_COLOR), out, cv::COLOR_BGR2RGB);
      return out;
    }
    case Damage::kNoise: {
      cv::Mat noise(f.size(), CV_32FC3);
      cv::RNG rng(12345);
      rng.fill(noise, cv::RNG::NORMAL, 0, 12);
      f += noise;
      break;
    }
    case Damage::kShrunk: {
      cv::Mat small;
      cv::resize(rgb, small, cv::Size(), 1 / 3.0, 1 / 3.0, cv::INTER_AREA);
      cv::resize(small, out, rgb.size(), 0, 0, cv::INTER_LINEAR);
      return out;
    }
  }
  f.convertTo(out, CV_8UC3);
  return out;
}

// How the frame is handed in: its content turned clockwise by `turns`
// quarter turns (handed in with the rotate that stands it up), or mirrored.
struct Geometry {
  int turns = 0;
  bool mirror = false;
};

cv::Mat Placed(const cv::Mat& m, Geometry g) {
  cv::Mat out = m.clone();
  if (g.mirror) cv::flip(out, out, 1);
  static const cv::RotateFlags kTurn[3] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                           cv::ROTATE_90_COUNTERCLOCKWISE};
  if (g.turns > 0) cv::rotate(out, out, kTurn[g.turns - 1]);
  return out;
}

Point PlacedPoint(Point p, int w, int h, Geometry g) {
  if (g.mirror) p.x = w - 1 - p.x;
  for (int k = 0; k < g.turns; ++k) {
    p = Point(h - 1 - p.y, p.x);
    std::swap(w, h);
  }
  return p;
}

// The RGB frame in `format`, made by the library's own conversions so that
// each 4:2:0 layout holds the range it is read in; 4:2:0 frames lose an odd
// last row or column.
struct Packed {
  std::vector<unsigned char> bytes;
  int width = 0, height = 0;
};

Packed Pack(const cv::Mat& rgb, int format) {
  cv::Mat rgba;
  const bool yuv = format >= GX_PIX_FMT_YUV420P && format <= GX_PIX_FMT_NV21;
  const cv::Mat even = yuv ? rgb(cv::Rect(0, 0, rgb.cols & ~1, rgb.rows & ~1)) : rgb;
  cv::cvtColor(even, rgba, cv::COLOR_RGB2RGBA);
  Packed p;
  p.width = rgba.cols;
  p.height = rgba.rows;
  if (format == GX_PIX_FMT_RGBA8888) {
    p.bytes.assign(rgba.data, rgba.data + rgba.total() * 4);
    return p;
  }
  struct Way {
    int format, type, bytes_per_pixel_x2;
  };
  static const Way kWays[] = {{GX_PIX_FMT_GRAY8, GX_RGBA_GRAY, 2},      {GX_PIX_FMT_YUV420P, GX_RGBA_YUV420P, 3},
                              {GX_PIX_FMT_NV12, GX_RGBA_NV12, 3},       {GX_PIX_FMT_NV21, GX_RGBA_NV21, 3},
                              {GX_PIX_FMT_BGRA8888, GX_RGBA_BGRA, 8},   {GX_PIX_FMT_BGR888, GX_RGBA_BGR, 6},
                              {GX_PIX_FMT_RGB888, GX_BGRA_BGR, 6}};
  for (const Way& w : kWays) {
    if (w.format != format) continue;
    p.bytes.resize(rgba.total() * w.bytes_per_pixel_x2 / 2);
    if (du_zadero_color_convert(rgba.data, p.bytes.data(), p.width, p.height, w.type) != 0) p.bytes.clear();
  }
  return p;
}

struct Case {
  const char* name;
  Damage damage;
  int format;
  Geometry geometry;
  bool video;
  double tolerance;  // the farthest judged point from its label, over the face's or hand's size
};

// One frame in image mode, or the still over ten frames of a video-mode
// handle reset before it; the result of the last.
bool Detect(du_zadero_handle_t h, const Case& c, const Packed& frame, uint64_t config,
         du_zadero_human_action_t* r) {
  if (frame.bytes.empty()) return false;
  if (c.video && du_zadero_human_action_reset(h) != 0) return false;
  const int rotate = (4 - c.geometry.turns) % 4;
  for (int i = 0; i < (c.video ? 10 : 1); ++i)
    if (du_zadero_human_action_detect(h, frame.bytes.data(), c.format, frame.width, frame.height, 0, rotate,
                                      config, r) != 0)
      return false;
  return true;
}

struct Handles {
  std::unique_ptr<void, void (*)(du_zadero_handle_t)> image{nullptr, du_zadero_human_action_destroy};
  std::unique_ptr<void, void (*)(du_zadero_handle_t)> video{nullptr, du_zadero_human_action_destroy};
  explicit Handles(const char* package) {
    const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/" + package;
    du_zadero_handle_t h = nullptr;
    if (du_zadero_human_action_create(path.c_str(), kImage, &h) == 0) image.reset(h);
    h = nullptr;
    if (du_zadero_human_action_create(path.c_str(), kVideoCalling, &h) == 0) video.reset(h);
  }
  du_zadero_handle_t For(const Case& c) const { return c.video ? video.get() : image.get(); }
};

// Where the face network stands on these damages (the worst point over the
// outer eye corners' distance): 0.18 on the pictures as shipped (a 35-pixel
// face whose labels are good to a pixel or two), 0.19 at most dark, flat,
// grey, cast or noisy, 0.25 through heavy JPEG or shrunk to a third and
// mirrored (0.34 unmirrored); no face is lost and none is made up. The eyes and mouth corners of a mirrored face
// change sides: the picture-left eye is the face's first eye either way.
TEST(RealPhoneTaken, FacesKeepTheirPointsOnBadlyTakenPictures) {
  const std::vector<Face> faces = LoadFaces();
  ASSERT_EQ(faces.size(), 3u) << "phone_faces_labels.json and its pictures (Debian's opencv-doc)";
  const Case cases[] = {
      {"as taken, BGRA", Damage::kNone, GX_PIX_FMT_BGRA8888, {}, false, 0.22},
      {"dark, NV21 turned a quarter", Damage::kDark, GX_PIX_FMT_NV21, {1, false}, false, 0.22},
      {"dark in linear light, I420 turned a half", Damage::kDarkLinear, GX_PIX_FMT_YUV420P, {2, false}, false, 0.22},
      {"over-exposed, NV12 turned three quarters", Damage::kOver, GX_PIX_FMT_NV12, {3, false}, false, 0.22},
      {"flat, RGB mirrored", Damage::kFlat, GX_PIX_FMT_RGB888, {0, true}, false, 0.22},
      {"grey, GRAY", Damage::kGrey, GX_PIX_FMT_GRAY8, {}, false, 0.22},
      {"blue cast, RGBA video", Damage::kBlueCast, GX_PIX_FMT_RGBA8888, {}, true, 0.22},
      {"heavy JPEG, BGR", Damage::kJpeg, GX_PIX_FMT_BGR888, {}, false, 0.30},
      {"noisy, NV21 video turned a quarter", Damage::kNoise, GX_PIX_FMT_NV21, {1, false}, true, 0.22},
      {"shrunk and blown up, RGBA mirrored", Damage::kShrunk, GX_PIX_FMT_RGBA8888, {0, true}, false, 0.30},
  };
  const Handles handles("face_video.model");
  ASSERT_NE(handles.image, nullptr);
  ASSERT_NE(handles.video, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Face& face : faces) {
      SCOPED_TRACE(face.name);
      const Packed frame = Pack(Placed(Damaged(face.rgb, c.damage), c.geometry), c.format);
      du_zadero_human_action_t r{};
      ASSERT_TRUE(Detect(handles.For(c), c, frame, DU_ZADERO_FACE_DETECT, &r));
      ASSERT_EQ(r.face_count, 1);
      std::array<Point, 5> want;
      for (size_t k = 0; k < 5; ++k) want[k] = PlacedPoint(face.points[k], face.rgb.cols, face.rgb.rows, c.geometry);
      if (c.geometry.mirror) {
        std::swap(want[0], want[1]);
        std::swap(want[3], want[4]);
      }
      const double eyes = cv::norm(want[0] - want[1]);
      for (size_t k = 0; k < 5; ++k) {
        const gx_pointf_t got = r.p_face[0].face106.points_array[kFaceIndex[k]];
        EXPECT_LT(cv::norm(Point(got.x, got.y) - want[k]) / eyes, c.tolerance) << "point " << k;
      }
    }
  }
}

// Hands hold on fewer damages: a quarter of the light, a flat or a
// blue-cast picture, over-exposure and softening keep the four hands below
// on their labels (worst judged fingertip or wrist 0.27 of the hand's size,
// the board gripped at its edge); mirrored, the side changes too. Not judged
// here, where the network loses hands: heavy JPEG (most of them), grey (two
// of the four), and the dark held-out picture, which darkening, flattening
// or noise lose.
TEST(RealPhoneTaken, HandsKeepTheirPointsOnBadlyTakenPictures) {
  std::vector<real_hand_test::HeldOutHand> hands;
  for (const char* file : {"hand_holdout2_labels.json", "hand_holdout_labels.json"})
    for (real_hand_test::HeldOutHand& h : real_hand_test::LoadHeldOutHands(file))
      if (h.name == "board_grip" || h.name == "hull" || h.name == "theory2" || h.name == "ceiling")
        hands.push_back(std::move(h));
  ASSERT_EQ(hands.size(), 4u) << "the held-out hand pictures (Debian's opencv-doc)";
  const Case cases[] = {
      {"as taken, RGBA mirrored", Damage::kNone, GX_PIX_FMT_RGBA8888, {0, true}, false, 0.35},
      {"dark, BGR turned a quarter", Damage::kDark, GX_PIX_FMT_BGR888, {1, false}, false, 0.35},
      {"over-exposed, NV12 turned a half", Damage::kOver, GX_PIX_FMT_NV12, {2, false}, false, 0.35},
      {"flat, I420 video", Damage::kFlat, GX_PIX_FMT_YUV420P, {}, true, 0.35},
      {"blue cast, NV21 turned three quarters", Damage::kBlueCast, GX_PIX_FMT_NV21, {3, false}, false, 0.35},
      {"shrunk and blown up, BGRA", Damage::kShrunk, GX_PIX_FMT_BGRA8888, {}, false, 0.35},
      {"dark in linear light, RGB video", Damage::kDarkLinear, GX_PIX_FMT_RGB888, {}, true, 0.35},
  };
  const Handles handles("hand_video.model");
  ASSERT_NE(handles.image, nullptr);
  ASSERT_NE(handles.video, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const real_hand_test::HeldOutHand& hand : hands) {
      SCOPED_TRACE(hand.name);
      const cv::Mat rgb(hand.image.height, hand.image.width, CV_8UC3,
                        const_cast<unsigned char*>(hand.image.rgb.data()));
      const Packed frame = Pack(Placed(Damaged(rgb, c.damage), c.geometry), c.format);
      du_zadero_human_action_t r{};
      ASSERT_TRUE(Detect(handles.For(c), c, frame, DU_ZADERO_HAND_DETECT | real_hand_test::kSkeleton, &r));
      ASSERT_EQ(r.hand_count, 1);
      const gx_hand_record_t& got = r.p_hand[0];
      ASSERT_EQ(got.skeleton_keypoints_count, 21);
      auto placed = [&](const real_hand_test::Point& p) {
        return PlacedPoint(Point(p[0], p[1]), rgb.cols, rgb.rows, c.geometry);
      };
      std::vector<std::pair<int, Point>> judged{{0, placed(hand.wrist)}};
      for (size_t k = 0; k < 5; ++k)
        if (hand.judged[k]) judged.push_back({kTipIndex[k], placed(hand.tips[k])});
      double size = 0;
      for (const auto& a : judged)
        for (const auto& b : judged)
          if (a.first != 0 && b.first != 0) size = std::max(size, cv::norm(a.second - b.second));
      for (const auto& [index, want] : judged) {
        const gx_pointf_t p = got.p_skeleton_keypoints[index];
        EXPECT_LT(cv::norm(Point(p.x, p.y) - want) / size, c.tolerance) << "skeleton point " << index;
      }
      const int side = c.geometry.mirror ? 3 - hand.side : hand.side;
      EXPECT_EQ(got.left_right, side);
    }
  }
}

}  // namespace phone_taken
