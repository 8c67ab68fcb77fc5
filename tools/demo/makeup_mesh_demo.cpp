// du_zadero_makeup_mesh_demo: the makeup renderer's dense face mesh over the
// bundled photograph. The open face networks converted at build time find
// the face and track its 106 points; the eyelid, brow, lip and eyeball points
// the dense mesh needs as well are demo data here: the standard face's points
// of each region carried onto the tracked face by the affine map that best
// takes the region's standard key points to the tracked ones. The mesh is
// built as the renderer builds it for a draw (on an application-owned GL
// context) and its triangles are drawn over the photograph.
#include <sys/stat.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "AlignerOcclusion.h"
#include "DetectionHunter.h"
#include "app_context.h"
#include "cv_common_detection.h"
#include "demo.h"
#include "face_geometry/standard_face.h"
#include "makeup/face_morph_renderer.h"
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

// The demo face: tracked points plus the carried extra and eyeball points.
struct DemoFace {
  du_zadero_face_t face{};
  std::vector<gx_pointf_t> extra = std::vector<gx_pointf_t>(134);
  std::vector<gx_pointf_t> contour = std::vector<gx_pointf_t>(38);
  std::vector<gx_pointf_t> centres = std::vector<gx_pointf_t>(2);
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
  face.p_extra_face_points = out.extra.data();
  face.extra_face_points_count = static_cast<int>(out.extra.size());
  face.p_eyeball_contour = out.contour.data();
  face.eyeball_contour_points_count = static_cast<int>(out.contour.size());
  face.p_eyeball_center = out.centres.data();
  face.eyeball_center_points_count = static_cast<int>(out.centres.size());
  return true;
}

// An RGBA picture showing the region (x0, y0, width / scale, height / scale)
// of the photograph `scale` times enlarged, to draw on in photograph pixels.
struct Canvas {
  int width, height;
  double x0, y0, scale;
  std::vector<unsigned char> rgba;

  Canvas(const std::vector<unsigned char>& photo, int pw, int ph, double x0_, double y0_,
         double scale_, int w, int h)
      : width(w), height(h), x0(x0_), y0(y0_), scale(scale_),
        rgba(static_cast<size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = std::clamp(static_cast<int>(x0 + (x + 0.5) / scale), 0, pw - 1);
        const int sy = std::clamp(static_cast<int>(y0 + (y + 0.5) / scale), 0, ph - 1);
        std::copy_n(&photo[(static_cast<size_t>(sy) * pw + sx) * 4], 4,
                    &rgba[(static_cast<size_t>(y) * w + x) * 4]);
      }
  }

  void Blend(int x, int y, const unsigned char colour[3], double alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<unsigned char>(std::lround(p[c] + alpha * (colour[c] - p[c])));
  }

  // A one-pixel line between two photograph points.
  void Line(gx_pointf_t a, gx_pointf_t b, const unsigned char colour[3]) {
    const double ax = (a.x - x0) * scale, ay = (a.y - y0) * scale;
    const double bx = (b.x - x0) * scale, by = (b.y - y0) * scale;
    const int steps = static_cast<int>(std::ceil(2.0 * std::max(std::fabs(bx - ax), std::fabs(by - ay)))) + 1;
    if (steps > 8 * (width + height)) return;  // off the picture: nothing to draw
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      Blend(static_cast<int>(std::floor(ax + t * (bx - ax))),
            static_cast<int>(std::floor(ay + t * (by - ay))), colour, 0.75);
    }
  }

  void Dot(gx_pointf_t p, const unsigned char colour[3]) {
    const int cx = static_cast<int>(std::floor((p.x - x0) * scale));
    const int cy = static_cast<int>(std::floor((p.y - y0) * scale));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) Blend(cx + dx, cy + dy, colour, 1.0);
  }
};

