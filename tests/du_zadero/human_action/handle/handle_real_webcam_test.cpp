// The iris centres and rings, lids, mouth corners and inner lips a caller
// gets from the converted packages on frames of two webcam clips nobody
// tuned them on, against the hand labels of webcam_eye_mouth_labels.json:
// mouth open, head turned and tilted, face near and far, eyes aside and
// half shut. Each frame goes in turned by its own quarter turns with the
// rotate argument that stands it up, in image or in video mode, and the
// points are judged back in the upright frame.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "camera_event_kit.h"
#include "du_zadero_human_action.h"

// Named apart from the other files of the program, which build as one unit.
namespace real_webcam {

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;
constexpr uint64_t kBits = DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS |
                           DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR;

std::string Model(const char* name) { return std::string(DZ_REAL_MODELS_DIR) + "/" + name; }

struct Point {
  double x, y;
};

// The y where the polyline through `line` first crosses the column x, NaN
// when it does not.
double YAt(const std::vector<Point>& line, double x) {
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Point a = line[i], b = line[i + 1];
    if ((a.x <= x && x <= b.x) || (b.x <= x && x <= a.x))
      return a.x == b.x ? a.y : a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
  }
  return NAN;
}

// The labelled frames, decoded once: RGBA, upright, keyed by clip and frame.
class RealWebcamFaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/webcam_eye_mouth_labels.json");
    labels_ = new nlohmann::json(nlohmann::json::parse(in, nullptr, false));
    frames_ = new std::map<std::pair<std::string, int>, cv::Mat>();
    if (!labels_->is_object()) return;
    const std::string dir = camera_events::VideoDir();
    std::map<std::string, std::set<int>> wanted;
    for (const nlohmann::json& c : (*labels_)["cases"])
      if (c.contains("mouth_corners")) wanted[c["clip"]].insert(c["frame"].get<int>());
    for (const auto& [clip, numbers] : wanted) {
      cv::VideoCapture video(dir + "/" + clip);
      cv::Mat frame;
      for (int i = 0; i <= *numbers.rbegin() && video.read(frame); ++i) {
        if (numbers.count(i) == 0) continue;
        cv::Mat rgba;
        cv::cvtColor(frame, rgba, cv::COLOR_BGR2RGBA);
        (*frames_)[{clip, i}] = rgba;
      }
    }
  }
  static void TearDownTestSuite() {
    delete labels_;
    delete frames_;
  }

  static nlohmann::json* labels_;
  static std::map<std::pair<std::string, int>, cv::Mat>* frames_;
};

nlohmann::json* RealWebcamFaces::labels_ = nullptr;
std::map<std::pair<std::string, int>, cv::Mat>* RealWebcamFaces::frames_ = nullptr;

