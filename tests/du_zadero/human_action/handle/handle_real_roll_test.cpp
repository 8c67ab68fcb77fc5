// Faces and hands rolled in the picture's plane between the quarter turns
// (roll_sweep_cases.json): stills turned about the face's or hand's centre
// on a canvas that holds every corner, quarter-turned frames with a small
// roll handed in with their rotation, and video that rolls slowly or jumps.
//
// The converted face networks were made for upright faces: the detector
// frames a face upright and the aligner's first fit reaches about 45
// degrees of the face's own roll, so beyond that a still is missed or its
// points are wrong (printed, not judged). Video mode re-reads a face in the
// crop its last points frame, turned with them, and so follows a face that
// rolls a few degrees a frame all the way round. What is pinned here is what
// a caller may rely on: stills within 30 degrees, any quarter turn plus a
// small roll, and video at any roll; the reported roll follows the
// picture's turn (a clockwise turn lowers it) and a hand keeps its side.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera_event_kit.h"
#include "du_zadero_human_action.h"
#include "real_package_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace face_roll_test {

using nlohmann::json;
using Points = std::vector<cv::Point2d>;

constexpr uint32_t kImage = 1u << 18;
constexpr uint32_t kVideoCalling = 1u << 16;
// Outer eye corners, nose tip, mouth corners in the 106-point layout.
constexpr int kFaceIndex[5] = {52, 61, 46, 84, 90};
// Fingertips, thumb to little finger, then the wrist, in the skeleton.
constexpr int kHandIndex[6] = {4, 8, 12, 16, 20, 0};
constexpr int kFormats[3] = {GX_PIX_FMT_BGRA8888, GX_PIX_FMT_NV21, GX_PIX_FMT_YUV420P};

struct Source {
  std::string name;
  cv::Mat rgba;   // the crop
  Points points;  // in the crop's pixels
  double video_scale = 1;
  int side = 0;
};

const json& Cases() {
  static const json doc = camera_events::ReadJson("roll_sweep_cases.json");
  return doc;
}

// The crop of a source record with its labels; an empty picture when either
// cannot be read.
Source Load(const json& s, bool hand) {
  Source out;
  out.name = s["name"];
  out.video_scale = s["video_scale"];
  out.side = s.value("side", 0);
  const std::string from = s["from"], file = s["file"];
  const std::string dir = from == "tests/data" ? camera_events::kData + "/"
                          : from == "libdlib"  ? "/usr/share/doc/libdlib19.1/examples/faces/"
                                               : "/usr/share/doc/opencv-doc/opencv4/html/";
  const cv::Mat bgr = cv::imread(dir + file, cv::IMREAD_COLOR);
  const json labels = camera_events::ReadJson(s["label_file"]);
  const std::vector<int> c = s["crop"];
  if (bgr.empty() || !labels.is_object() || c[2] > bgr.cols || c[3] > bgr.rows) return out;
  const cv::Point2d origin(c[0], c[1]);
  Points points;
  if (s.contains("points68")) {
    for (const json& i : s["points68"]) points.push_back(camera_events::At(labels["faces"][0]["points68"][i.get<int>()]));
  } else if (!hand) {
    for (const json& picture : labels["pictures"]) {
      if (picture["file"] != file) continue;
      const json& f = picture["faces"][0];
      for (const json* p : {&f["eyes"][0], &f["eyes"][1], &f["nose"], &f["mouth"][0], &f["mouth"][1]})
        points.push_back(camera_events::At(*p));
    }
  } else {
    for (const json& picture : labels["pictures"]) {
      if (picture["name"] != s["picture"]) continue;
      if (picture.contains("tips")) {
        // Labels of a crop of the picture, whose origin they leave out.
        const cv::Point2d crop(picture["crop"][0].get<double>(), picture["crop"][1].get<double>());
        for (const json& t : picture["tips"]) points.push_back(camera_events::At(t) + crop);
        points.push_back(camera_events::At(picture["wrist"]) + crop);
      } else {
        const json& q = picture["hands"][0]["points"];
        for (const char* k : {"thumb_tip", "index_tip", "middle_tip", "ring_tip", "little_tip", "wrist"})
          points.push_back(camera_events::At(q[k]));
      }
    }
  }
  if (points.size() != (hand ? 6u : 5u)) return out;
  for (cv::Point2d& p : points) out.points.push_back(p - origin);
  cv::cvtColor(bgr(cv::Rect(c[0], c[1], c[2] - c[0], c[3] - c[1])), out.rgba, cv::COLOR_BGR2RGBA);
  return out;
}

