// The bottom-up key-point detector through its C entries and a scripted
// network: settings refusals, input geometry and warp, records from scripted
// maps, scale factors, unusable outputs and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "cv_common_hand.h"
#include "detect_test_kit.h"
#include "detection/DetectorBUPoint.h"
#include "detection/cv_common_bupoint.h"

namespace {

using detect_test::ImageOver;
using detect_test::json;
using detect_test::Package;
using vizov::detection::DetectorBUPointResult;

// Settings that the create call accepts as they stand. Tests take a copy and change or add keys,
// so a refusal can be laid to that edit alone.
json BaseParameters() {
  return json{{"input_format", "bgr"}, {"input_height", 512}, {"input_width", 512},
              {"image_mean", {0, 0, 0}}, {"image_std", {1, 1, 1}}, {"outputs", {"heatmaps"}}};
}

// A person on 176 x 128 maps (the 704 x 512 input of a 640 x 480 frame at a
// quarter): points at (20, 30), (40, 30), (20, 60), (40, 60), tag 1.
dz_test::ScriptedBlob PersonMaps(int channels = 8, const char* name = "heatmaps") {
  // The first half of the channels holds one heat map per key point, the second half the tag maps
  // in the same order.
  dz_test::ScriptedBlob b = dz_test::MakeBlob(name, {1, channels, 128, 176});
  const int pts[4][2] = {{20, 30}, {40, 30}, {20, 60}, {40, 60}};
  // Whole division: 8 channels give 4 joints, 10 give 5 (the fifth without a peak), and 7 give 3,
  // with the last plane left alone. The bound on j keeps the writes inside the blob for small
  // channel counts.
  const int joints = channels / 2;
  for (int j = 0; j < 4 && j < joints; ++j) {
    // Flat index (plane x 128 + y) x 176 + x: point 1 at (40, 30) lands at (128 + 30) x 176 + 40 =
    // 27848.
    b.values[static_cast<size_t>((j * 128 + pts[j][1]) * 176 + pts[j][0])] = 0.9f;
    // The tag sits on the same pixel as its peak. Equal tags are what let the four points group
    // into one person.
    b.values[static_cast<size_t>((joints * 128 + pts[j][1]) * 176 + pts[j][0])] = 1.f;
  }
  return b;
}

class BUPointDetectorTest : public detect_test::ScriptedTest {
 protected:
  // Replaces whatever an earlier case scripted, so tests call it before they create a detector.
  // The returned script is also where they read the recorded inputs and the release count.
  dz_test::NetworkScript& Script(std::vector<std::vector<dz_test::ScriptedBlob>> runs) {
    dz_test::ScriptBook::Instance().Clear();
    // The key must match the network name that MakePackage puts in the package.
    dz_test::NetworkScript& s = dz_test::ScriptBook::Instance()["model"];
    // A square declared shape, although a 640 x 480 frame is fed as 704 x 512: the input size
    // follows the frame, not this shape.
    s.input_shape = {1, 3, 512, 512};
    s.runs = std::move(runs);
    return s;
  }
  std::unique_ptr<Package> MakePackage(const json& params, bool network = true) {
    std::vector<std::string> nets;
    // Without the network the package still carries valid settings, which isolates the
    // missing-network refusal.
    if (network) nets.push_back("model");
    return std::make_unique<Package>("M_BUPoint", std::vector<std::pair<std::string, std::string>>{
                                                      {"parameters", params.dump()}},
                                     nets);
  }
  // A detector of params run once on the pattern frame; null when refused.
  cv_bupoint_detector_t* CreateAndDetect(const json& params, cv_detection_result_t** out,
                                         int* count) {
    cv_bupoint_detector_t* d = Create(params);
    if (d == nullptr) return nullptr;
    frame_bytes_ = FrameBytes();
    const cv_image_t frame = ImageOver(frame_bytes_, 640, 480, CV_PIX_FMT_BGR888);
    EXPECT_EQ(d->Detect(&frame, out, count), 0);
    return d;
  }
  // A member, so that a test can work out the expected network input from the very pixels the
  // detector was given.
  std::vector<uint8_t> frame_bytes_;
  cv_bupoint_detector_t* Create(const json& params) {
    // The package is destroyed when this helper returns while the detector lives on, so creation
    // must take everything it needs from the package.
    auto package = MakePackage(params);
    cv_bupoint_detector_t* d = nullptr;
    // A non-fatal check: on failure d is returned as null, and the callers stop on that.
    EXPECT_EQ(cv_common_bupoint_detector_create(package->handle(), &d), 0);
    return d;
  }
  // 640 x 480 BGR frame with a smooth pattern.
  std::vector<uint8_t> FrameBytes(int w = 640, int h = 480, int channels = 3) {
    std::vector<uint8_t> b(static_cast<size_t>(w * h * channels));
    // The channel step of 70 makes swapped channels visible. The frame centre (320, 240) has 960 +
    // 1200 = 2160, so its three values are 112, 182 and 252 modulo 256.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c)
          b[static_cast<size_t>((y * w + x) * channels + c)] =
              static_cast<uint8_t>((x * 3 + y * 5 + c * 70) % 256);
    return b;
  }
};

TEST_F(BUPointDetectorTest, SettingsRefusals) {
  Script({{PersonMaps()}});
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
  };
  const Case cases[] = {
      {"input_format missing", [](json& p) { p.erase("input_format"); }},
      {"input_format unknown", [](json& p) { p["input_format"] = "BGR"; }},
      {"input_format gray", [](json& p) { p["input_format"] = "gray"; }},
      {"input_height missing", [](json& p) { p.erase("input_height"); }},
      {"input_width null", [](json& p) { p["input_width"] = nullptr; }},
      {"image_std missing", [](json& p) { p.erase("image_std"); }},
      {"image_mean of 5", [](json& p) { p["image_mean"] = {0, 0, 0, 0, 0}; }},
      {"outputs missing", [](json& p) { p.erase("outputs"); }},
      {"outputs empty", [](json& p) { p["outputs"] = json::array(); }},
      {"max_num_people 0", [](json& p) { p["max_num_people"] = 0; }},
      {"size_divisor 0", [](json& p) { p["size_divisor"] = 0; }},
      {"image_std zero", [](json& p) { p["image_std"] = {1, 0, 1}; }},
      {"image_std short", [](json& p) { p["image_std"] = {1, 1}; }},
      {"use_udp", [](json& p) { p["use_udp"] = true; }},
      {"huge input", [](json& p) { p["input_height"] = p["input_width"] = 100000; }},
      {"scale factor 0", [](json& p) { p["image_scale_factor"] = {1, 0}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json p = BaseParameters();
    c.edit(p);
    auto package = MakePackage(p);
    // Starts as a non-null dummy that is never dereferenced, so the null check below proves that a
    // refused create clears the output.
    cv_bupoint_detector_t* d = reinterpret_cast<cv_bupoint_detector_t*>(0x1);
    EXPECT_EQ(cv_common_bupoint_detector_create(package->handle(), &d), -8);
    EXPECT_EQ(d, nullptr);
  }
  {
    // A package without a network and one whose settings are not JSON share the code of the bad
    // settings above.
    auto no_network = MakePackage(BaseParameters(), false);
    cv_bupoint_detector_t* d = nullptr;
    EXPECT_EQ(cv_common_bupoint_detector_create(no_network->handle(), &d), -8);
    Package not_json("M_BUPoint", {{"parameters", "{oops"}}, {"model"});
    EXPECT_EQ(cv_common_bupoint_detector_create(not_json.handle(), &d), -8);
  }
  // Null arguments; a file that cannot be opened gives the loader's code.
  auto package = MakePackage(BaseParameters());
  cv_bupoint_detector_t* d = nullptr;
  EXPECT_EQ(cv_common_bupoint_detector_create(nullptr, &d), -1);
  EXPECT_EQ(cv_common_bupoint_detector_create(package->handle(), nullptr), -1);
  EXPECT_LT(cv_common_bupoint_detector_create_from_file("/nonexistent/bupoint.model", &d), 0);
  EXPECT_EQ(d, nullptr);
  // A valid package; a second Init changes nothing.
  ASSERT_EQ(cv_common_bupoint_detector_create(package->handle(), &d), 0);
  EXPECT_FALSE(d->Init(package->get()));
  // Releasing the network of a null detector must be harmless.
  cv_common_bupoint_detector_release_network(nullptr);
  cv_common_hand_detector_destroy(d);
}

// Calls InputGeometry on a bare object, with no package or Init. The short side becomes 512 and
// the long side is rounded up to a multiple of 64: 512 x 640 / 480 = 682.7 gives 704. Region
// scales count 200 frame pixels as 1, so y is 480 / 200 = 2.4 and x is 2.4 x 704 / 512 = 3.3.
TEST_F(BUPointDetectorTest, InputGeometryTable) {
  DetectorBUPointResult det;
  det.input_width = det.input_height = 512;
  struct Case {
    int w, h;
    float s, s_min;
    int wr, hr;
    float sx, sy;
  };
  // In the last row the rounding happens at the smallest factor: base 256 gives 341.3, raised to
  // 384, then 384 x 1 / 0.5 = 768. Rounding at the full size would give 704 instead.
  const Case cases[] = {
      {640, 480, 1.f, 1.f, 704, 512, 3.3f, 2.4f},
      {480, 640, 1.f, 1.f, 512, 704, 2.4f, 3.3f},   // portrait
      {500, 500, 1.f, 1.f, 512, 512, 2.5f, 2.5f},   // square: the landscape case
      {640, 480, 2.f, 1.f, 1408, 1024, 3.3f, 2.4f},
      {640, 480, 1.f, 0.5f, 768, 512, 3.6f, 2.4f},  // sizes from the smallest factor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " s " << c.s << "/" << c.s_min);
    const auto g = det.InputGeometry(c.w, c.h, c.s, c.s_min);
    EXPECT_EQ(g.width, c.wr);
    EXPECT_EQ(g.height, c.hr);
    EXPECT_NEAR(g.region.scale_x, c.sx, 1e-5);
    EXPECT_NEAR(g.region.scale_y, c.sy, 1e-5);
    EXPECT_EQ(g.region.center_x, static_cast<int>(c.w * 0.5 + 0.5));
    EXPECT_EQ(g.region.center_y, static_cast<int>(c.h * 0.5 + 0.5));
  }
  // Odd sizes: the centre rounds half up, (320.5, 240.5) to (321, 241).
  const auto odd = det.InputGeometry(641, 481, 1.f, 1.f);
  EXPECT_EQ(odd.width, 704);
  EXPECT_EQ(odd.height, 512);
  EXPECT_EQ(odd.region.center_x, 321.f);
  EXPECT_EQ(odd.region.center_y, 241.f);
  // The short side takes input_width on portrait frames, input_height
  // otherwise (a square frame is landscape).
  det.input_width = 384;
  // With the two sides now different, portrait 480 x 640 gives 384 x 640 / 480 = 512, already a
  // multiple of 64. The square frame must stay 512 x 512; 384 would mean it was taken as portrait.
  const struct {
    int w, h, wr, hr;
  } sides[] = {{640, 480, 704, 512}, {480, 640, 384, 512}, {500, 500, 512, 512}};
  for (const auto& c : sides) {
    const auto g = det.InputGeometry(c.w, c.h, 1.f, 1.f);
    EXPECT_EQ(g.width, c.wr) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.hr) << c.w << "x" << c.h;
  }
  det.input_width = 512;
  // Back to the frame: map (352, 256) of the 704 x 512 maps is the center.
  const auto g = det.InputGeometry(640, 480, 1.f, 1.f);
  // The region is 200 x 3.3 = 660 pixels wide, so its left edge is 320 - 330 = -10 and its middle
  // is 330 further on, at 320.
  EXPECT_NEAR(352.f * 200.f * g.region.scale_x / 704.f + g.region.center_x - 100.f * g.region.scale_x,
              320.f, 1e-3);
}

TEST_F(BUPointDetectorTest, WarpInputAndRecordsOfAScriptedPerson) {
  auto& script = Script({{PersonMaps()}});
  json p = BaseParameters();
  p["image_mean"] = {0.1, 0.2, 0.3};
  p["image_std"] = {0.5, 0.25, 1};
  cv_detection_result_t* out = nullptr;
  int count = 0;
  cv_bupoint_detector_t* d = CreateAndDetect(p, &out, &count);
  ASSERT_NE(d, nullptr);
  const std::vector<uint8_t>& bytes = frame_bytes_;
  ASSERT_EQ(script.inputs.size(), 1u);
  const auto& in = script.inputs[0][0];
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 3, 512, 704}));
  // The settings are fractions of full scale while pixels run to 255, so both mean and deviation
  // are multiplied by 255.
  const double mean[3] = {0.1 * 255, 0.2 * 255, 0.3 * 255}, stdv[3] = {0.5 * 255, 0.25 * 255, 255};
  const size_t plane = 704 * 512;
  for (int c = 0; c < 3; ++c) {
    // Left of the frame (the region starts 10 pixels before it): grey 127.
    EXPECT_FLOAT_EQ(in.FloatAt(plane * c + 100 * 704), static_cast<float>((127 - mean[c]) / stdv[c]));
    // The input middle samples the frame center exactly.
    const int v = bytes[static_cast<size_t>((240 * 640 + 320) * 3 + c)];
    EXPECT_FLOAT_EQ(in.FloatAt(plane * c + 256 * 704 + 352), static_cast<float>((v - mean[c]) / stdv[c]));
  }
  // x' = 3.75 x - 10 and y' = 3.75 y on the refined points (+0.25 each).
  ASSERT_EQ(count, 2);
  // Coordinates are cut to whole pixels: 20.25 x 3.75 - 10 = 65.94 gives 65, and 60.25 x 3.75 =
  // 225.94 gives 225. The record with label 0 spans points 0 and 1, the one with label 1 points 2
  // and 3.
  const int want[2][5] = {{65, 113, 140, 113, 0}, {65, 225, 140, 225, 1}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(out[i].rect.left, want[i][0]);
    EXPECT_EQ(out[i].rect.top, want[i][1]);
    EXPECT_EQ(out[i].rect.right, want[i][2]);
    EXPECT_EQ(out[i].rect.bottom, want[i][3]);
    EXPECT_EQ(out[i].label, want[i][4]);
    EXPECT_FLOAT_EQ(out[i].score, 0.9f);
  }
  cv_common_detection_release_result(out);
  // The C handle is the base type; the cast reaches the region left by the last Detect.
  auto* bu = dynamic_cast<DetectorBUPointResult*>(d);
  EXPECT_NEAR(bu->region.scale_x, 3.3f, 1e-5);
  EXPECT_EQ(bu->region.center_y, 240.f);
  cv_common_bupoint_detector_release_network(d);
  EXPECT_EQ(script.releases, 1);
  cv_common_hand_detector_destroy(d);
}