// Errors in eye widths (taken as 0.45 of the labelled pupils' distance, as
// in an adult face) and mouth widths (the labelled corners'). At these
// sizes an eye is some 20 pixels wide, and the labels are good to half a
// pixel. Where the networks stand on these frames: centres within 0.10 eye
// widths, rings 0.9 to 1.3 of the labelled radius, lids within 0.11, inner
// lips within 0.16 mouth widths (3 pixels, both lines a little high), mouth
// corners within 0.25 (the corners of shut lips fade out over pixels).
// The shut eyes' lids are left out: both networks draw those eyes a quarter
// open.
TEST_F(RealWebcamFaces, IrisesLidsAndLipsOnTheLabelledFrames) {
  ASSERT_TRUE(labels_->is_object());
  struct Route {
    const char* name;
    std::vector<std::string> packages;
    bool extra;
  };
  const Route routes[] = {
      {"eyeball-contour package", {Model("face_video.model"), Model("iris.model")}, false},
      {"advanced package", {Model("face_video.model"), Model("face_advanced_video.model")}, true}};
  for (const Route& route : routes) {
    std::vector<const char*> paths;
    for (const std::string& p : route.packages) paths.push_back(p.c_str());
    using Handle = std::unique_ptr<void, void (*)(du_zadero_handle_t)>;
    std::vector<Handle> handles;
    for (const uint32_t mode : {kImage, kVideoCalling}) {
      du_zadero_handle_t h = nullptr;
      ASSERT_EQ(du_zadero_human_action_create_with_sub_models(
                    paths.data(), static_cast<int>(paths.size()), mode, &h),
                0);
      handles.emplace_back(h, du_zadero_human_action_destroy);
    }
    int index = 0;
    for (const nlohmann::json& c : (*labels_)["cases"]) {
      if (!c.contains("mouth_corners")) continue;
      const int turns = index % 4, video = (index / 4) % 2;
      ++index;
      const auto found = frames_->find({c["clip"].get<std::string>(), c["frame"].get<int>()});
      ASSERT_NE(found, frames_->end()) << c["clip"] << " must be in the video cache "
                                       << "(scripts/setup-deps.sh)";
      SCOPED_TRACE(std::string(route.name) + ", " + c["clip"].get<std::string>() + " frame " +
                   std::to_string(c["frame"].get<int>()) + ", turns " + std::to_string(turns) +
                   (video ? ", video" : ", image"));
      // The frame handed in shows the upright one turned counter-clockwise
      // `turns` times; its points turn back clockwise.
      cv::Mat in = found->second.clone();
      for (int k = 0; k < turns; ++k) cv::rotate(in, in, cv::ROTATE_90_COUNTERCLOCKWISE);
      du_zadero_human_action_t r{};
      if (video) {
        ASSERT_EQ(du_zadero_human_action_reset(handles[1].get()), 0);
      }
      for (int k = 0; k < (video ? 2 : 1); ++k)
        ASSERT_EQ(du_zadero_human_action_detect(handles[video].get(), in.data, GX_PIX_FMT_RGBA8888,
                                                in.cols, in.rows, static_cast<int>(in.step),
                                                turns, kBits, &r),
                  0);
      ASSERT_EQ(r.face_count, 1);
      const du_zadero_face_t& face = r.p_face[0];
      auto upright = [&](gx_pointf_t p) {
        EXPECT_TRUE(p.x >= 0 && p.x <= in.cols - 1 && p.y >= 0 && p.y <= in.rows - 1)
            << p.x << ", " << p.y;
        Point q{p.x, p.y};
        for (int k = 0, h = in.rows; k < turns; ++k) {
          q = {h - 1 - q.y, q.x};
          h = h == in.rows ? in.cols : in.rows;
        }
        return q;
      };
      // Each eye's pupil column, or where it is shut the column its lids
      // were labelled in.
      double columns[2];
      for (int eye = 0; eye < 2; ++eye) {
        const nlohmann::json& label = c[eye == 0 ? "left" : "right"];
        columns[eye] = label["pupil"].is_null() ? label["eye_column"].get<double>()
                                                : label["pupil"][0].get<double>();
      }
      const double eye_width = 0.45 * (columns[1] - columns[0]);
      ASSERT_EQ(face.eyeball_center_points_count, 2);
      ASSERT_EQ(face.eyeball_contour_points_count, 38);
      for (int eye = 0; eye < 2; ++eye) {
        const nlohmann::json& label = c[eye == 0 ? "left" : "right"];
        if (label["pupil"].is_null()) continue;  // shut
        const Point centre = upright(face.p_eyeball_center[eye]);
        const double error = std::hypot(centre.x - label["pupil"][0].get<double>(),
                                        centre.y - label["pupil"][1].get<double>());
        EXPECT_LE(error, 0.15 * eye_width) << "eye " << eye;
        double radius = 0;
        for (int k = 0; k < 19; ++k) {
          const Point p = upright(face.p_eyeball_contour[19 * eye + k]);
          radius += std::hypot(p.x - centre.x, p.y - centre.y) / 19;
        }
        const double ratio = radius / label["iris_radius"].get<double>();
        EXPECT_GE(ratio, 0.75) << "eye " << eye;
        EXPECT_LE(ratio, 1.45) << "eye " << eye;
      }
      if (!route.extra) continue;
      ASSERT_EQ(face.extra_face_points_count, 134);
      std::vector<Point> e;
      for (int i = 0; i < 134; ++i) e.push_back(upright(face.p_extra_face_points[i]));
      auto line = [&](std::initializer_list<int> order) {
        std::vector<Point> out;
        for (int i : order) out.push_back(e[static_cast<size_t>(i)]);
        return out;
      };
      for (int eye = 0; eye < 2; ++eye) {
        const nlohmann::json& label = c[eye == 0 ? "left" : "right"];
        if (label["pupil"].is_null()) continue;
        const int b = 22 * eye;
        // Each lid from the outer corner (point 11) to the inner one (10).
        const std::vector<Point> lower =
            line({b + 11, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10});
        const std::vector<Point> upper = line({b + 11, b + 12, b + 13, b + 14, b + 15, b + 16,
                                               b + 17, b + 18, b + 19, b + 20, b + 21, b + 10});
        EXPECT_NEAR(YAt(upper, columns[eye]), label["lids"][0].get<double>(), 0.15 * eye_width)
            << "eye " << eye;
        EXPECT_NEAR(YAt(lower, columns[eye]), label["lids"][1].get<double>(), 0.15 * eye_width)
            << "eye " << eye;
      }
      const nlohmann::json& corners = c["mouth_corners"];
      const double mouth = std::hypot(corners[1][0].get<double>() - corners[0][0].get<double>(),
                                      corners[1][1].get<double>() - corners[0][1].get<double>());
      const Point ends[2] = {e[70], e[86]};
      for (int k = 0; k < 2; ++k)
        EXPECT_LE(std::hypot(ends[k].x - corners[k][0].get<double>(),
                             ends[k].y - corners[k][1].get<double>()),
                  0.3 * mouth)
            << "corner " << k;
      std::vector<Point> inner_upper, inner_lower;
      for (int i = 87; i <= 103; ++i) inner_upper.push_back(e[static_cast<size_t>(i)]);
      for (int i = 104; i <= 118; ++i) inner_lower.push_back(e[static_cast<size_t>(i)]);
      const double column = c["inner_lips"][0].get<double>();
      EXPECT_NEAR(YAt(inner_upper, column), c["inner_lips"][1].get<double>(), 0.2 * mouth);
      EXPECT_NEAR(YAt(inner_lower, column), c["inner_lips"][2].get<double>(), 0.2 * mouth);
    }
  }
}

