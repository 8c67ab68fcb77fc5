// The open hand networks as converted by the build (build/*/real_models):
// each converted network on the engine against a plain double-precision
// evaluation of the original TF.js graph, and the hand packages through the
// hand C interface on a real photograph against hand-labelled positions. A
// missing or damaged model cache fails these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "cv_common_hand.h"
#include "engine_config.h"
#include "face_reference.h"
#include "hand_packages.h"
#include "model_package.h"
#include "tfjs_kit.h"
#include "tfjs_reference.h"

namespace {

using model_convert::RgbImage;

// Bytes in a file, 0 when it cannot be read (no slurping of large files:
// tests build without optimisation).
std::streamoff FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

::testing::AssertionResult HandPackagesReady() {
  const std::string dir = DZ_REAL_MODELS_DIR;
  const std::string error = tfjs_kit::ReadFileOrEmpty(dir + "/ERROR.txt");
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  for (const char* name : {"hand_detect.model", "hand_track.model"}) {
    if (FileSize(dir + "/" + name) <= 0) {
      return ::testing::AssertionFailure() << dir << "/" << name << " is missing: run scripts/setup-deps.sh, "
                                           << "then build the dz_real_models target";
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<uint8_t> Bgr(const RgbImage& im) {
  std::vector<uint8_t> bgr(im.rgb.size());
  for (size_t i = 0; i < im.rgb.size(); i += 3) {
    bgr[i] = im.rgb[i + 2];
    bgr[i + 1] = im.rgb[i + 1];
    bgr[i + 2] = im.rgb[i];
  }
  return bgr;
}

cv_image_t ImageOf(std::vector<uint8_t>& bgr, int w, int h) {
  cv_image_t image{};
  image.data = bgr.data();
  image.pixel_format = CV_PIX_FMT_BGR888;
  image.width = w;
  image.height = h;
  image.stride = 3 * w;
  return image;
}

// A photograph of the dlib library package (a dependency of libdlib-dev,
// installed by scripts/setup-deps.sh): two people, the man's right hand on
// his hip with four fingers spread. Turned a quarter counter-clockwise so
// that the fingers point up, as the landmark network expects an upright hand.
constexpr const char* kHandPhoto = "2009_004587.jpg";

::testing::AssertionResult LoadUprightHand(RgbImage* out) {
  RgbImage src;
  try {
    src = model_convert::LoadPng(model_convert::DlibExamplePhoto(kHandPhoto));
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << e.what();
  }
  *out = RgbImage{src.height, src.width, std::vector<unsigned char>(src.rgb.size())};
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x)
      for (int c = 0; c < 3; ++c)
        out->rgb[(static_cast<size_t>(y) * out->width + x) * 3 + c] =
            src.rgb[(static_cast<size_t>(x) * src.width + (src.width - 1 - y)) * 3 + c];
  return ::testing::AssertionSuccess();
}

// Labelled by hand on the photograph (zoomed 8x; the middle of each finger's
// end), in the turned picture's pixels: index, middle, ring and little
// fingertips (the thumb is hidden behind the hip), and the hand's box from
// the shirt cuff to the fingertips.
constexpr double kTips[4][2] = {{418.5, 261.8}, {445.6, 253.4}, {473.0, 270.0}, {490.0, 293.4}};
constexpr double kHandBox[4] = {414, 253, 491, 379};
// The landmark network puts a fingertip on the finger's pad, a little inside
// its end; 10 px is 9% of this hand's length.
constexpr double kTipTolerance = 10.0;

double BoxIoU(const cv_rect_t& r, const double* b) {
  const double w = std::min<double>(r.right, b[2]) - std::max<double>(r.left, b[0]);
  const double h = std::min<double>(r.bottom, b[3]) - std::max<double>(r.top, b[1]);
  if (w <= 0 || h <= 0) return 0.0;
  const double a = static_cast<double>(r.right - r.left) * (r.bottom - r.top);
  return w * h / (a + (b[2] - b[0]) * (b[3] - b[1]) - w * h);
}

class HandPhotograph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HandPackagesReady());
    ASSERT_TRUE(LoadUprightHand(&photo_));
    const std::string dir = DZ_REAL_MODELS_DIR;
    ASSERT_EQ(detect_.LoadFromFile((dir + "/hand_detect.model").c_str()), 0);
    ASSERT_EQ(track_.LoadFromFile((dir + "/hand_track.model").c_str()), 0);
    // Convolution algorithms in their fixed order: choosing them by timing
    // costs more than the few forwards of a test.
    config_.algorithm_mode = 0;
    ASSERT_EQ(cv_common_model_set_net_options(&detect_, nullptr, 0, &config_), 0);
    ASSERT_EQ(cv_common_model_set_net_options(&track_, nullptr, 0, &config_), 0);
    ASSERT_EQ(cv_common_hand_detector_create(&detect_, &detector_), 0);
  }
  void TearDown() override { cv_common_hand_detector_destroy(detector_); }