std::vector<Source> Sources(const char* kind) {
  std::vector<Source> out;
  for (const json& s : Cases()[kind]) out.push_back(Load(s, std::string(kind) == "hands"));
  return out;
}

cv::Point2d Centre(const Points& p) {
  cv::Point2d c(0, 0);
  for (const cv::Point2d& q : p) c += q / static_cast<double>(p.size());
  return c;
}

// The source's scale: outer eye distance, or the largest distance between
// two fingertips.
double Scale(const Points& p, bool hand) {
  if (!hand) return cv::norm(p[0] - p[1]);
  double s = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) s = std::max(s, cv::norm(p[i] - p[j]));
  return s;
}

struct Frame {
  cv::Mat rgba;
  Points truth;
};

Frame Warp(const Source& s, const cv::Matx23d& m, cv::Size size) {
  Frame f;
  cv::warpAffine(s.rgba, f.rgba, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128, 128, 128, 255));
  for (const cv::Point2d& p : s.points)
    f.truth.emplace_back(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2));
  return f;
}

// Turned clockwise by `degrees` about the labels' centre on a canvas that
// holds every corner, widened by `margin` on every side, of even sides.
Frame Still(const Source& s, double degrees, double margin) {
  const double r = degrees * CV_PI / 180, co = std::cos(r), si = std::sin(r);
  const cv::Point2d c = Centre(s.points);
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const double x : {-0.5, s.rgba.cols - 0.5})
    for (const double y : {-0.5, s.rgba.rows - 0.5}) {
      const double X = co * (x - c.x) - si * (y - c.y), Y = si * (x - c.x) + co * (y - c.y);
      x0 = std::min(x0, X), x1 = std::max(x1, X), y0 = std::min(y0, Y), y1 = std::max(y1, Y);
    }
  int w = static_cast<int>(std::ceil(x1 - x0 + 2 * margin)), h = static_cast<int>(std::ceil(y1 - y0 + 2 * margin));
  w += w & 1;
  h += h & 1;
  const double tx = margin - x0 - 0.5, ty = margin - y0 - 0.5;
  return Warp(s, cv::Matx23d(co, -si, tx - (co * c.x - si * c.y), si, co, ty - (si * c.x + co * c.y)), {w, h});
}

// A video frame: scaled and turned about the labels' centre, which lands on
// the canvas's centre.
Frame VideoFrame(const Source& s, double degrees, cv::Size canvas) {
  const double r = degrees * CV_PI / 180, co = s.video_scale * std::cos(r), si = s.video_scale * std::sin(r);
  const cv::Point2d c = Centre(s.points);
  const double cx = (canvas.width - 1) / 2.0, cy = (canvas.height - 1) / 2.0;
  return Warp(s, cv::Matx23d(co, -si, cx - (co * c.x - si * c.y), si, co, cy - (si * c.x + co * c.y)), canvas);
}

// The frame turned anticlockwise by `turns` quarter turns: what a camera
// hands in that needs `turns` clockwise to stand upright.
Frame Quartered(const Frame& f, int turns) {
  Frame out = f;
  for (int k = 0; k < turns; ++k) {
    const int w = out.rgba.cols;
    cv::Mat t;
    cv::rotate(out.rgba, t, cv::ROTATE_90_COUNTERCLOCKWISE);
    out.rgba = t;
    for (cv::Point2d& p : out.truth) p = cv::Point2d(p.y, w - 1 - p.x);
  }
  return out;
}

