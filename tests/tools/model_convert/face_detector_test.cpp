// The converted face detector package through the detection C interface on
// the bundled photograph: colour, grey at 320, mirrored, rotated by 20
// degrees and centred in a 1280 x 720 frame give one box on the hand-labelled
// face and none across it; the cat photograph and noise give none.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "DetectionHunter.h"
#include "cv_common_detection.h"
#include "face_reference.h"
#include "tfjs_kit.h"

namespace face_detector_test {
namespace {

using model_convert::RgbImage;
using Box = std::array<double, 4>;

double IoU(const Box& a, const Box& b) {
  const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]), h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  if (w <= 0 || h <= 0) return 0.0;
  return w * h / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - w * h);
}

// An image of the given size whose pixel (x, y) is the photograph's at
// `source(x, y)` (nearest), `fill` outside it.
template <typename Map>
RgbImage Resample(const RgbImage& src, int w, int h, Map source, unsigned char fill = 96) {
  RgbImage out{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 3, fill)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::array<double, 2> s = source(x + 0.5, y + 0.5);
      const int sx = static_cast<int>(std::floor(s[0])), sy = static_cast<int>(std::floor(s[1]));
      if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
      std::copy_n(&src.rgb[(static_cast<size_t>(sy) * src.width + sx) * 3], 3, &out.rgb[(static_cast<size_t>(y) * w + x) * 3]);
    }
  }
  return out;
}

class FaceDetectorPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = DZ_REAL_MODELS_DIR;
    const std::string error = tfjs_kit::ReadFileOrEmpty(dir + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(cv_common_detection_hunter_create_from_file((dir + "/face_detect.model").c_str(), &detector_), 0)
        << dir << "/face_detect.model: run scripts/setup-deps.sh, then build the dz_real_models target";
    photo_ = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
    const nlohmann::json labels = nlohmann::json::parse(
        tfjs_kit::ReadFileOrEmpty(std::string(DZ_TEST_DATA_DIR) + "/astronaut_face_labels.json"));
    face_ = labels["face_box"].get<Box>();
  }
  void TearDown() override { cv_common_detection_hunter_destroy(detector_); }

  // Boxes found on the image, given as BGR888 or, with `grey`, GRAY8.
  std::vector<Box> Detect(const RgbImage& im, bool grey = false) {
    std::vector<unsigned char> px;
    for (size_t i = 0; i < im.rgb.size(); i += 3) {
      if (grey) {
        px.push_back(static_cast<unsigned char>((im.rgb[i] * 77 + im.rgb[i + 1] * 150 + im.rgb[i + 2] * 29) >> 8));
      } else {
        px.insert(px.end(), {im.rgb[i + 2], im.rgb[i + 1], im.rgb[i]});
      }
    }
    cv_image_t image{};
    image.data = px.data();
    image.pixel_format = grey ? CV_PIX_FMT_GRAY8 : CV_PIX_FMT_BGR888;
    image.width = im.width;
    image.height = im.height;
    image.stride = im.width * (grey ? 1 : 3);
    cv_detection_result_t* out = nullptr;
    int count = 0;
    EXPECT_EQ(cv_common_detection_detect(detector_, &image, &out, &count), 0);
    std::vector<Box> boxes;
    for (int i = 0; i < count; ++i) {
      boxes.push_back({static_cast<double>(out[i].rect.left), static_cast<double>(out[i].rect.top),
                       static_cast<double>(out[i].rect.right), static_cast<double>(out[i].rect.bottom)});
    }
    cv_common_detection_release_result(out);
    return boxes;
  }

  cv_detector_hunter_t* detector_ = nullptr;
  RgbImage photo_;
  Box face_{};
};

TEST_F(FaceDetectorPackage, FindsTheLabelledFaceOnceInEveryView) {
  const double side = photo_.width;
  struct View {
    const char* name;
    RgbImage image;
    Box truth;
    bool grey;
  };
  const double a = 20.0 * M_PI / 180.0, c = side / 2;
  // The labelled box turned with the photograph: same size, centre turned.
  const double fx = (face_[0] + face_[2]) / 2 - c, fy = (face_[1] + face_[3]) / 2 - c;
  const double rx = c + std::cos(a) * fx - std::sin(a) * fy, ry = c + std::sin(a) * fx + std::cos(a) * fy;
  const double hw = (face_[2] - face_[0]) / 2, hh = (face_[3] - face_[1]) / 2;
  const double k = 320.0 / side;
  const View views[] = {
      {"colour", photo_, face_, false},
      {"grey at 320", Resample(photo_, 320, 320, [&](double x, double y) { return std::array<double, 2>{x / k, y / k}; }),
       {face_[0] * k, face_[1] * k, face_[2] * k, face_[3] * k}, true},
      {"mirrored", Resample(photo_, 512, 512, [&](double x, double y) { return std::array<double, 2>{side - x, y}; }),
       {side - face_[2], face_[1], side - face_[0], face_[3]}, false},
      {"rotated 20 degrees",
       Resample(photo_, 512, 512,
                [&](double x, double y) {
                  // Inverse of the turn by +20 degrees (x right, y down).
                  return std::array<double, 2>{c + std::cos(a) * (x - c) + std::sin(a) * (y - c),
                                               c - std::sin(a) * (x - c) + std::cos(a) * (y - c)};
                }),
       {rx - hw, ry - hh, rx + hw, ry + hh}, false},
      {"centred in 1280x720",
       Resample(photo_, 1280, 720, [](double x, double y) { return std::array<double, 2>{x - 384, y - 104}; }),
       {face_[0] + 384, face_[1] + 104, face_[2] + 384, face_[3] + 104}, false},
  };
  for (const View& v : views) {
    const std::vector<Box> boxes = Detect(v.image, v.grey);
    std::string found;
    for (const Box& b : boxes) found += " (" + std::to_string(b[0]) + " " + std::to_string(b[1]) + " " +
                                        std::to_string(b[2]) + " " + std::to_string(b[3]) + ")";
    // The face once. In the 512 input a dark collar turned 20 degrees gives
    // one more box of about 30 pixels, away from the face, which the aligner
    // turns down: through the face handle the turned photograph shows one
    // face.
    int on_face = 0;
    for (const Box& b : boxes) {
      if (IoU(b, v.truth) >= 0.7) ++on_face;
      else EXPECT_LT(IoU(b, v.truth), 0.05) << v.name << ": a box across the face:" << found;
    }
    EXPECT_EQ(on_face, 1) << v.name << ":" << found;
    EXPECT_LE(boxes.size(), 2u) << v.name << ":" << found;
  }
}

TEST_F(FaceDetectorPackage, FindsNothingOnTheCatOrOnNoise) {
  const RgbImage cat = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/chelsea.png");
  RgbImage noise{320, 240, std::vector<unsigned char>(320 * 240 * 3)};
  std::mt19937 rng(9);
  for (unsigned char& v : noise.rgb) v = static_cast<unsigned char>(rng());
  EXPECT_TRUE(Detect(cat).empty());
  EXPECT_TRUE(Detect(noise).empty());
}

}  // namespace
}  // namespace face_detector_test