  // The photograph moved by (dx, dy) in a frame of its size, grey outside.
  std::vector<uint8_t> Frame(int dx, int dy) const {
    std::vector<uint8_t> bgr(photo_.rgb.size(), 96);
    for (int y = 0; y < photo_.height; ++y)
      for (int x = 0; x < photo_.width; ++x) {
        const int sx = x - dx, sy = y - dy;
        if (sx < 0 || sy < 0 || sx >= photo_.width || sy >= photo_.height) continue;
        for (int c = 0; c < 3; ++c)
          bgr[(static_cast<size_t>(y) * photo_.width + x) * 3 + c] =
              photo_.rgb[(static_cast<size_t>(sy) * photo_.width + sx) * 3 + 2 - c];
      }
    return bgr;
  }

  // Detection on the first frame, tracking while the picture moves: one
  // hand that keeps its id, its box on the labelled hand, four fingertips
  // on the labelled ones.
  void ExpectFingertipsFollowed(ModelPackage* track);

  RgbImage photo_;
  cv_hand_detector_t* detector_ = nullptr;
  EngineConfig config_{};
  ModelPackage detect_, track_;
};

void HandPhotograph::ExpectFingertipsFollowed(ModelPackage* track) {
  cv_hand_tracker_t* tracker = nullptr;
  ASSERT_EQ(cv_common_hand_multi_key_points_tracker_create(track, detector_, 0, &tracker), 0);
  const int moves[3][2] = {{0, 0}, {6, -4}, {12, -8}};
  int id = -2;
  for (const auto& m : moves) {
    std::vector<uint8_t> bgr = Frame(m[0], m[1]);
    const cv_image_t image = ImageOf(bgr, photo_.width, photo_.height);
    cv_target_t* all = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_hand_multi_key_points_tracker_track(tracker, &image, &all, &count), 0);
    const double shifted[4] = {kHandBox[0] + m[0], kHandBox[1] + m[1], kHandBox[2] + m[0], kHandBox[3] + m[1]};
    int found = -1;
    for (int i = 0; i < count; ++i) {
      if (BoxIoU(all[i].detection.rect, shifted) >= 0.5) found = i;
    }
    ASSERT_GE(found, 0) << "no hand on the labelled one, move " << m[0] << ", " << m[1];
    const cv_target_t& t = all[found];
    if (id == -2) id = t.id;
    EXPECT_EQ(t.id, id);
    EXPECT_GE(t.landmarks.score, 0.9f);
    // Five fingers seen: bit 20 and one bit a finger; the points in finger
    // order, thumb first.
    ASSERT_EQ(t.landmarks.point_count, 5);
    for (int k = 0; k < 4; ++k) {
      const double x = t.landmarks.points[3 * (k + 1)], y = t.landmarks.points[3 * (k + 1) + 1];
      EXPECT_LE(std::hypot(x - kTips[k][0] - m[0], y - kTips[k][1] - m[1]), kTipTolerance)
          << "fingertip " << k + 1 << " at (" << x << ", " << y << "), move " << m[0] << ", " << m[1];
    }
    cv_common_hand_tracker_release_results(all, count);
  }
  cv_common_hand_tracker_destroy(tracker);
}

TEST_F(HandPhotograph, KeyPointTrackerFindsAndFollowsTheHand) { ExpectFingertipsFollowed(&track_); }