double Wrapped(double degrees) {
  while (degrees > 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  return degrees;
}

struct Face {
  bool found = false;
  double error = 0;  // the worst judged point, in outer eye distances
  double roll = 0;
  int id = -1;
  Points points106;
};

Face DetectFace(du_zadero_handle_t h, const Frame& f, int format, int rotate = 0) {
  const std::vector<unsigned char> bytes = camera_events::Encode(f.rgba, format);
  du_zadero_human_action_t r{};
  Face out;
  if (du_zadero_human_action_detect(h, bytes.data(), format, f.rgba.cols, f.rgba.rows, 0, rotate,
                                    DU_ZADERO_FACE_DETECT, &r) != 0 ||
      r.face_count != 1)
    return out;
  const du_zadero_106_t& q = r.p_face[0].face106;
  out.found = true;
  out.roll = q.roll;
  out.id = q.ID;
  const double scale = Scale(f.truth, false);
  for (int i = 0; i < 5; ++i)
    out.error = std::max(out.error, cv::norm(cv::Point2d(q.points_array[kFaceIndex[i]].x, q.points_array[kFaceIndex[i]].y) -
                                             f.truth[static_cast<size_t>(i)]) / scale);
  for (const gx_pointf_t& p : q.points_array) out.points106.emplace_back(p.x, p.y);
  return out;
}

using real_packages::Handle;

// Stills in image mode within 30 degrees either way, in every format: the
// one face is found with its eyes, nose tip and mouth corners within 0.1 of
// the eye distance (measured 0.02 to 0.063), and its roll moves by the
// turn, the other way (within 2 degrees measured). At 30 and 45 degrees
// either way the 282-point package's 106 points are the 106-point
// package's, right or wrong. Larger angles are printed per angle.
TEST(RealFaceRoll, StillsWithinThirtyDegreesAreFoundAndTheirRollFollows) {
  ASSERT_TRUE(Cases().is_object());
  const std::vector<Source> faces = Sources("faces");
  const Handle image = real_packages::Open("face_video.model", kImage);
  ASSERT_TRUE(image);
  du_zadero_handle_t advanced = nullptr;
  const std::string models[2] = {std::string(DZ_REAL_MODELS_DIR) + "/face_video.model",
                                 std::string(DZ_REAL_MODELS_DIR) + "/face_advanced_video.model"};
  const char* paths[2] = {models[0].c_str(), models[1].c_str()};
  ASSERT_EQ(du_zadero_human_action_create_with_sub_models(paths, 2, kImage, &advanced), 0);
  const Handle advanced_handle(advanced, du_zadero_human_action_destroy);
  std::string table;
  for (const Source& s : faces) {
    ASSERT_FALSE(s.rgba.empty()) << s.name;
    const Face upright = DetectFace(image.get(), Still(s, 0, 0), GX_PIX_FMT_BGRA8888);
    ASSERT_TRUE(upright.found) << s.name;
    for (const json& a : Cases()["angles"]) {
      const int degrees = a;
      const Frame f = Still(s, degrees, 0);
      SCOPED_TRACE(s.name + " turned " + std::to_string(degrees));
      const Face at = DetectFace(image.get(), f, GX_PIX_FMT_BGRA8888);
      if (std::abs(degrees) == 30 || std::abs(degrees) == 45) {
        const Face both = DetectFace(advanced, f, GX_PIX_FMT_BGRA8888);
        EXPECT_EQ(both.found, at.found);
        for (size_t i = 0; at.found && both.found && i < at.points106.size(); ++i)
          EXPECT_LE(cv::norm(both.points106[i] - at.points106[i]), 0.01) << "point " << i;
      }
      if (std::abs(degrees) > 30) {
        char line[64] = "missed";
        if (at.found) std::snprintf(line, sizeof line, "%.2f/%.0f", at.error, Wrapped(at.roll - upright.roll));
        table += " " + s.name + "@" + std::to_string(degrees) + ":" + line;
        continue;
      }
      for (const int format : kFormats) {
        SCOPED_TRACE(camera_events::FormatName(format));
        const Face got = format == GX_PIX_FMT_BGRA8888 ? at : DetectFace(image.get(), f, format);
        ASSERT_TRUE(got.found);
        EXPECT_LE(got.error, 0.1);
        EXPECT_NEAR(Wrapped(got.roll - upright.roll), -degrees, 3.0);
      }
    }
  }
  // Worst point in eye distances / roll change, beyond 30 degrees.
  std::printf("beyond 30 degrees:%s\n", table.c_str());
}

// A quarter-turned frame with a small roll, handed in with the rotation
// that stands it up: the face's points are where the labels are in the
// frame as handed in, and its roll is the upright one plus the quarter
// turns the frame was turned anticlockwise, less the roll (measured: points
// within 0.064 of the eye distance, roll within 0.6 degrees).
TEST(RealFaceRoll, QuarterTurnedFramesWithASmallRollKeepTheirPoints) {
  ASSERT_TRUE(Cases().is_object());
  const std::vector<Source> faces = Sources("faces");
  const Handle image = real_packages::Open("face_video.model", kImage);
  ASSERT_TRUE(image);
  int k = 0;
  for (const Source& s : faces) {
    ASSERT_FALSE(s.rgba.empty()) << s.name;
    const Face upright = DetectFace(image.get(), Still(s, 0, 0), GX_PIX_FMT_BGRA8888);
    ASSERT_TRUE(upright.found) << s.name;
    for (const json& c : Cases()["orientation_cases"]) {
      const int rotate = c["rotate"];
      for (const json& r : c["rolls"]) {
        const int degrees = r;
        const int format = kFormats[k++ % 3];
        SCOPED_TRACE(s.name + " rotate " + std::to_string(rotate) + ", turned " + std::to_string(degrees) + ", " +
                     camera_events::FormatName(format));
        const Face got = DetectFace(image.get(), Quartered(Still(s, degrees, 0), rotate), format, rotate);
        ASSERT_TRUE(got.found);
        EXPECT_LE(got.error, 0.1);
        EXPECT_NEAR(Wrapped(got.roll - upright.roll - 90.0 * rotate + degrees), 0.0, 3.0);
      }
    }
  }
}

// Video mode on faces that roll 0 to 90 degrees and back, 0 to 90 slowly,
// or jump 30 degrees: the face is kept on every frame under one id, its
// points within 0.12 of the eye distance (measured 0.02 to 0.073; after a
// jump 0.19 to 0.27 on the jump's frame and 0.05 to 0.13 on the next, so
// those two are not judged), and the roll follows the picture's turn as far
// as the head-pose hold lets it: the hold keeps the pose while the nose
// tip stays within about a pixel, and a roll about the face's centre moves
// the nose little, so the reported roll lags in steps (10.4 degrees at
// most measured).
TEST(RealFaceRoll, VideoModeFollowsARollingFaceOnEveryFrame) {
  ASSERT_TRUE(Cases().is_object());
  const std::vector<Source> faces = Sources("faces");
  const json& videos = Cases()["videos"];
  const cv::Size canvas(videos["canvas"][0], videos["canvas"][1]);
  struct Case {
    const char* face;
    const char* sequence;
    int format;
  };
  const Case cases[] = {
      {"astronaut", "roll_up_and_back", GX_PIX_FMT_BGRA8888},   {"phone_227943776", "roll_down_and_back", GX_PIX_FMT_NV21},
      {"mother", "roll_slow_2", GX_PIX_FMT_YUV420P},            {"mother", "roll_up_and_back", GX_PIX_FMT_NV21},
      {"astronaut", "jump_minus_30", GX_PIX_FMT_YUV420P},       {"phone_227943776", "jump_30", GX_PIX_FMT_BGRA8888},
  };
  const Handle video = real_packages::Open("face_video.model", kVideoCalling);
  ASSERT_TRUE(video);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + c.sequence + " " + camera_events::FormatName(c.format));
    const Source* s = nullptr;
    for (const Source& f : faces)
      if (f.name == c.face) s = &f;
    ASSERT_TRUE(s != nullptr && !s->rgba.empty());
    int frames = 0;
    for (const json& q : videos["sequences"])
      if (q["name"] == c.sequence) frames = q["frames"];
    ASSERT_GT(frames, 0);
    const std::string seq = c.sequence;
    const auto angle = [&](int k) {
      if (seq == "roll_up_and_back") return 90 * (1 - std::abs(k - 25) / 25.0);
      if (seq == "roll_down_and_back") return -90 * (1 - std::abs(k - 25) / 25.0);
      if (seq == "roll_slow_2") return 2.0 * k;
      return k < 20 ? 0.0 : (seq == "jump_30" ? 30.0 : -30.0);
    };
    ASSERT_EQ(du_zadero_human_action_reset(video.get()), 0);
    int id = -1;
    double roll0 = 0, lag = 0;
    for (int k = 0; k < frames; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const Face got = DetectFace(video.get(), VideoFrame(*s, angle(k), canvas), c.format);
      ASSERT_TRUE(got.found);
      if (k == 0) id = got.id, roll0 = got.roll;
      EXPECT_EQ(got.id, id);
      const bool after_jump = seq.rfind("jump", 0) == 0 && (k == 20 || k == 21);
      if (!after_jump) {
        EXPECT_LE(got.error, 0.12);
      }
      lag = std::max(lag, std::abs(Wrapped(got.roll - roll0 + angle(k))));
    }
    EXPECT_LE(lag, 15.0);
  }
}