// A lens or zoom step between two frames: the labelled frame held still,
// then the same frame scaled about its centre and shifted, held still. The
// tracked fit of the jumped face, re-fitted from its own points, settled on
// one eye and cheek (some 40 pixels off, scoring as the whole face does),
// and the detector's box of the whole face was passed over as the face
// already held because it covered that fit. By the next detection frame
// (every 8th here) the points must sit where image mode puts them on the
// same frame, under the same id, one face.
TEST_F(RealWebcamFaces, PointsComeBackAfterTheFrameJumps) {
  ASSERT_TRUE(labels_->is_object());
  const auto found = frames_->find({"cap12_edit.mp4", 300});
  ASSERT_NE(found, frames_->end()) << "cap12_edit.mp4 must be in the video cache";
  const cv::Mat& still = found->second;
  const std::string package = Model("face_video.model");
  struct Jump {
    double scale, dx, dy;
  };
  const Jump jumps[] = {{1.27, 60, 30}, {1.8, 40, 20}};
  for (const Jump& j : jumps) {
    SCOPED_TRACE("scale " + std::to_string(j.scale) + ", shift " + std::to_string(j.dx));
    const double cx = 0.5 * still.cols, cy = 0.5 * still.rows;
    const cv::Mat a = (cv::Mat_<double>(2, 3) << j.scale, 0, (1 - j.scale) * cx + j.dx, 0,
                       j.scale, (1 - j.scale) * cy + j.dy);
    cv::Mat jumped;
    cv::warpAffine(still, jumped, a, still.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    du_zadero_handle_t image = nullptr, video = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(package.c_str(), kImage, &image), 0);
    ASSERT_EQ(du_zadero_human_action_create(package.c_str(), kVideoCalling, &video), 0);
    std::unique_ptr<void, void (*)(du_zadero_handle_t)> own_image(image,
                                                                  du_zadero_human_action_destroy);
    std::unique_ptr<void, void (*)(du_zadero_handle_t)> own_video(video,
                                                                  du_zadero_human_action_destroy);
    auto detect = [](du_zadero_handle_t h, const cv::Mat& m, du_zadero_human_action_t* r) {
      return du_zadero_human_action_detect(h, m.data, GX_PIX_FMT_RGBA8888, m.cols, m.rows,
                                           static_cast<int>(m.step), 0, DU_ZADERO_FACE_DETECT, r);
    };
    du_zadero_human_action_t r{};
    ASSERT_EQ(detect(image, jumped, &r), 0);
    ASSERT_EQ(r.face_count, 1);
    const du_zadero_106_t reference = r.p_face[0].face106;
    for (int k = 0; k < 10; ++k) ASSERT_EQ(detect(video, still, &r), 0);
    ASSERT_EQ(r.face_count, 1);
    const int id = r.p_face[0].face106.ID;
    for (int k = 0; k < 12; ++k) ASSERT_EQ(detect(video, jumped, &r), 0);
    ASSERT_EQ(r.face_count, 1);
    EXPECT_EQ(r.p_face[0].face106.ID, id);
    double mean = 0;
    for (int i = 0; i < 106; ++i)
      mean += std::hypot(r.p_face[0].face106.points_array[i].x - reference.points_array[i].x,
                         r.p_face[0].face106.points_array[i].y - reference.points_array[i].y) /
              106;
    // The two modes agree within a pixel on the still frame.
    EXPECT_LE(mean, 3.0);
  }
}