// The full landmark network in the same package kind.
TEST_F(HandPhotograph, FullLandmarkPackageFollowsTheHand) {
  const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/hand_track_full.model";
  ASSERT_GT(FileSize(path), 0)
      << path << " is missing: run scripts/setup-deps.sh, then build dz_real_models";
  ModelPackage full;
  ASSERT_EQ(full.LoadFromFile(path.c_str()), 0);
  ASSERT_EQ(cv_common_model_set_net_options(&full, nullptr, 0, &config_), 0);
  ExpectFingertipsFollowed(&full);
}

// The 2-D hand tracker on the same package: its key point is the index
// fingertip.
TEST_F(HandPhotograph, TwoDimensionalTrackerPointsAtTheIndexFingertip) {
  cv_hand_tracker_t* tracker = nullptr;
  ASSERT_EQ(cv_common_hand_tracker_create(&track_, detector_, 0, &tracker), 0);
  std::vector<uint8_t> bgr = Frame(0, 0);
  const cv_image_t image = ImageOf(bgr, photo_.width, photo_.height);
  cv_target_t* all = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_hand_tracker_track_all(tracker, &image, &all, &count), 0);
  ASSERT_GE(count, 1);
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (BoxIoU(all[i].detection.rect, kHandBox) >= 0.5) found = i;
  }
  ASSERT_GE(found, 0);
  EXPECT_LE(std::hypot(all[found].landmarks.points[0] - kTips[0][0], all[found].landmarks.points[1] - kTips[0][1]),
            kTipTolerance);
  cv_common_hand_tracker_release_results(all, count);
  cv_common_hand_tracker_destroy(tracker);
}

// The aligners z-score each plane of the patch; the network was trained on
// [0, 1] planes. On the hand's patch the points from the z-scored planes
// stay near the network's own answer on its native input (patch pixels,
// 0.8 image pixels each).
TEST(HandConversion, ZScoredPatchKeepsTheNetworksPoints) {
  ASSERT_TRUE(HandPackagesReady());
  RgbImage photo;
  ASSERT_TRUE(LoadUprightHand(&photo));
  const auto models = model_convert::LoadHandModels(DZ_MODEL_CACHE_DIR);
  const int n = model_convert::kLandmarkSide, plane = n * n;
  // A square 1.4 times the labelled hand box's longer side, nearest pixels.
  const double side = 1.4 * std::max(kHandBox[2] - kHandBox[0], kHandBox[3] - kHandBox[1]);
  const double x0 = (kHandBox[0] + kHandBox[2] - side) / 2, y0 = (kHandBox[1] + kHandBox[3] - side) / 2;
  std::vector<float> unit(static_cast<size_t>(3) * plane), z;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int sx = std::clamp(static_cast<int>(x0 + x * side / n), 0, photo.width - 1);
      const int sy = std::clamp(static_cast<int>(y0 + y * side / n), 0, photo.height - 1);
      for (int c = 0; c < 3; ++c)
        unit[static_cast<size_t>(c) * plane + y * n + x] =
            photo.rgb[(static_cast<size_t>(sy) * photo.width + sx) * 3 + 2 - c] / 255.0f;
    }
  z = unit;
  for (int c = 0; c < 3; ++c) {
    float* p = z.data() + static_cast<size_t>(c) * plane;
    double mean = 0, sq = 0;
    for (int i = 0; i < plane; ++i) mean += p[i] / plane;
    for (int i = 0; i < plane; ++i) sq += (p[i] - mean) * (p[i] - mean);
    const double dev = std::sqrt(sq / (plane - 1)) + 1e-6;
    for (int i = 0; i < plane; ++i) p[i] = static_cast<float>((p[i] - mean) / dev);
  }
  const auto native = model_convert::RunOnEngine(model_convert::ConvertLandmarksRaw(models), unit, 1, 3, n, n,
                                                 {"landmarks", "handflag"});
  const auto zscored = model_convert::RunOnEngine(model_convert::ConvertHandAligner(models), z, 1, 3, n, n,
                                                  {"landmarks", "handflag"});
  EXPECT_GE(native.at("handflag")[0], 0.9f);
  EXPECT_GE(zscored.at("handflag")[0], 0.9f);
  // The wrist and the four fingers the picture shows; the thumb is hidden
  // behind the hip and its guessed points move by up to 12 patch pixels.
  std::vector<double> shifts;
  for (int k = 0; k < model_convert::kHandPoints; ++k) {
    const float* a = &native.at("landmarks")[3 * k];
    const float* b = &zscored.at("landmarks")[3 * k];
    shifts.push_back(std::hypot(a[0] - b[0], a[1] - b[1]));
    if (k >= 5) {
      EXPECT_LE(shifts.back(), 1.0) << "point " << k;
    }
  }
  EXPECT_LE(shifts[0], 3.0) << "wrist";
  std::nth_element(shifts.begin(), shifts.begin() + 10, shifts.end());
  EXPECT_LE(shifts[10], 0.5) << "median";
}

