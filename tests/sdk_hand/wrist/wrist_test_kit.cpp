/*
 * Supplies both ends of a tracking test: a package whose network is scripted, and the outputs that
 * network will report. ScriptModel and WristPackage meet through the entry name "model" and the
 * single ScriptBook, which each ScriptModel call empties. A test makes true image points with
 * MakeWrist, moves them into a crop's patch with Map, packs them with Outputs into the script's
 * runs, and compares what comes back with the truth. DetectionRect and Frame provide the
 * detector's input and the pixels.
 */
#include "wrist_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cv_common_model.h"

namespace wrist_test {

json PoseParam() {
  // Corners of a 1.2 x 0.8 rectangle in the plane z = 0, centred on the origin. Used for both
  // groups, it must keep four points of three numbers to agree with "num_objp" and "num_groups",
  // or the pose reader refuses the configuration.
  const json group = {{-0.6, -0.4, 0}, {0.6, -0.4, 0}, {0.6, 0.4, 0}, {-0.6, 0.4, 0}};
  return json{{"pose_param.ellipse_ratio", 0.7},
              {"pose_param.m_size", 3},
              {"pose_param.beta_m_size", 2},
              {"pose_param.xy_center_z", 1.0},
              {"pose_param.xy_a1", 1.0},
              {"pose_param.z_a1", 1.0},
              {"pose_param.rho_a1", 1.0},
              {"pose_param.gamma_a1", 1.0},
              {"pose_param.dxy_thres", 0.01},
              {"pose_param.gamma_scale_factor", 1.0},
              {"pose_delay_ellipse_ratio", 0.7},
              {"solve_pose_algo", 1},
              {"num_pts", kPoints},
              {"num_objp", 4},
              {"num_groups", 2},
              {"objp_cls_indice", {0, 1}},
              {"objp_groups", {group, group}}};
}

WristPackage::WristPackage(const std::string& param, const std::string& pose_param,
                           bool network) {
  std::vector<std::pair<std::string, std::string>> customs;
  if (!param.empty()) customs.emplace_back("param", param);
  if (!pose_param.empty()) customs.emplace_back("pose_param", pose_param);
  std::vector<std::string> networks;
  if (network) networks.push_back("model");
  // The buffer is a member declared before package_, so it is destroyed after it and the pointers
  // passed to LoadFromMemory stay valid for the package's whole life.
  bytes_ = dz_test::WriteDetectorPackage("M_Wrist_test", customs, networks);
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes_.data());
  // Non-fatal, as a constructor cannot use gtest's ASSERT macros: on failure the test is marked
  // failed but construction goes on.
  EXPECT_EQ(package_.LoadFromMemory(begin, begin + bytes_.size()), 0);
  EXPECT_EQ(cv_common_model_set_net_options(&package_, nullptr, dz_test::kScriptedBackend, nullptr),
            0);
}

dz_test::NetworkScript& ScriptModel(int points, int channels, int side, bool occlusion) {
  // A function-local static runs the registration once per process, however many tests call
  // ScriptModel.
  static const bool registered = [] {
    dz_test::RegisterScriptedNetwork();
    return true;
  }();
  (void)registered;
  dz_test::ScriptBook::Instance().Clear();
  dz_test::NetworkScript& s = dz_test::ScriptBook::Instance()["model"];
  s.input_shape = {1, channels, side, side};
  // Order matters: points are output 0, classification output 1, occlusion output 2, and Outputs()
  // must pack them the same way.
  std::vector<dz_test::ScriptedBlob> first = {dz_test::MakeBlob("points", {1, 2 * points, 1, 1}),
                                              dz_test::MakeBlob("cls", {1, 2, 1, 1})};
  if (occlusion) first.push_back(dz_test::MakeBlob("occlusion", {1, points, 2, 1}));
  s.runs = {first};
  return s;
}

