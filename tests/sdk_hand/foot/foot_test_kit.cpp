/*
 * Builds the scripted side of the foot tests: a model package held in memory, synthetic feet in
 * image coordinates, and queued network outputs. A foot is projected through a crop matrix into
 * patch pixels, packed into output blobs and appended to the script's runs. Scripts live in one
 * shared book, so a test sets up its script first and appends runs in the order the network will
 * be called.
 */
#include "foot_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cv_common_model.h"
#include "foot/FastCropFace.h"

namespace foot_test {

// The param text goes in unparsed, so malformed JSON can be packaged too. The serialized bytes are
// a member declared before the package, so they outlive it.
FootPackage::FootPackage(const std::string& param, const std::vector<std::string>& networks) {
  std::vector<std::pair<std::string, std::string>> customs;
  if (!param.empty()) customs.emplace_back("param", param);
  bytes_ = dz_test::WriteDetectorPackage("M_Foot_test", customs, networks);
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes_.data());
  EXPECT_EQ(package_.LoadFromMemory(begin, begin + bytes_.size()), 0);
  EXPECT_EQ(cv_common_model_set_net_options(&package_, nullptr, dz_test::kScriptedBackend, nullptr),
            0);
}

dz_test::NetworkScript& ScriptFootNetwork(const std::string& entry, int points, int channels,
                                          int side, int height) {
  static const bool registered = [] {
    dz_test::RegisterScriptedNetwork();
    return true;
  }();
  (void)registered;
  // Clearing affects the whole book, so scripts made earlier for other entries go as well.
  dz_test::ScriptBook::Instance().Clear();
  dz_test::NetworkScript& s = dz_test::ScriptBook::Instance()[entry];
  s.input_shape = {1, channels, height, side};
  s.runs = {{dz_test::MakeBlob("points", {1, 2 * points, 1, 1}),
             dz_test::MakeBlob("score", {1, 2, 1, 1}),
             dz_test::MakeBlob("occlusion", {1, points, 2, 1})}};
  return s;
}

Foot MakeFoot(float cx, float cy, float len) {
  Foot f(kPoints);
  f[0] = {cx, cy - len / 2, 0};
  f[4] = {cx, cy + len / 2, 0};
  int k = 0;
  for (int i = 0; i < kPoints; ++i) {
    if (i == 0 || i == 4) continue;
    // k counts only the nine points placed here, giving angles 0 to 4.8 rad. With len 60 they stay
    // within 24 of cy, so points 0 and 4, at 30, remain the vertical extremes.
    const float a = 0.6f * static_cast<float>(k++);
    f[static_cast<size_t>(i)] = {cx + 0.3f * len * std::cos(a), cy + 0.4f * len * std::sin(a), 0};
  }
  return f;
}

Foot Map(const float m[9], const Foot& f) {
  Foot out = f;
  for (auto& p : out) {
    const float d = m[6] * p.x + m[7] * p.y + m[8];
    // Both results are computed before p changes, since y still needs the old p.x.
    const float x = (m[0] * p.x + m[1] * p.y + m[2]) / d;
    const float y = (m[3] * p.x + m[4] * p.y + m[5]) / d;
    p.x = x;
    p.y = y;
  }
  return out;
}

std::vector<dz_test::ScriptedBlob> FootOutputs(const std::vector<Foot>& patch_points,
                                               const std::vector<float>& scores) {
  const int n = static_cast<int>(patch_points.size());
  dz_test::ScriptedBlob points = dz_test::MakeBlob("points", {n, 2 * kPoints, 1, 1});
  dz_test::ScriptedBlob score = dz_test::MakeBlob("score", {n, 2, 1, 1});
  dz_test::ScriptedBlob occlusion = dz_test::MakeBlob("occlusion", {n, kPoints, 2, 1});
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < kPoints; ++j) {
      // Each foot owns 22 consecutive values, x before y: foot 1, point 3 lands at 28 and 29.
      points.values[static_cast<size_t>(i * 2 * kPoints + 2 * j)] = patch_points[i][j].x;
      points.values[static_cast<size_t>(i * 2 * kPoints + 2 * j + 1)] = patch_points[i][j].y;
      occlusion.values[static_cast<size_t>(i * 2 * kPoints + 2 * j + 1)] = 1.f;
    }
    score.values[static_cast<size_t>(2 * i)] = scores[static_cast<size_t>(i)];
  }
  return {points, score, occlusion};
}

void AddNewFootRuns(dz_test::NetworkScript* s, const cv_rect_t& rect, int label, const Foot& foot,
                    float s1, float s2, float margin, bool mirror) {
  float m[9];
  vizov::FootBoxMatrix(rect, 0.f, label, kSide, margin, mirror, m);
  s->runs.push_back(FootOutputs({Map(m, foot)}, {s1}));
  // The second crop is derived from the foot's own points instead of the detection rect, so the
  // same foot gets different patch coordinates.
  vizov::FootLandmarkMatrix(vizov::AlignerFoot::BoxOfPoints(foot), foot, label, kSide, margin,
                            mirror, m);
  s->runs.push_back(FootOutputs({Map(m, foot)}, {s2}));
}

void AddTrackRun(dz_test::NetworkScript* s, const std::vector<Foot>& previous,
                 const std::vector<int>& labels, const std::vector<Foot>& now,
                 const std::vector<float>& scores, float margin, bool mirror) {
  std::vector<Foot> patch;
  for (size_t i = 0; i < previous.size(); ++i) {
    float m[9];
    vizov::FootLandmarkMatrix(vizov::AlignerFoot::BoxOfPoints(previous[i]), previous[i],
                              labels[i], kSide, margin, mirror, m);
    // The crop comes from the previous points but the new ones are projected through it, which
    // expresses the movement between frames. All feet share one batched run, so labels, now and
    // scores need an entry per previous foot.
    patch.push_back(Map(m, now[i]));
  }
  s->runs.push_back(FootOutputs(patch, scores));
}

FootFrame::FootFrame(int w, int h, int format) {
  const int bpp = format == CV_PIX_FMT_GRAY8 ? 1 : (format == CV_PIX_FMT_BGR888 || format == CV_PIX_FMT_RGB888) ? 3 : 4;
  bytes.resize(static_cast<size_t>(w * h * bpp));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 97) % 251);
  // The image borrows this buffer, so bytes must not be resized afterwards.
  image.data = bytes.data();
  image.pixel_format = format;
  image.width = w;
  image.height = h;
  image.stride = w * bpp;
}

}  // namespace foot_test
