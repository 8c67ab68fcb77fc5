// The 282-point aligner network against its two open networks run apart:
// the mesh network's points through the tables, and the iris network on eye
// crops cut here from the mesh's eye corners, its ring mapped back into the
// patch, and each eye's score from the iris network's lids and iris. Two
// different faces in one batch, so that a crop or a point of one face
// landing on the other shows.
#include "advanced_packages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "face_reference.h"
#include "tfjs_kit.h"

namespace {

using namespace model_convert;

std::vector<MeshPoint> MeshOf(const std::vector<float>& all, int face) {
  std::vector<MeshPoint> m;
  for (int i = 0; i < kMeshPoints; ++i) {
    const float* p = &all[static_cast<size_t>(face) * 3 * kMeshPoints + 3 * i];
    m.push_back({p[0], p[1], p[2]});
  }
  return m;
}

// Bilinear read of plane c of a (3, 192, 192) patch at (x, y), the edge
// repeated outside.
double PatchAt(const float* patch, int c, double x, double y) {
  auto at = [&](int xx, int yy) {
    xx = std::clamp(xx, 0, kAlignSide - 1);
    yy = std::clamp(yy, 0, kAlignSide - 1);
    return static_cast<double>(patch[(static_cast<size_t>(c) * kAlignSide + yy) * kAlignSide + xx]);
  };
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

TEST(AdvancedAligner, MatchesTheMeshAndIrisNetworksRunApart) {
  const OpenModels models = LoadOpenModels(DZ_MODEL_CACHE_DIR);
  const IrisModel iris = LoadIrisModel(DZ_MODEL_CACHE_DIR);
  const std::string data = MODEL_CONVERT_DATA_DIR;
  const MeshTable table = ParseMeshTable(tfjs_kit::ReadFileOrEmpty(data + "/mesh_to_106.txt"));
  const MeshTable extra =
      ParseMeshTable(tfjs_kit::ReadFileOrEmpty(data + "/mesh_to_extra.txt"), kExtraMeshPoints);

  // The photograph's face as the aligner crops it, and a second face from a
  // box moved and grown, so that the eyes sit elsewhere in its patch.
  const RgbImage photo = LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
  std::array<double, 4> map{};
  std::vector<float> patches = AlignerPatch(photo, {180, 83, 268, 178}, &map);
  const std::vector<float> second = AlignerPatch(photo, {160, 75, 275, 190}, &map);
  patches.insert(patches.end(), second.begin(), second.end());

  const auto got = RunOnEngine(ConvertAdvancedAligner(models, iris, table, extra), patches, 2, 3,
                               kAlignSide, kAlignSide, {"points282", "faceflag", "eye_scores"});
  const auto mesh =
      RunOnEngine(ConvertMesh(models), patches, 2, 3, kAlignSide, kAlignSide, {"mesh", "faceflag"});
  const ConvertedNet iris_net = ConvertIrisRaw(iris);
  ASSERT_EQ(got.at("points282").size(), 2u * 2 * kAdvancedPoints);
  ASSERT_EQ(got.at("eye_scores").size(), 2u * 4);

  for (int face = 0; face < 2; ++face) {
    SCOPED_TRACE(face);
    const float* p = &got.at("points282")[static_cast<size_t>(face) * 2 * kAdvancedPoints];
    EXPECT_NEAR(got.at("faceflag")[face], mesh.at("faceflag")[face], 1e-4);
    const std::vector<MeshPoint> m = MeshOf(mesh.at("mesh"), face);
    // The mesh's points: 0-105, then 106-217 and 256-281.
    const std::vector<MeshPoint> front = ApplyMeshTable(table, m), more = ApplyMeshTable(extra, m);
    for (int k = 0; k < kAdvancedPoints; ++k) {
      if (k >= 218 && k < 256) continue;
      const MeshPoint& want =
          k < kFacePoints ? front[k] : more[k < 218 ? k - kFacePoints : k - 256 + 112];
      EXPECT_NEAR(p[2 * k], want[0], 2e-3) << k;
      EXPECT_NEAR(p[2 * k + 1], want[1], 2e-3) << k;
    }
    // Each eye: the crop box centred between the eye's corners (the
    // 106-point layout's 52/55 and 58/61, the mesh's 33/133 and 362/263),
    // 2.3 corner distances wide, truncated to whole pixels; cut here at the
    // bins' centres, the second eye mirrored, and the iris network's centre
    // and edges drawn out into the ring, mapped back.
    const int corners[2][2] = {{52, 55}, {58, 61}};
    for (int eye = 0; eye < 2; ++eye) {
      SCOPED_TRACE(eye);
      const float* a = p + 2 * corners[eye][0];
      const float* b = p + 2 * corners[eye][1];
      const float cx = (a[0] + b[0]) / 2, cy = (a[1] + b[1]) / 2;
      const float side = kEyeCropScale / 1.2f * 1.2f * (b[0] - a[0]);
      const double x1 = std::trunc(cx - side / 2), y1 = std::trunc(cy - side / 2);
      const double x2 = std::trunc(cx - side / 2 + side), y2 = std::trunc(cy - side / 2 + side);
      const double bw = (x2 + 1 - x1) / kIrisSide, bh = (y2 + 1 - y1) / kIrisSide;
      std::vector<float> crop(3 * kIrisSide * kIrisSide);
      for (int c = 0; c < 3; ++c)
        for (int v = 0; v < kIrisSide; ++v)
          for (int u = 0; u < kIrisSide; ++u) {
            const int from = eye == 0 ? u : kIrisSide - 1 - u;
            crop[(static_cast<size_t>(c) * kIrisSide + v) * kIrisSide + u] = static_cast<float>(
                PatchAt(&patches[static_cast<size_t>(face) * 3 * kAlignSide * kAlignSide], c,
                        x1 + (from + 0.5) * bw, y1 + (v + 0.5) * bh));
          }
      const auto raw = RunOnEngine(iris_net, crop, 1, 3, kIrisSide, kIrisSide, {"iris", "contours"});
      const std::vector<float>& pts = raw.at("iris");
      // The share of the iris's width the lids leave open over its middle
      // (lower lid points 3-5, upper 11-13), cut to [0, 1]; the aligner
      // reads it at positions 1 and 3.
      const std::vector<float>& lids = raw.at("contours");
      double gap = 0;
      for (int k : {3, 4, 5}) gap += lids[static_cast<size_t>(3 * k + 1)] / 3;
      for (int k : {11, 12, 13}) gap -= lids[static_cast<size_t>(3 * k + 1)] / 3;
      const double share = std::clamp(gap / (pts[3] - pts[9]), 0.0, 1.0);
      // The eye's opening (24 x 8 about the crop's middle, all planes): its
      // deviation over its mean, over the full contrast. The visibility is
      // the smaller of the two.
      double sum = 0, squares = 0;
      for (int c = 0; c < 3; ++c)
        for (int v = 0; v < kIrisSide; ++v)
          for (int u = 0; u < kIrisSide; ++u) {
            const double dx = std::fabs(u + 0.5 - kIrisSide / 2), dy = std::fabs(v + 0.5 - kIrisSide / 2);
            const double value = crop[(static_cast<size_t>(c) * kIrisSide + v) * kIrisSide + u];
            if (dx < 12 && dy < 4) sum += value / 576, squares += value * value / 576;
          }
      const double deviation = std::sqrt(std::max(squares - sum * sum, 0.0));
      const double contrast = std::clamp(deviation / (kEyeContrastFull * sum + 1e-3), 0.0, 1.0);
      std::printf("face %d, eye %d: open share %.3f, contrast %.3f\n", face, eye, share, contrast);
      EXPECT_NEAR(got.at("eye_scores")[static_cast<size_t>(4 * face + 2 * eye + 1)],
                  std::min(share, contrast), 1e-3);
      for (int k = 0; k < kIrisRingPoints; ++k) {
        const double t = 2 * M_PI * k / kIrisRingPoints;
        double q[2];
        for (int d = 0; d < 2; ++d)
          q[d] = pts[d] + std::cos(t) * (pts[3 + d] - pts[9 + d]) / 2 +
                 std::sin(t) * (pts[12 + d] - pts[6 + d]) / 2;
        const double want_x = eye == 0 ? x1 + q[0] * bw : x2 + 1 - q[0] * bw,
                     want_y = y1 + q[1] * bh;
        const int at = 218 + kIrisRingPoints * eye + k;
        EXPECT_NEAR(p[2 * at], want_x, 0.02) << k;
        EXPECT_NEAR(p[2 * at + 1], want_y, 0.02) << k;
      }
    }
  }
}

}  // namespace