// A still face cut by the frame's edge, held in video mode: the labelled
// frame of eyes looking aside, zoomed 1.3x about the face and put with the
// face's middle 3% of the width from the left edge (the left eye beyond it),
// upright and turned a quarter. The tracked crop, framed each frame from
// points the network placed beyond the edge, slid down and shrank until the
// eyes sat some 35 pixels low. After 20 frames the points must sit where
// image mode puts them on the same picture, and the eye in view by its label.
TEST_F(RealWebcamFaces, AStillFaceCutByTheFrameEdgeStaysOnTheFace) {
  ASSERT_TRUE(labels_->is_object());
  const auto found = frames_->find({"cap12_edit.mp4", 510});
  ASSERT_NE(found, frames_->end()) << "cap12_edit.mp4 must be in the video cache";
  const nlohmann::json* label = nullptr;
  for (const auto& c : (*labels_)["cases"])
    if (c["clip"] == "cap12_edit.mp4" && c["frame"] == 510) label = &c;
  ASSERT_NE(label, nullptr);
  const double scale = 1.3, cx = 200.8, cy = 178.6, x0 = 0.03 * found->second.cols;
  const cv::Mat a = (cv::Mat_<double>(2, 3) << scale, 0, x0 - scale * cx, 0, scale, cy - scale * cy);
  cv::Mat cut;
  cv::warpAffine(found->second, cut, a, found->second.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  const auto& pupil = (*label)["right"]["pupil"];
  const double px = x0 + scale * (pupil[0].get<double>() - cx);
  const double py = cy + scale * (pupil[1].get<double>() - cy);
  const std::string package = Model("face_video.model");
  for (int turned = 0; turned < 2; ++turned) {
    SCOPED_TRACE(turned ? "turned a quarter" : "upright");
    // Turned clockwise, the picture's (x, y) is the turned one's
    // (height - 1 - y, x); its points come back in the turned picture.
    cv::Mat in = cut;
    if (turned) cv::rotate(cut, in, cv::ROTATE_90_CLOCKWISE);
    const double ex = turned ? cut.rows - 1 - py : px, ey = turned ? px : py;
    du_zadero_handle_t image = nullptr, video = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(package.c_str(), kImage, &image), 0);
    ASSERT_EQ(du_zadero_human_action_create(package.c_str(), kVideoCalling, &video), 0);
    std::unique_ptr<void, void (*)(du_zadero_handle_t)> own_image(image, du_zadero_human_action_destroy);
    std::unique_ptr<void, void (*)(du_zadero_handle_t)> own_video(video, du_zadero_human_action_destroy);
    auto detect = [&](du_zadero_handle_t h, du_zadero_human_action_t* r) {
      return du_zadero_human_action_detect(h, in.data, GX_PIX_FMT_RGBA8888, in.cols, in.rows,
                                           static_cast<int>(in.step), turned ? 3 : 0,
                                           DU_ZADERO_FACE_DETECT, r);
    };
    du_zadero_human_action_t r{};
    ASSERT_EQ(detect(image, &r), 0);
    ASSERT_EQ(r.face_count, 1);
    const du_zadero_106_t reference = r.p_face[0].face106;
    int id = -1;
    for (int k = 0; k < 20; ++k) {
      ASSERT_EQ(detect(video, &r), 0);
      ASSERT_EQ(r.face_count, 1) << "frame " << k;
      if (k == 0) id = r.p_face[0].face106.ID;
      EXPECT_EQ(r.p_face[0].face106.ID, id) << "frame " << k;
    }
    const du_zadero_106_t& held = r.p_face[0].face106;
    double mean = 0;
    for (int i = 0; i < 106; ++i)
      mean += std::hypot(held.points_array[i].x - reference.points_array[i].x,
                         held.points_array[i].y - reference.points_array[i].y) /
              106;
    EXPECT_LE(mean, 3.0);
    // Image mode puts this pupil some 9 pixels from its label; the walked
    // crop left it 40 off.
    EXPECT_LE(std::hypot(held.points_array[105].x - ex, held.points_array[105].y - ey), 15.0)
        << "pupil at (" << held.points_array[105].x << ", " << held.points_array[105].y
        << "), labelled (" << ex << ", " << ey << ")";
  }
}

}  // namespace real_webcam