// No hand on the bundled photographs (the astronaut's hands are out of the
// picture; the cat's paws are not hands): whatever the palm network proposes
// there, the landmark network's presence score turns it down.
TEST_F(HandPhotograph, NoHandOnPicturesWithoutHands) {
  cv_hand_tracker_t* tracker = nullptr;
  ASSERT_EQ(cv_common_hand_tracker_create(&track_, detector_, 0, &tracker), 0);
  for (const char* name : {"astronaut.png", "chelsea.png"}) {
    const RgbImage im = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/" + name);
    std::vector<uint8_t> bgr = Bgr(im);
    const cv_image_t image = ImageOf(bgr, im.width, im.height);
    cv_target_t* all = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_hand_tracker_track_all(tracker, &image, &all, &count), 0);
    EXPECT_EQ(count, 0) << name;
    if (count > 0) cv_common_hand_tracker_release_results(all, count);
  }
  cv_common_hand_tracker_destroy(tracker);
}

// A converted network against its graph evaluated in double precision on the
// same picture, within 1e-4 relative.
void ExpectSameAsGraph(const model_convert::ConvertedNet& net, const model_convert::TfGraph& graph, int side,
                       double lo, double hi, const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [blob, worst] :
       tfjs_kit::WorstRelativeDifference(net, graph, side, lo, hi, pairs)) {
    EXPECT_GE(worst, 0.0) << blob << ": size differs from the graph's";
    EXPECT_LE(worst, 1e-4) << blob;
  }
}

model_convert::TfGraph Graph(const std::string& json, const std::string& weights) {
  return model_convert::ReadTfjsGraph(json, [&](const std::string&) { return weights; });
}

// Small inputs keep the double-precision evaluation cheap; the converted
// description does not depend on the side (multiples of 32).
TEST(HandConversion, PalmNetworkMatchesItsGraph) {
  ASSERT_TRUE(HandPackagesReady());
  const auto models = model_convert::LoadHandModels(DZ_MODEL_CACHE_DIR);
  const std::string head = "StatefulPartitionedCall/model/";
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* s : {"8", "16", "32"}) {
    pairs.push_back({head + "classificator_" + s + "/BiasAdd", std::string("cls_s") + s});
    pairs.push_back({head + "regressor_" + s + "/BiasAdd", std::string("reg_s") + s});
  }
  ExpectSameAsGraph(model_convert::ConvertPalmRaw(models, 64), Graph(models.palm_json, models.palm_weights), 64,
                    -1.0, 1.0, pairs);
}

