// The iris centres and rings a caller gets from the converted packages on
// faces nobody tuned them on, against the hand labels of
// iris_heldout_labels.json: a large face turned with its eyes aside, a dark
// tilted face, glasses, a squint, small faces, webcam frames looking at the
// camera, aside and down, both eyes shut and one eye beyond the frame's
// edge. Each face goes in as BGRA, NV21 or I420, turned by a quarter turn
// with the rotate argument that stands it up, in image mode, in video mode
// and mirrored, and the points are judged back in the upright picture.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera_event_kit.h"
#include "du_zadero_human_action.h"
#include "face_reference.h"

// Named apart from the other files of the program, which build as one unit.
namespace real_iris_heldout {

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;
constexpr uint64_t kIris = DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EYEBALL_CENTER |
                           DU_ZADERO_DETECT_EYEBALL_CONTOUR;

std::string Model(const char* name) { return std::string(DZ_REAL_MODELS_DIR) + "/" + name; }

// The labelled picture, RGB, cut to even sides for the 4:2:0 formats.
cv::Mat Picture(const nlohmann::json& c) {
  cv::Mat rgb;
  if (c.contains("file")) {
    const model_convert::RgbImage im =
        model_convert::LoadPng(model_convert::DlibExamplePhoto(c["file"].get<std::string>()));
    rgb = cv::Mat(im.height, im.width, CV_8UC3, const_cast<unsigned char*>(im.rgb.data())).clone();
  } else {
    cv::VideoCapture video(camera_events::VideoDir() + "/" + c["clip"].get<std::string>());
    cv::Mat frame;
    for (int i = 0; i <= c["frame"].get<int>(); ++i)
      if (!video.read(frame)) return cv::Mat();
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
  }
  if (c.contains("columns"))
    rgb = rgb.colRange(c["columns"][0].get<int>(), c["columns"][1].get<int>() + 1).clone();
  return rgb(cv::Rect(0, 0, rgb.cols & ~1, rgb.rows & ~1)).clone();
}

struct Eye {
  bool seen;
  cv::Point2d pupil;
  double radius;
};

// Errors in eye distances (the labelled pupils' distance, or the face's own
// where an eye is not labelled). Where the networks stand on these faces:
// centres within 0.11 eye distances, rings 0.67 to 1.28 of the labelled
// radius (the smaller ones on slit eyes and behind glasses), on every
// format, turn and mode alike, and each eye in the mirrored picture where
// its label's mirror image is.
TEST(RealIrisHeldout, CentresAndRingsOnTheLabelledEyes) {
  const nlohmann::json labels = camera_events::ReadJson("iris_heldout_labels.json");
  ASSERT_TRUE(labels.is_object());
  struct Route {
    const char* name;
    const char* face_package;
    uint64_t bits;
  };
  const Route routes[] = {
      {"eyeball-contour package", "iris.model", kIris},
      {"advanced package", "face_advanced_video.model", kIris | DU_ZADERO_DETECT_EXTRA_FACE_POINTS}};
  const int formats[] = {GX_PIX_FMT_BGRA8888, GX_PIX_FMT_NV21, GX_PIX_FMT_YUV420P};
  for (const Route& route : routes) {
    const std::string packages[] = {Model("face_video.model"), Model(route.face_package)};
    const char* paths[] = {packages[0].c_str(), packages[1].c_str()};
    using Handle = std::unique_ptr<void, void (*)(du_zadero_handle_t)>;
    std::vector<Handle> handles;
    for (const uint32_t mode : {kImage, kVideoCalling}) {
      du_zadero_handle_t h = nullptr;
      ASSERT_EQ(du_zadero_human_action_create_with_sub_models(paths, 2, mode, &h), 0);
      handles.emplace_back(h, du_zadero_human_action_destroy);
    }
    int index = 0;
    for (const nlohmann::json& c : labels["cases"]) {
      const cv::Mat upright = Picture(c);
      ASSERT_FALSE(upright.empty()) << c["name"] << ": its picture must be installed";
      Eye eyes[2];
      for (int e = 0; e < 2; ++e) {
        const nlohmann::json& l = c[e == 0 ? "left" : "right"];
        eyes[e].seen = !l["pupil"].is_null();
        eyes[e].pupil = eyes[e].seen ? cv::Point2d(l["pupil"][0].get<double>(), l["pupil"][1].get<double>())
                                     : cv::Point2d(l.value("eye_column", -1.0), 0);
        eyes[e].radius = l.value("iris_radius", 0.0);
      }
      // Three runs: image mode and video mode, each turned and in its own
      // format, and the mirrored picture upright.
      for (int run = 0; run < 3; ++run) {
        const int turns = run == 2 ? 0 : (index + run) % 4;
        const int format = run == 2 ? GX_PIX_FMT_BGRA8888 : formats[(index + run) % 3];
        const bool video = run == 1, mirrored = run == 2;
        SCOPED_TRACE(std::string(route.name) + ", " + c["name"].get<std::string>() + ", run " +
                     std::to_string(run) + ", turns " + std::to_string(turns) + ", format " +
                     std::to_string(format));
        cv::Mat shown = upright.clone();
        Eye truth[2] = {eyes[0], eyes[1]};
        if (mirrored) {
          cv::flip(upright, shown, 1);
          // The picture's left eye is now the mirror image of its right.
          for (int e = 0; e < 2; ++e) {
            truth[e] = eyes[1 - e];
            if (truth[e].seen || truth[e].pupil.x >= 0)
              truth[e].pupil.x = upright.cols - 1 - truth[e].pupil.x;
          }
        }
        // The frame handed in shows the upright one turned counter-clockwise
        // `turns` times; its points turn back clockwise.
        cv::Mat turned = shown;
        for (int k = 0; k < turns; ++k) cv::rotate(turned, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        cv::Mat rgba;
        cv::cvtColor(turned, rgba, cv::COLOR_RGB2RGBA);
        const std::vector<unsigned char> bytes = camera_events::Encode(rgba, format);
        du_zadero_handle_t h = handles[video ? 1 : 0].get();
        if (video) {
          ASSERT_EQ(du_zadero_human_action_reset(h), 0);
        }
        // Video mode's detector takes its turns over a video's frames: the
        // face cut by the frame's edge is first found on the 7th.
        const int frames = video ? (c.contains("columns") ? 8 : 2) : 1;
        du_zadero_human_action_t r{};
        for (int k = 0; k < frames; ++k)
          ASSERT_EQ(du_zadero_human_action_detect(h, bytes.data(), format, turned.cols, turned.rows, 0,
                                                  turns, route.bits, &r),
                    0);
        auto back = [&](gx_pointf_t p) {
          cv::Point2d q(p.x, p.y);
          for (int k = 0, rows = turned.rows; k < turns; ++k) {
            q = {rows - 1 - q.y, q.x};
            rows = rows == turned.rows ? turned.cols : turned.rows;
          }
          return q;
        };
        // The labelled face: the one whose pupils (106-point layout 104 and
        // 105) lie nearest the labelled ones, or the seen one and the
        // labelled column of a shut eye.
        const du_zadero_face_t* face = nullptr;
        double nearest = 1e9;
        for (int f = 0; f < r.face_count; ++f) {
          double d = 0;
          for (int e = 0; e < 2; ++e) {
            const cv::Point2d p = back(r.p_face[f].face106.points_array[104 + e]);
            if (truth[e].seen) d += cv::norm(p - truth[e].pupil);
            else if (truth[e].pupil.x >= 0) d += std::abs(p.x - truth[e].pupil.x);
          }
          if (d < nearest) nearest = d, face = &r.p_face[f];
        }
        ASSERT_NE(face, nullptr);
        ASSERT_EQ(face->eyeball_center_points_count, 2);
        ASSERT_EQ(face->eyeball_contour_points_count, 38);
        for (int i = 0; i < 2; ++i) {
          const gx_pointf_t p = face->p_eyeball_center[i];
          EXPECT_TRUE(p.x >= 0 && p.x <= turned.cols - 1 && p.y >= 0 && p.y <= turned.rows - 1)
              << "centre " << i << " at " << p.x << ", " << p.y;
        }
        const double eye_distance =
            truth[0].seen && truth[1].seen
                ? cv::norm(truth[0].pupil - truth[1].pupil)
                : cv::norm(back(face->face106.points_array[104]) - back(face->face106.points_array[105]));
        for (int e = 0; e < 2; ++e) {
          const cv::Point2d centre = back(face->p_eyeball_center[e]);
          if (!truth[e].seen) {
            // A shut eye is still given where the aligner guesses it: on its
            // lids' column.
            if (truth[e].pupil.x >= 0) {
              EXPECT_NEAR(centre.x, truth[e].pupil.x, 0.15 * eye_distance) << "eye " << e;
            }
            continue;
          }
          EXPECT_LE(cv::norm(centre - truth[e].pupil), 0.15 * eye_distance) << "eye " << e;
          double radius = 0;
          for (int k = 0; k < 19; ++k)
            radius += cv::norm(back(face->p_eyeball_contour[19 * e + k]) - centre) / 19;
          EXPECT_GE(radius / truth[e].radius, 0.6) << "eye " << e;
          EXPECT_LE(radius / truth[e].radius, 1.45) << "eye " << e;
        }
      }
      ++index;
    }
  }
}

}  // namespace real_iris_heldout