// Hands turned by every angle of the set, in image mode and each format in
// turn: the one hand keeps the side it has upright (a left hand) and its
// fingertips and wrist stay within 0.2 of its size of the labels (measured
// 0.07 to 0.15).
TEST(RealHandRoll, HandsKeepTheirSideAtEveryAngle) {
  ASSERT_TRUE(Cases().is_object());
  const std::vector<Source> hands = Sources("hands");
  const Handle image = real_packages::Open("hand_video.model", kImage);
  ASSERT_TRUE(image);
  int k = 0;
  for (const Source& s : hands) {
    ASSERT_FALSE(s.rgba.empty()) << s.name;
    const double size = Scale(s.points, true);
    for (const json& a : Cases()["angles"]) {
      const int degrees = a;
      const int format = kFormats[k++ % 3];
      SCOPED_TRACE(s.name + " turned " + std::to_string(degrees) + ", " + camera_events::FormatName(format));
      const Frame f = Still(s, degrees, size);
      const std::vector<unsigned char> bytes = camera_events::Encode(f.rgba, format);
      du_zadero_human_action_t r{};
      ASSERT_EQ(du_zadero_human_action_detect(image.get(), bytes.data(), format, f.rgba.cols, f.rgba.rows, 0, 0,
                                              DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_SKELETON_KEYPOINTS, &r),
                0);
      ASSERT_EQ(r.hand_count, 1);
      const gx_hand_record_t& hand = r.p_hand[0];
      EXPECT_EQ(hand.left_right, s.side);
      ASSERT_EQ(hand.skeleton_keypoints_count, 21);
      for (int i = 0; i < 6; ++i) {
        const gx_pointf_t p = hand.p_skeleton_keypoints[kHandIndex[i]];
        EXPECT_LE(cv::norm(cv::Point2d(p.x, p.y) - f.truth[static_cast<size_t>(i)]) / size, 0.2) << "point " << i;
      }
    }
  }
}

}  // namespace face_roll_test