std::vector<dz_test::ScriptedBlob> Outputs(const std::vector<Wrist>& patch_points,
                                           const std::vector<float>& cls,
                                           const std::vector<std::vector<Vec2>>* occlusion) {
  const int n = static_cast<int>(patch_points.size());
  // The first wrist sets the point count for the whole batch, so the others need at least as many
  // points; an empty batch falls back to kPoints.
  const int p = n > 0 ? static_cast<int>(patch_points[0].size()) : kPoints;
  dz_test::ScriptedBlob points = dz_test::MakeBlob("points", {n, 2 * p, 1, 1});
  // Two values per wrist, of which only the first is set from cls below; the second stays at -1.
  dz_test::ScriptedBlob scores = dz_test::MakeBlob("cls", {n, 2, 1, 1}, -1.0f);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < p; ++j) {
      // Wrists lie one after another, x and y interleaved. With p = 8, point 2 of wrist 1 has x at
      // 1 * 16 + 4 = 20 and y at 21.
      points.values[static_cast<size_t>(i * 2 * p + 2 * j)] = patch_points[i][j].x;
      points.values[static_cast<size_t>(i * 2 * p + 2 * j + 1)] = patch_points[i][j].y;
    }
    scores.values[static_cast<size_t>(2 * i)] = cls[static_cast<size_t>(i)];
  }
  std::vector<dz_test::ScriptedBlob> out = {points, scores};
  if (occlusion != nullptr) {
    dz_test::ScriptedBlob pairs = dz_test::MakeBlob("occlusion", {n, p, 2, 1});
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < p; ++j) {
        pairs.values[static_cast<size_t>(2 * p * i + 2 * j)] = (*occlusion)[i][j].x;
        pairs.values[static_cast<size_t>(2 * p * i + 2 * j + 1)] = (*occlusion)[i][j].y;
      }
    out.push_back(pairs);
  }
  return out;
}

Wrist Map(const float m[9], const Wrist& points) {
  Wrist out;
  for (const Vec2& p : points) {
    // The perspective divisor; it is 1 for an affine matrix whose last row is (0, 0, 1). A point
    // where it is 0 comes out non-finite.
    const float d = m[6] * p.x + m[7] * p.y + m[8];
    out.push_back({(m[0] * p.x + m[1] * p.y + m[2]) / d, (m[3] * p.x + m[4] * p.y + m[5]) / d});
  }
  return out;
}

Wrist MakeWrist(float cx, float cy, float width, float angle) {
  // Across the wrist: (cos, sin) turned; along the forearm: (-sin, cos).
  const float c = std::cos(angle), s = std::sin(angle);
  const float h = width * 0.5f, len = width * 0.8f;
  // u runs across the wrist and v along the forearm, from the middle of P0-P1, which is where (cx,
  // cy) lies. MakeWrist(200, 150, 60) has h = 30 and len = 48: P0 (170, 150), P1 (230, 150), P2
  // (170, 198), P3 (230, 198).
  auto at = [&](float u, float v) { return Vec2{cx + u * c - v * s, cy + u * s + v * c}; };
  return {at(-h, 0), at(h, 0), at(-h, len), at(h, len),
          at(-0.2f * h, 0.2f * len), at(0.2f * h, 0.2f * len), at(0.2f * h, 0.6f * len),
          at(-0.2f * h, 0.6f * len)};
}

// The corners are not sorted, so the rectangle keeps the direction from P0 to P1: a wrist at (420,
// 260), 50 wide and turned by -0.5, gives top 271 and bottom 248. Coordinates are truncated toward
// zero.
cv_rect_t DetectionRect(const Wrist& w) {
  return {static_cast<int>(w[0].x), static_cast<int>(w[0].y), static_cast<int>(w[1].x),
          static_cast<int>(w[1].y)};
}

Frame::Frame(int width, int height, int format) {
  // Any format not named here is taken as three bytes per pixel.
  const int bpp = format == CV_PIX_FMT_GRAY8 ? 1 : (format == CV_PIX_FMT_BGRA8888 ||
                                                    format == CV_PIX_FMT_RGBA8888) ? 4 : 3;
  bytes_.resize(static_cast<size_t>(width) * height * bpp);
  // Channels get different slopes so that they can be told apart: pixel (1, 1) holds 7, 6, 5.
  // Values wrap at 256, and a fourth channel varies with x only.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bpp; ++c)
        bytes_[(static_cast<size_t>(y) * width + x) * bpp + c] =
            static_cast<uint8_t>((x * (c + 1) + y * (3 - c) * 2) & 0xFF);
  // image_ borrows the buffer, so the Frame must outlive every use of get().
  image_.data = bytes_.data();
  image_.pixel_format = format;
  image_.width = width;
  image_.height = height;
  image_.stride = width * bpp;
}

Wrist PointsOf(const std::vector<vizov::landmark_point>& points) {
  Wrist out;
  for (const vizov::landmark_point& p : points) out.push_back({p.x, p.y});
  return out;
}

}  // namespace wrist_test