TEST_F(BUPointDetectorTest, ProjectedMapsFindThePersonAtTheSamePlace) {
  Script({{PersonMaps()}});
  json p = BaseParameters();
  // Peaks are now read from resized maps, so the test allows a tolerance where the previous one
  // compares exact pixels.
  p["project2image"] = true;
  cv_detection_result_t* out = nullptr;
  int count = 0;
  cv_bupoint_detector_t* d = CreateAndDetect(p, &out, &count);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(count, 2);
  // The resized peak lies within a map pixel (3.75 frame pixels) of the
  // unprojected one.
  EXPECT_NEAR(out[0].rect.left, 65, 4);
  EXPECT_NEAR(out[0].rect.top, 113, 4);
  EXPECT_NEAR(out[1].rect.right, 140, 4);
  EXPECT_NEAR(out[1].rect.bottom, 225, 4);
  cv_common_detection_release_result(out);
  cv_common_hand_detector_destroy(d);
}

TEST_F(BUPointDetectorTest, ScaleFactorsOutputsAndFrames) {
  std::vector<uint8_t> bytes = FrameBytes();
  const cv_image_t frame = ImageOver(bytes, 640, 480, CV_PIX_FMT_BGR888);
  const dz_test::ScriptedBlob empty = dz_test::MakeBlob("heatmaps", {1, 8, 128, 176});
  struct Case {
    const char* name;
    json factors;  // null: one factor
    std::vector<std::vector<dz_test::ScriptedBlob>> runs;
    int count;
  };
  // "Last" means the last factor run, not the last listed: the larger factor runs first in either
  // order. Only the maps of the final run decide the records, so a person found in the first run
  // alone gives none.
  const Case cases[] = {
      {"last factor has none", {0.5, 1.0}, {{PersonMaps()}, {empty}}, 0},
      {"last factor has the person", {1.0, 0.5}, {{empty}, {PersonMaps()}}, 2},
      {"no such output", nullptr, {{PersonMaps(8, "other")}}, 0},
      {"odd channels", nullptr, {{PersonMaps(7)}}, 0},
      {"five key points", nullptr, {{PersonMaps(10)}}, 0},
      {"empty factor list", json::array(), {{PersonMaps()}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& script = Script(c.runs);
    json p = BaseParameters();
    if (!c.factors.is_null()) p["image_scale_factor"] = c.factors;
    cv_bupoint_detector_t* d = Create(p);
    ASSERT_NE(d, nullptr);
    cv_detection_result_t* out = nullptr;
    // Starts at -1 to show which cases write it: an empty factor list returns 0 and leaves the
    // count alone, while unusable outputs set it to 0.
    int count = -1;
    EXPECT_EQ(d->Detect(&frame, &out, &count), 0);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(out != nullptr, c.count > 0);
    if (c.count > 0) {
      EXPECT_EQ(out[0].label, 0);
    }
    // Both orders of the two factors must give the 768 wide input first and the 384 wide one
    // second.
    if (c.factors.is_array() && c.factors.size() == 2) {
      ASSERT_EQ(script.inputs.size(), 2u);
      // Sizes from the smallest factor: base 256, long side 384.
      EXPECT_EQ(script.inputs[0][0].shape[3], 768);
      EXPECT_EQ(script.inputs[1][0].shape[3], 384);
    }
    // Also reached with a null result in the cases without records.
    cv_common_detection_release_result(out);
    cv_common_hand_detector_destroy(d);
  }
  // Frames outside the seven formats are refused before the network.
  auto& script = Script({{PersonMaps()}});
  cv_bupoint_detector_t* d = Create(BaseParameters());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> nv21(640 * 480 * 3 / 2, 128);
  const cv_image_t yuv = ImageOver(nv21, 640, 480, CV_PIX_FMT_NV21);
  cv_detection_result_t* out = nullptr;
  // The refusal must leave the caller's count as it was, hence a value Detect would not produce
  // here.
  int count = 7;
  EXPECT_EQ(d->Detect(&yuv, &out, &count), -6);
  EXPECT_EQ(count, 7);
  EXPECT_TRUE(script.inputs.empty());
  // Grey and four-byte frames run.
  for (int format : {CV_PIX_FMT_GRAY8, CV_PIX_FMT_RGBA8888, CV_PIX_FMT_BGRA8888}) {
    std::vector<uint8_t> b = FrameBytes(640, 480, format == CV_PIX_FMT_GRAY8 ? 1 : 4);
    const cv_image_t f = ImageOver(b, 640, 480, format);
    // Reset each time, so a count left by the previous format cannot pass for a new one.
    count = 0;
    EXPECT_EQ(d->Detect(&f, &out, &count), 0) << format;
    EXPECT_EQ(count, 2) << format;
    cv_common_detection_release_result(out);
    out = nullptr;
  }
  cv_common_hand_detector_destroy(d);
}

}  // namespace