// Triangle edges of a position list (x, y, z per vertex, in frame NDC).
void DrawTriangles(Canvas& canvas, const std::vector<float>& xyz,
                   const std::vector<uint16_t>& triangles, int W, int H,
                   const unsigned char colour[3]) {
  const size_t vertices = xyz.size() / 3;
  auto pixel = [&](uint16_t i) {
    return gx_pointf_t{(xyz[3 * i] + 1.0f) * 0.5f * static_cast<float>(W),
                       (xyz[3 * i + 1] + 1.0f) * 0.5f * static_cast<float>(H)};
  };
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const uint16_t v[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
    if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
    for (int e = 0; e < 3; ++e) canvas.Line(pixel(v[e]), pixel(v[(e + 1) % 3]), colour);
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string input = argc > 2 ? argv[2] : std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png";
  const std::string models = argc > 3 ? argv[3] : DZ_DEMO_MODELS_DIR;
  ::mkdir(demo.out_dir.c_str(), 0755);

  const std::string error = ReadAll(models + "/ERROR.txt");
  if (!error.empty()) {
    std::fprintf(stderr, "%s", error.c_str());
    return 1;
  }
  int W = 0, H = 0, channels = 0;
  unsigned char* decoded = stbi_load(input.c_str(), &W, &H, &channels, 4);
  if (decoded == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", input.c_str(), stbi_failure_reason());
    return 1;
  }
  const std::vector<unsigned char> photo(decoded, decoded + static_cast<size_t>(W) * H * 4);
  stbi_image_free(decoded);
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
    return 1;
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
    std::fprintf(stderr, "no face found on %s\n", input.c_str());
    return 1;
  }
  ModelPackage package;
  ModelPackage* alignPackage = nullptr;
  if (!demo.Check(package.LoadFromFile((models + "/face_video.model").c_str()),
                  "ModelPackage::LoadFromFile") ||
      !demo.Check(package.GetSubPackage("face_align.model", &alignPackage),
                  "ModelPackage::GetSubPackage"))
    return 1;
  vizov::AlignerOcclusion aligner(alignPackage, 0);
  vizov::landmarks_result tracked;
  vizov::landmarks_result* results[] = {&tracked};
  aligner.AlignBatch(&frame, boxes, results, 0);
  DemoFace face;
  if (tracked.points.size() != 106 || !BuildDemoFace(tracked, face)) {
    std::fprintf(stderr, "the face on %s could not be aligned\n", input.c_str());
    return 1;
  }
  std::printf("face at (%d, %d)-(%d, %d), alignment score %.3f\n", boxes[0].left, boxes[0].top,
              boxes[0].right, boxes[0].bottom, tracked.score);

  // The dense mesh, as the renderer builds it for one face.
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }
  dovoradad::FaceMorphRenderer renderer;
  const dovoradad::DensePoints live =
      renderer.buildFaceMesh(nullptr, face.face, W, H, 0, 1, nullptr);
  if (!renderer.passReady() || live.size() != 2 * 462) {
    std::fprintf(stderr, "the dense mesh was not built (%zu points)\n", live.size() / 2);
    return 1;
  }
  std::printf("dense mesh: %zu points, %zu triangles, %zu eyeball triangles\n", live.size() / 2,
              renderer.passDenseIndicesA.size() / 3, renderer.passEyeballIndices.size() / 3);

  const unsigned char mesh[3] = {40, 255, 90}, eyes[3] = {60, 200, 255}, keys[3] = {255, 40, 40};
  auto draw = [&](Canvas& canvas) {
    DrawTriangles(canvas, renderer.passPositions, renderer.passDenseIndicesA, W, H, mesh);
    DrawTriangles(canvas, renderer.passEyeballPositions, renderer.passEyeballIndices, W, H, eyes);
    for (int i = 0; i < 106; ++i) canvas.Dot(face.face.face106.points_array[i], keys);
  };
  Canvas whole(photo, W, H, 0.0, 0.0, 1.0, W, H);
  draw(whole);
  demo.Write("makeup_mesh.png", whole.rgba.data(), W, H, 4, W * 4,
             "dense makeup mesh over the photograph");
  // The face enlarged four times: a square twice the box's size around it.
  const cv_rect_t& b = boxes[0];
  const double side = 2.0 * std::max(b.right - b.left, b.bottom - b.top);
  const double cx = 0.5 * (b.left + b.right), cy = 0.5 * (b.top + b.bottom);
  const int zoomed = static_cast<int>(side * 4.0);
  Canvas face4(photo, W, H, cx - side / 2, cy - side / 2, 4.0, zoomed, zoomed);
  draw(face4);
  demo.Write("makeup_mesh_face.png", face4.rgba.data(), zoomed, zoomed, 4, zoomed * 4,
             "the face enlarged four times");
  return demo.failures == 0 ? 0 : 1;
}
