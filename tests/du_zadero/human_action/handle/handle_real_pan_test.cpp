// Face points on clean pans (pan_jitter_sequences.json): a still face
// picture carried across the frame by a steady step a frame, no noise, so
// the truth follows from the placement.
//
// Video mode re-reads each face in the crop framed by its last points and
// keeps that crop until its corners would move by more than 2 % of its
// diagonal. On a pan slower than that a frame the crop is held for a few
// frames and then jumps after the face, and the network follows a face
// moving within a held crop by 0.5 to 1.5 times its step: the points step
// unevenly in a pattern of the hold's length (2 frames at 1 pixel a frame
// on a face of 100 pixels, 7 at 0.5 pixels on one of 160), two to three
// times image mode's unevenness there, while at 5 pixels a frame the crop
// follows every frame and the points move evenly. What is pinned here is
// what a caller may rely on whatever the hold: video mode keeps the face
// and its id on every frame, stays as near the truth as image mode, and
// holds a face that does not move still.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera_event_kit.h"
#include "du_zadero_human_action.h"
#include "real_package_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace face_pan_test {

using nlohmann::json;

constexpr uint32_t kCalling = 1u << 16;
constexpr uint32_t kImageMode = 1u << 18;
// The judged points as 106-point indices: outer eye corners, nose tip,
// mouth corners.
constexpr int kJudged[5] = {52, 61, 46, 84, 90};
// The first frames of each pan; image mode, with a detection on every
// frame, is asked on every fourth.
constexpr int kFrames = 24, kImageStep = 4;

struct Face {
  cv::Mat rgba;
  std::vector<cv::Point2d> points;  // in the picture's pixels
};

using camera_events::At;
using camera_events::ReadJson;

// An empty face when the picture or its labels cannot be read.
Face LoadFace(const json& s) {
  const std::string from = s["from"], file = s["file"];
  const std::string dir =
      from == "tests/data" ? camera_events::kData + "/" : "/usr/share/doc/opencv-doc/opencv4/html/";
  cv::Mat bgr = cv::imread(dir + file, cv::IMREAD_COLOR);
  const json labels = ReadJson(s["labels"]);
  if (bgr.empty() || !labels.is_object()) return {};
  Face face;
  if (s.contains("points68")) {
    for (const json& i : s["points68"]) face.points.push_back(At(labels["faces"][0]["points68"][i.get<int>()]));
  } else {
    for (const json& picture : labels["pictures"]) {
      if (picture["file"] != file || picture["crop"] != s["crop"]) continue;
      const json& f = picture["faces"][0];
      for (const json* p : {&f["eyes"][0], &f["eyes"][1], &f["nose"], &f["mouth"][0], &f["mouth"][1]})
        face.points.push_back(At(*p));
    }
    const json& c = s["crop"];
    bgr = bgr(cv::Rect(c[0], c[1], c[2].get<int>() - c[0].get<int>(), c[3].get<int>() - c[1].get<int>())).clone();
  }
  if (face.points.size() != 5) return {};
  cv::cvtColor(bgr, face.rgba, cv::COLOR_BGR2RGBA);
  return face;
}

struct Pan {
  cv::Size canvas;
  int frames = 0;
  cv::Point2d start, step;  // the picture's offset on frame 0, its step a frame
};

Pan PanOf(const json& doc, const json& pan, const Face& face) {
  Pan p;
  p.canvas = cv::Size(doc["canvas"][0], doc["canvas"][1]);
  p.frames = doc["frames"];
  p.step = At(pan["step"]);
  cv::Point2d c(0, 0);
  for (const cv::Point2d& q : face.points) c += q / 5.0;
  const cv::Point2d centre(p.canvas.width / 2.0, p.canvas.height / 2.0);
  const cv::Point2d t = centre - c - p.step * ((p.frames - 1) / 2.0);
  p.start = {std::round(t.x), std::round(t.y)};
  return p;
}

cv::Mat Frame(const Face& face, const Pan& p, int k) {
  const cv::Point2d t = p.start + p.step * k;
  cv::Mat out;
  cv::warpAffine(face.rgba, out, cv::Matx23d(1, 0, t.x, 0, 1, t.y), p.canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar(128, 128, 128, 255));
  return out;
}

using real_packages::Handle;

Handle Make(uint32_t config) { return real_packages::Open("face_video.model", config); }

