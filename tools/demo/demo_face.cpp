#include "demo_face.h"

#include <sys/stat.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>


#include "AlignerOcclusion.h"
#include "DetectionHunter.h"
#include "face_geometry/standard_face.h"
#include "model_package.h"

namespace {

struct Region {
  std::vector<int> keyPoints;  // tracked and standard key points of the region
  int firstRecordPoint, recordPoints;
  int firstEyeball, eyeballs;  // standard eyeball contour points it carries
  int eyeballCentre;           // -1: none
};

// Eyes (with their eyeballs), brows and lips; record points 106-239 are the
// 134 extra points, eyeball points 0-37 the two contours, 38-39 the centres.
const Region kRegions[] = {
    {{52, 53, 72, 54, 55, 56, 73, 57, 74, 104}, 106, 22, 0, 19, 38},
    {{58, 59, 75, 60, 61, 62, 76, 63, 77, 105}, 128, 22, 19, 19, 39},
    {{33, 34, 35, 36, 37, 64, 65, 66, 67}, 150, 13, 0, 0, -1},
    {{38, 39, 40, 41, 42, 68, 69, 70, 71}, 163, 13, 0, 0, -1},
    {{84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103},
     176, 64, 0, 0, -1},
};

bool BuildDemoFace(const vizov::landmarks_result& tracked, DemoFace& out) {
  std::vector<float> standard, points2, eyeball;
  std::vector<uint16_t> t1, t2, t3, eyeballTriangles;
  if (!dovoradad::getFaceKeypoints(standard, points2, t1, t2, t3, eyeball, eyeballTriangles) ||
      standard.size() < 480 || eyeball.size() < 80 || tracked.points.size() < 106)
    return false;
  for (const Region& region : kRegions) {
    const Eigen::Index n = static_cast<Eigen::Index>(region.keyPoints.size());
    Eigen::MatrixX3d from(n, 3);
    Eigen::MatrixX2d to(n, 2);
    for (Eigen::Index r = 0; r < n; ++r) {
      const int k = region.keyPoints[r];
      from.row(r) << standard[2 * k], standard[2 * k + 1], 1.0;
      to.row(r) << tracked.points[k].x, tracked.points[k].y;
    }
    const Eigen::Matrix<double, 3, 2> map = from.colPivHouseholderQr().solve(to);
    auto carry = [&](const float* p) {
      const Eigen::RowVector2d q = Eigen::RowVector3d(p[0], p[1], 1.0) * map;
      return gx_pointf_t{static_cast<float>(q[0]), static_cast<float>(q[1])};
    };
    for (int i = 0; i < region.recordPoints; ++i) {
      const int k = region.firstRecordPoint + i;
      out.extra[k - 106] = carry(&standard[2 * k]);
    }
    for (int i = 0; i < region.eyeballs; ++i)
      out.contour[region.firstEyeball + i] = carry(&eyeball[2 * (region.firstEyeball + i)]);
    if (region.eyeballCentre >= 0)
      out.centres[region.eyeballCentre - 38] = carry(&eyeball[2 * region.eyeballCentre]);
  }
  du_zadero_face_t& face = out.face;
  for (int i = 0; i < 106; ++i) {
    face.face106.points_array[i] = {tracked.points[i].x, tracked.points[i].y};
    face.face106.visibility_array[i] = 1.0f;
  }
  face.face106.score = tracked.score;
  face.face106.ID = 1;
  face.p_extra_face_points = out.extra.data();
  face.extra_face_points_count = static_cast<int>(out.extra.size());
  face.p_eyeball_contour = out.contour.data();
  face.eyeball_contour_points_count = static_cast<int>(out.contour.size());
  face.p_eyeball_center = out.centres.data();
  face.eyeball_center_points_count = static_cast<int>(out.centres.size());
  return true;
}

}  // namespace

bool FindDemoFace(Demo& demo, const std::string& models, const std::vector<unsigned char>& photo,
                  int W, int H, DemoFace& out) {
  const std::string error = ModelsProblem(models);
  if (!error.empty()) {
    std::fprintf(stderr, "%s", error.c_str());
    return false;
  }
  std::vector<unsigned char> bgr(static_cast<size_t>(W) * H * 3);
  for (size_t i = 0, j = 0; i < photo.size(); i += 4, j += 3) {
    bgr[j] = photo[i + 2];
    bgr[j + 1] = photo[i + 1];
    bgr[j + 2] = photo[i];
  }
  cv_image_t frame{};
  frame.data = bgr.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = W;
  frame.height = H;
  frame.stride = W * 3;

  // The face: the detector's best box, then its 106 points.
  cv_detector_hunter_t* detector = nullptr;
  if (!demo.Check(cv_common_detection_hunter_create_from_file(
                      (models + "/face_detect.model").c_str(), &detector),
                  "cv_common_detection_hunter_create_from_file"))
    return false;
  cv_detection_result_t* found = nullptr;
  int count = 0;
  const int detected = cv_common_detection_detect(detector, &frame, &found, &count);
  std::vector<cv_rect_t> boxes;
  if (detected == 0 && count > 0)
    boxes.push_back(std::max_element(found, found + count, [](const auto& a, const auto& b) {
                      return a.score < b.score;
                    })->rect);
  cv_common_detection_release_result(found);
  cv_common_detection_hunter_destroy(detector);
  if (!demo.Check(detected, "cv_common_detection_detect") || boxes.empty()) {
    std::fprintf(stderr, "no face found on the photograph\n");
    return false;
  }
  ModelPackage package;
  ModelPackage* alignPackage = nullptr;
  if (!demo.Check(package.LoadFromFile((models + "/face_video.model").c_str()),
                  "ModelPackage::LoadFromFile") ||
      !demo.Check(package.GetSubPackage("face_align.model", &alignPackage),
                  "ModelPackage::GetSubPackage"))
    return false;
  vizov::AlignerOcclusion aligner(alignPackage, 0);
  vizov::landmarks_result tracked;
  vizov::landmarks_result* results[] = {&tracked};
  aligner.AlignBatch(&frame, boxes, results, 0);
  if (tracked.points.size() != 106 || !BuildDemoFace(tracked, out)) {
    std::fprintf(stderr, "the face on the photograph could not be aligned\n");
    return false;
  }
  out.box = boxes[0];
  std::printf("face at (%d, %d)-(%d, %d), alignment score %.3f\n", boxes[0].left, boxes[0].top,
              boxes[0].right, boxes[0].bottom, tracked.score);
  return true;
}

bool StartFaceDemo(int argc, char** argv, Demo& demo, std::vector<unsigned char>& rgba, int& width,
                   int& height, DemoFace& face) {
  std::string models;
  return StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, rgba, width, height, models) &&
         FindDemoFace(demo, models, rgba, width, height, face);
}
