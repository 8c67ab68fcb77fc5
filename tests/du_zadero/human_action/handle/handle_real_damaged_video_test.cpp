// The face package in video mode on opencv-doc's Megamind_bugy.avi, a
// re-encode of Megamind.avi with decode damage on every fifth frame, through
// the exported calls: on the undamaged frames the tracked points stay where
// image mode's fit of the same frame puts them.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera_event_kit.h"
#include "du_zadero_human_action.h"
#include "real_package_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace damaged_video_test {

constexpr uint32_t kCalling = 1u << 16;
constexpr uint32_t kImageMode = 1u << 18;
// Eye centres and mouth corners of the 106-point layout.
constexpr int kJudged[4] = {104, 105, 84, 90};

using real_packages::Handle;

Handle Create(uint32_t config) { return real_packages::Open("face_video.model", config); }

std::vector<du_zadero_106_t> Faces(du_zadero_handle_t h, const cv::Mat& rgba, int format) {
  const std::vector<unsigned char> bytes = camera_events::Encode(rgba, format);
  const int stride = format == GX_PIX_FMT_BGRA8888 ? rgba.cols * 4 : rgba.cols;
  du_zadero_human_action_t r{};
  std::vector<du_zadero_106_t> faces;
  if (du_zadero_human_action_detect(h, bytes.data(), format, rgba.cols, rgba.rows, stride, 0,
                                    DU_ZADERO_FACE_DETECT, &r) != 0)
    return faces;
  for (int i = 0; i < r.face_count; ++i) faces.push_back(r.p_face[i].face106);
  return faces;
}

cv::Point2d At(const du_zadero_106_t& f, int i) {
  return {f.points_array[i].x, f.points_array[i].y};
}

// The worst judged point of the face nearest `reference` (by its eyes'
// middle), over the reference's eye distance; infinite without a face.
double WorstOff(const std::vector<du_zadero_106_t>& faces, const du_zadero_106_t& reference,
                int* id) {
  const cv::Point2d middle = (At(reference, 104) + At(reference, 105)) / 2;
  const du_zadero_106_t* nearest = nullptr;
  for (const du_zadero_106_t& f : faces)
    if (nearest == nullptr || cv::norm((At(f, 104) + At(f, 105)) / 2 - middle) <
                                  cv::norm((At(*nearest, 104) + At(*nearest, 105)) / 2 - middle))
      nearest = &f;
  if (nearest == nullptr) return INFINITY;
  *id = nearest->ID;
  const double eyes = cv::norm(At(reference, 105) - At(reference, 104));
  double worst = 0;
  for (const int i : kJudged) worst = std::max(worst, cv::norm(At(*nearest, i) - At(reference, i)) / eyes);
  return worst;
}

// Frame 78, undamaged, is a detection frame of a handle started on frame 60.
// The detector frames the woman, looking down, from her brows: its box
// overlaps her tracked box by 0.43, as a box framing a held target anew
// does, but its fit frames her as held (0.63 to 0.66). Taken in place of the
// held fit, that one pass from the detector's box put the eyes on the brows,
// 0.6 eye distances from image mode's fit of the frame, and a face effect
// jumped onto her brows for a frame. Her id stays throughout.
TEST(RealDamagedVideo, ADetectionFitFramingTheHeldFaceAsHeldLeavesTheHeldFit) {
  cv::VideoCapture video("/usr/share/doc/opencv-doc/examples/data/Megamind_bugy.avi");
  std::vector<cv::Mat> frames;
  cv::Mat bgr;
  for (int k = 0; k <= 78 && video.read(bgr); ++k) {
    if (k < 60) continue;
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    frames.push_back(rgba);
  }
  ASSERT_EQ(frames.size(), 19u) << "Megamind_bugy.avi of opencv-doc (scripts/setup-deps.sh)";
  for (const int format : {GX_PIX_FMT_BGRA8888, GX_PIX_FMT_NV21, GX_PIX_FMT_YUV420P}) {
    SCOPED_TRACE("format " + std::to_string(format));
    Handle tracked = Create(kCalling), still = Create(kCalling | kImageMode);
    ASSERT_TRUE(tracked && still);
    int first_id = -1;
    for (size_t k = 0; k < frames.size(); ++k) {
      const int number = 60 + static_cast<int>(k);
      SCOPED_TRACE("frame " + std::to_string(number));
      const std::vector<du_zadero_106_t> faces = Faces(tracked.get(), frames[k], format);
      if (number < 76) continue;  // the mirrored frame 75 is not judged
      const std::vector<du_zadero_106_t> fitted = Faces(still.get(), frames[k], format);
      ASSERT_FALSE(fitted.empty());
      const du_zadero_106_t* woman = &fitted[0];  // the largest face
      for (const du_zadero_106_t& f : fitted)
        if (f.eye_dist > woman->eye_dist) woman = &f;
      int id = -1;
      EXPECT_LE(WorstOff(faces, *woman, &id), 0.2);
      if (first_id < 0) first_id = id;
      EXPECT_EQ(id, first_id);
    }
  }
}

}  // namespace damaged_video_test