// The one face of a frame: its 106 points and id.
::testing::AssertionResult Detect(du_zadero_handle_t h, const cv::Mat& rgba, int format,
                                  std::vector<cv::Point2d>* points, int* id) {
  const std::vector<unsigned char> bytes = camera_events::Encode(rgba, format);
  du_zadero_human_action_t r{};
  const int code = du_zadero_human_action_detect(h, bytes.data(), format, rgba.cols, rgba.rows, 0, 0,
                                                 DU_ZADERO_FACE_DETECT, &r);
  if (code != 0) return ::testing::AssertionFailure() << "detect: " << code;
  if (r.face_count != 1) return ::testing::AssertionFailure() << r.face_count << " faces";
  points->clear();
  for (const gx_pointf_t& q : r.p_face[0].face106.points_array) points->emplace_back(q.x, q.y);
  *id = r.p_face[0].face106.ID;
  return ::testing::AssertionSuccess();
}

double MeanError(const std::vector<cv::Point2d>& got, const Face& face, const cv::Point2d& t) {
  double sum = 0;
  for (int i = 0; i < 5; ++i) sum += cv::norm(got[kJudged[i]] - (face.points[i] + t)) / 5;
  return sum;
}

struct Case {
  const char* source;
  const char* pan;
  int format;
};

TEST(RealFacePan, VideoModeKeepsTheFaceOfACleanPanAsNearAsImageMode) {
  const json doc = ReadJson("pan_jitter_sequences.json");
  ASSERT_TRUE(doc.is_object());
  // Slow pans, whose crop is held, and a fast one, whose crop follows every
  // frame; every format on the still.
  const Case cases[] = {
      {"astronaut", "right_1", GX_PIX_FMT_BGRA8888},      {"astronaut", "diagonal_0.5", GX_PIX_FMT_NV21},
      {"astronaut", "down_5", GX_PIX_FMT_YUV420P},        {"astronaut", "still", GX_PIX_FMT_BGRA8888},
      {"phone_227943776", "right_0.5", GX_PIX_FMT_NV21},   {"phone_227943776", "diagonal_2", GX_PIX_FMT_BGRA8888},
      {"phone_227943776", "right_5", GX_PIX_FMT_NV21},     {"phone_227943776", "still", GX_PIX_FMT_NV21},
      {"phone_227943776", "still", GX_PIX_FMT_YUV420P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.pan + " " + camera_events::FormatName(c.format));
    const json* source = nullptr;
    const json* pan = nullptr;
    for (const json& s : doc["sources"])
      if (s["name"] == c.source) source = &s;
    for (const json& p : doc["pans"])
      if (p["name"] == c.pan) pan = &p;
    ASSERT_TRUE(source != nullptr && pan != nullptr);
    const Face face = LoadFace(*source);
    if (face.rgba.empty()) GTEST_SKIP() << "the pictures of pan_jitter_sequences.json are not installed";
    const Pan p = PanOf(doc, *pan, face);
    Handle video = Make(kCalling), image = Make(kImageMode);
    ASSERT_TRUE(video && image);
    double video_error = 0, image_error = 0;
    int sampled = 0;
    int first_id = -1;
    std::vector<std::vector<cv::Point2d>> track;
    for (int k = 0; k < kFrames; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const cv::Mat rgba = Frame(face, p, k);
      const cv::Point2d t = p.start + p.step * k;
      std::vector<cv::Point2d> points;
      int id = -1;
      ASSERT_TRUE(Detect(video.get(), rgba, c.format, &points, &id));
      if (k == 0) first_id = id;
      EXPECT_EQ(id, first_id);
      track.push_back(points);
      if (k % kImageStep != 0) continue;
      video_error += MeanError(points, face, t);
      ASSERT_TRUE(Detect(image.get(), rgba, c.format, &points, &id));
      image_error += MeanError(points, face, t);
      ++sampled;
    }
    // Measured: video mode 0.54 pixels nearer to 0.05 further than image
    // mode (0.3 further on the whole 60 frames of a fast pan). A crop that
    // stayed where the face was first read loses the fast pan's face.
    EXPECT_LE(video_error / sampled, image_error / sampled + 0.3);
    if (p.step != cv::Point2d(0, 0)) continue;
    // A face that does not move settles within a few frames and then stays.
    for (int k = 10; k + 1 < kFrames; ++k)
      for (size_t i = 0; i < track[k].size(); ++i)
        EXPECT_LT(cv::norm(track[k + 1][i] - 2 * track[k][i] + track[k - 1][i]), 0.05) << "point " << i << ", frame " << k;
  }
}

}  // namespace face_pan_test