// The detector's heads against the raw palm network on the same input (the
// hand photograph turned each way, sampled to 128 x 128): per anchor, the
// best turn class is the direction of the classes' equal steps the palm's
// wrist-to-finger axis leads in,
// with the palm's own score, and the box centre lies half an axis from the
// palm's centre towards the fingers.
TEST(HandConversion, DetectorHeadsCarryThePalmsTurnAndAxis) {
  ASSERT_TRUE(HandPackagesReady());
  RgbImage photo;
  ASSERT_TRUE(LoadUprightHand(&photo));
  const auto models = model_convert::LoadHandModels(DZ_MODEL_CACHE_DIR);
  const int S = 128, plane = S * S;
  const auto heads = model_convert::ConvertPalm(models, S);
  const auto raw = model_convert::ConvertPalmRaw(models, S);
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(turn);
    // Palm input: B, G, R planes in [-1, 1], the picture turned clockwise.
    std::vector<float> in(static_cast<size_t>(3) * plane);
    for (int y = 0; y < S; ++y)
      for (int x = 0; x < S; ++x) {
        int u = x, v = y;  // position in the upright sample
        for (int k = 0; k < turn; ++k) std::swap(u, v), u = S - 1 - u;
        const int sx = u * photo.width / S, sy = v * photo.height / S;
        for (int c = 0; c < 3; ++c)
          in[static_cast<size_t>(c) * plane + y * S + x] =
              photo.rgb[(static_cast<size_t>(sy) * photo.width + sx) * 3 + 2 - c] / 127.5f - 1.0f;
      }
    const auto h = model_convert::RunOnEngine(heads, in, 1, 3, S, S, {"score_s8", "delta_s8"});
    const auto r = model_convert::RunOnEngine(raw, in, 1, 3, S, S, {"cls_s8", "reg_s8"});
    const std::vector<float>&score = h.at("score_s8"), &delta = h.at("delta_s8");
    const std::vector<float>&cls = r.at("cls_s8"), &reg = r.at("reg_s8");
    const int cells = static_cast<int>(cls.size()) / 2;  // two anchors a cell
    int checked = 0;
    for (int a = 0; a < 2; ++a)
      for (int i = 0; i < cells; ++i) {
        auto at = [&](int row) { return reg[static_cast<size_t>(18 * a + row) * cells + i]; };
        const float vx = at(8) - at(4), vy = at(9) - at(5);
        constexpr int kTurns = model_convert::kTurnClasses;
        std::vector<float> along(kTurns);
        for (int q = 0; q < kTurns; ++q) {
          const double t = 2 * M_PI * q / kTurns;
          along[static_cast<size_t>(q)] = static_cast<float>(vx * std::sin(t) - vy * std::cos(t));
        }
        const int lead = static_cast<int>(std::max_element(along.begin(), along.end()) - along.begin());
        std::vector<float> sorted = along;
        std::sort(sorted.rbegin(), sorted.rend());
        if (sorted[0] - sorted[1] < 0.05f) continue;  // between two directions: either
        int best = 0;
        for (int q = 1; q < kTurns; ++q)
          if (score[static_cast<size_t>(q * 2 + a) * cells + i] > score[static_cast<size_t>(best * 2 + a) * cells + i]) best = q;
        ASSERT_EQ(best, lead) << "anchor " << a << ", cell " << i;
        const double p = 1.0 / (1.0 + std::exp(-static_cast<double>(cls[static_cast<size_t>(a) * cells + i])));
        EXPECT_NEAR(score[static_cast<size_t>(best * 2 + a) * cells + i], p, 1e-5);
        // dx, dy of the decoder (in anchor sides) against the raw offsets.
        const float dx = delta[static_cast<size_t>(4 * a) * cells + i], dy = delta[static_cast<size_t>(4 * a + 1) * cells + i];
        EXPECT_NEAR(dx * model_convert::kPalmAnchor, at(0) + model_convert::kHandShift * vx, 1e-2);
        EXPECT_NEAR(dy * model_convert::kPalmAnchor, at(1) + model_convert::kHandShift * vy, 1e-2);
        ++checked;
      }
    EXPECT_GT(checked, 0);
  }
}

// The lite landmark network of the key-point package and the full one beside it.
TEST(HandConversion, LandmarkNetworksMatchTheirGraphs) {
  ASSERT_TRUE(HandPackagesReady());
  for (const char* member : {"handlandmark-lite", "handlandmark-full"}) {
    SCOPED_TRACE(member);
    const auto models = model_convert::LoadHandModels(DZ_MODEL_CACHE_DIR, member);
    ExpectSameAsGraph(
        model_convert::ConvertLandmarksRaw(models, 64),
        Graph(models.landmark_json, models.landmark_weights), 64, 0.0, 1.0,
        {{"Identity", "landmarks"}, {"Identity_1", "handflag"}, {"Identity_2", "handedness"}});
  }
}

}  // namespace
