// The eye open/close classifier: the right-eye patch of the photograph
// against an independent transcription, the closing value over scripted open
// scores (drops, rises, motion, id changes, the image border) and creation
// refusals; the face-action state's slot.
#include "track106/eye/eye_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "cv_common_model.h"
#include "filter/FaceActionState.h"
#include "model_package.h"
#include "scripted_network.h"
#include "velrix_photo.h"

namespace {

using namespace dovoradad::live;

constexpr const char* kEntry = "eye_openhack_20151027";

// Logits whose softmax gives `open` as class 1.
std::vector<dz_test::ScriptedBlob> Scores(float open) {
  const float logit = std::log(open / (1 - open));
  dz_test::ScriptedBlob a{"loss_layer_1", {1, 2, 1, 1}, {0.0f, logit}};
  dz_test::ScriptedBlob b{"loss_layer_1_hack", {1, 2, 1, 1}, {0.0f, 0.0f}};
  return {a, b};
}

// The helpers beside the warp, on hand-worked pixels.
TEST(EyeImageTransformer, GreyResizeAndStandardisation) {
  // BGR rows of 8 bytes (two pixels and padding): red, green; blue, white.
  const unsigned char bgr[2 * 8] = {0, 0, 255, 0, 255, 0, 9, 9,
                                    255, 0, 0, 255, 255, 255, 9, 9};
  unsigned char grey[4] = {};
  ImageTransformer::bgrToGrey(bgr, 2, 2, 8, grey);
  EXPECT_EQ(grey[0], 76);   // 19595 * 255 >> 16
  EXPECT_EQ(grey[1], 149);  // 38469 * 255 >> 16
  EXPECT_EQ(grey[2], 29);   // 7472 * 255 >> 16
  EXPECT_EQ(grey[3], 255);

  // 3 x 2 grey source: out (i, j) samples (2 / out_cols * j, 1 / out_rows * i).
  const unsigned char src[6] = {0, 100, 200, 50, 150, 250};
  struct Case {
    int out_rows, out_cols, i, j, want;
  };
  const Case cases[] = {{1, 2, 0, 1, 100}, {2, 4, 0, 1, 50}, {2, 4, 1, 1, 75},
                        {2, 4, 1, 3, 175}, {2, 4, 1, 0, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out_rows << "x" << c.out_cols << " " << c.i << "," << c.j);
    std::vector<unsigned char> one(static_cast<size_t>(c.out_rows * c.out_cols));
    ASSERT_TRUE(ImageTransformer::resizeBilinear(src, 2, 3, 0, one.data(), c.out_rows,
                                                 c.out_cols, 0, 1));
    EXPECT_EQ(one[static_cast<size_t>(c.i * c.out_cols + c.j)], c.want);
    // Three channels: the same blend per channel, rows padded.
    unsigned char src3[2 * 10] = {};
    for (int p = 0; p < 6; ++p)
      for (int k = 0; k < 3; ++k) src3[(p / 3) * 10 + (p % 3) * 3 + k] = src[p] / (k + 1);
    std::vector<unsigned char> three(static_cast<size_t>(c.out_rows) * (c.out_cols * 3 + 1));
    ASSERT_TRUE(ImageTransformer::resizeBilinear(src3, 2, 3, 10, three.data(), c.out_rows,
                                                 c.out_cols, c.out_cols * 3 + 1, 3));
    EXPECT_EQ(three[static_cast<size_t>(c.i * (c.out_cols * 3 + 1) + c.j * 3)], c.want);
  }
  unsigned char out[4];
  EXPECT_FALSE(ImageTransformer::resizeBilinear(src, 2, 3, 2, out, 1, 1, 0, 1));  // short rows
  EXPECT_FALSE(ImageTransformer::resizeBilinear(src, 2, 3, 0, out, 1, 1, 0, 2));

  // Two interleaved channels: (1, 3) has mean 2 and deviation 1; a flat
  // channel keeps deviation 1.
  float values[4] = {1, 5, 3, 5};
  ASSERT_TRUE(ImageTransformer::standardize(values, 2, 2));
  EXPECT_FLOAT_EQ(values[0], -1.0f);
  EXPECT_FLOAT_EQ(values[2], 1.0f);
  EXPECT_FLOAT_EQ(values[1], 0.0f);
  EXPECT_FLOAT_EQ(values[3], 0.0f);
  EXPECT_FALSE(ImageTransformer::standardize(values, 0, 2));
}

struct EyePackage {
  std::string bytes;
  ModelPackage package;
  explicit EyePackage(std::array<int, 4> input = {1, 1, 32, 48}, const char* entry = kEntry) {
    dz_test::RegisterScriptedNetwork();
    dz_test::ScriptBook::Instance().Clear();
    dz_test::NetworkScript& script = dz_test::ScriptBook::Instance()[kEntry];
    script.input_shape = input;
    script.runs = {Scores(0.5f)};  // the creation's probe
    bytes = dz_test::WriteDetectorPackage("M_Eye", {}, {entry});
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(package.LoadFromMemory(begin, begin + bytes.size()), 0);
    cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);
  }
  dz_test::NetworkScript& Script() { return dz_test::ScriptBook::Instance()[kEntry]; }
};

// A face whose 21 points are the template scaled by s and moved by (dx, dy).
du_zadero_106_t Face(int id, float s, float dx, float dy) {
  du_zadero_106_t f{};
  f.ID = id;
  const auto& t = face_template_21();
  const int single[21][2] = {{33, 33}, {35, 65}, {37, 67},  {38, 68}, {40, 70},   {42, 42},
                             {52, 52}, {55, 55}, {58, 58},  {61, 61}, {82, 82},   {49, 49},
                             {83, 83}, {87, 87}, {98, 102}, {93, 93}, {104, 104}, {105, 105},
                             {46, 46}, {84, 84}, {90, 90}};
  for (int i = 0; i < 21; ++i) {
    for (int k : single[i]) f.points_array[k] = gx_pointf_t{t[i].x * s + dx, t[i].y * s + dy};
  }
  return f;
}

cv_image_t Record(const cv::Mat& m, int format = CV_PIX_FMT_GRAY8) {
  cv_image_t image{};
  image.data = m.data;
  image.pixel_format = format;
  image.width = m.cols;
  image.height = m.rows;
  image.stride = static_cast<int>(m.step);
  return image;
}

// The bundled photograph (tests/data/astronaut.png) in BGR.
cv::Mat AstronautBgr() {
  static const std::vector<uint8_t> rgb = velrix_test::photo_rgb(512, 512);
  if (rgb.empty()) return cv::Mat();
  cv::Mat bgr;
  cv::cvtColor(cv::Mat(512, 512, CV_8UC3, const_cast<uint8_t*>(rgb.data())), bgr,
               cv::COLOR_RGB2BGR);
  return bgr;
}

cv::Mat Astronaut() {
  cv::Mat bgr = AstronautBgr(), grey;
  if (!bgr.empty()) cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

TEST(EyeState, PatchMatchesATranscriptionOnThePhotograph) {
  cv::Mat grey = Astronaut();
  ASSERT_FALSE(grey.empty());
  // A padded view: rows are read at the image's stride.
  cv::Mat padded(grey.rows, grey.cols + 24, CV_8UC1, cv::Scalar(0));
  grey.copyTo(padded(cv::Rect(0, 0, grey.cols, grey.rows)));
  const cv::Mat view = padded(cv::Rect(0, 0, grey.cols, grey.rows));
  // A scale and offset that put no sample exactly between two pixels.
  const du_zadero_106_t face = Face(1, 1.73f, 130.37f, 60.21f);
  const std::array<PointF, 21> points = face_points_21(face);
  PartExtractorEyeRight extractor;
  ASSERT_EQ(extractor.patchWidth(), 48);
  ASSERT_EQ(extractor.patchHeight(), 32);
  EXPECT_EQ(extractor.x(), 85);
  EXPECT_EQ(extractor.y(), 28);
  std::vector<unsigned char> patch;
  ASSERT_EQ(extractor.extract(view.data, view.rows, view.cols, static_cast<int>(view.step), points,
                              patch),
            1);
  // Transcription: the similarity by an SVD solve of the stacked system,
  // nearest samples, then each row mirrored.
  const auto& t = face_template_21();
  const int anchors[3] = {8, 17, 9};
  cv::Mat A(6, 4, CV_64F), b(6, 1, CV_64F), m;
  for (int i = 0; i < 3; ++i) {
    const double px = t[anchors[i]].x - 85, py = t[anchors[i]].y - 28;
    A.at<double>(2 * i, 0) = px, A.at<double>(2 * i, 1) = py, A.at<double>(2 * i, 2) = 1,
                        A.at<double>(2 * i, 3) = 0;
    A.at<double>(2 * i + 1, 0) = py, A.at<double>(2 * i + 1, 1) = -px,
                            A.at<double>(2 * i + 1, 2) = 0, A.at<double>(2 * i + 1, 3) = 1;
    b.at<double>(2 * i) = points[anchors[i]].x;
    b.at<double>(2 * i + 1) = points[anchors[i]].y;
  }
  cv::solve(A, b, m, cv::DECOMP_SVD);
  const double a = m.at<double>(0), bb = m.at<double>(1), tx = m.at<double>(2),
               ty = m.at<double>(3);
  int differing = 0;
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 48; ++c) {
      const double x = a * c + bb * r + tx, y = -bb * c + a * r + ty;
      const int want = grey.at<unsigned char>(static_cast<int>(std::floor(y + 0.5)),
                                              static_cast<int>(std::floor(x + 0.5)));
      differing += patch[r * 48 + (47 - c)] != want;
    }
  }
  // Float against double: a sample exactly between pixels may round apart.
  EXPECT_LE(differing, 2);
  // Coincident anchors give no patch.
  std::array<PointF, 21> same = points;
  same[9] = same[8];
  same[17] = same[8];
  EXPECT_EQ(
      extractor.extract(view.data, view.rows, view.cols, static_cast<int>(view.step), same, patch),
      0);
}

// Frames scoring `open` after one at 0.9, still; the value after each.
template <typename Step>
std::vector<Step> AfterAnOpenEye(std::vector<std::pair<float, float>> scores) {
  std::vector<Step> steps = {{0.9f, 1, 0, 0}};
  for (const auto& s : scores) steps.push_back({s.first, 1, 0, s.second});
  return steps;
}

// A jump of 30 at the second frame, then still: the last twenty speeds hold
// the jump through the 21st frame and no longer at the 22nd.
template <typename Step>
std::vector<Step> ClosingAfterAJump() {
  std::vector<Step> steps = {{0.9f, 1, 0, 0}};
  for (int f = 2; f <= 20; ++f) steps.push_back({0.9f, 1, 30, 0});
  steps.push_back({0.2f, 1, 30, 0});
  steps.push_back({0.2f, 1, 30, 0.7f});
  return steps;
}

TEST(EyeState, ClosingValueOverScriptedScores) {
  cv::Mat grey = Astronaut();
  ASSERT_FALSE(grey.empty());
  cv_image_t image = Record(grey);
  struct Step {
    float open;
    int id;
    float dx;    // face shift against the first frame
    float want;  // closing value after the frame
    int jumped = 0;  // of the 21 points, the first `jumped` (brows) moved 30 to the right
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"drop in a still face", {{0.9f, 1, 0, 0}, {0.2f, 1, 0, 0.7f}}},
      {"rising scores", {{0.2f, 1, 0, 0}, {0.9f, 1, 0, 0}}},
      {"small drop", {{0.5f, 1, 0, 0}, {0.485f, 1, 0, 0}}},
      {"drop just over the floor", {{0.5f, 1, 0, 0}, {0.475f, 1, 0, 0.025f}}},
      // Motion is twice the fifth-largest point shift over the pupil distance
      // (97.6 here): 5.5 gives 0.113, 8.5 gives 0.174 (over 0.15).
      {"slow shift", {{0.9f, 1, 0, 0}, {0.2f, 1, 5.5f, 0.7f}}},
      {"shift just too fast", {{0.9f, 1, 0, 0}, {0.2f, 1, 8.5f, 0}}},
      // Four points jumping are outliers; a fifth makes it motion.
      {"four points jump", {{0.9f, 1, 0, 0}, {0.2f, 1, 0, 0.7f, 4}}},
      {"five points jump", {{0.9f, 1, 0, 0}, {0.2f, 1, 0, 0, 5}}},
      // Motion is against the frame before, not the first one.
      {"two slow shifts", {{0.9f, 1, 0, 0}, {0.9f, 1, 5.5f, 0}, {0.2f, 1, 11, 0.7f}}},
      // The last fifteen scores count: the 0.9 is the fifteenth back, then
      // the sixteenth.
      {"fifteen scores", AfterAnOpenEye<Step>({{0.5f, 0.4f}, {0.5f, 0.4f}, {0.5f, 0.4f}, {0.5f, 0.4f},
                                              {0.5f, 0.4f}, {0.5f, 0.4f}, {0.5f, 0.4f}, {0.5f, 0.4f},
                                              {0.5f, 0.4f}, {0.5f, 0.4f}, {0.5f, 0.4f}, {0.5f, 0.4f},
                                              {0.5f, 0.4f}, {0.2f, 0.7f}, {0.2f, 0.3f}})},
      {"twenty speeds", ClosingAfterAJump<Step>()},
      {"motion", {{0.9f, 1, 0, 0}, {0.2f, 1, 30, 0}, {0.2f, 1, 30, 0}}},
      {"id change", {{0.9f, 1, 0, 0}, {0.2f, 2, 0, 0}, {0.1f, 2, 0, 0.1f}}},
      {"border", {{0.9f, 1, 0, 0}, {0.2f, 1, -400, 0}, {0.2f, 1, 0, 0.7f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EyePackage eye;
    EyeStateHandle* handle = nullptr;
    ASSERT_EQ(eye_state_create(&eye.package, &handle, 0), 0);
    eye.Script().runs.resize(1);  // the creation's probe ran first
    for (const Step& s : c.steps) {
      if (s.dx > -100) eye.Script().runs.push_back(Scores(s.open));
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      du_zadero_106_t face = Face(s.id, 1.7f, 130.0f + s.dx, 60.0f);
      // The first five of the 21 points: 33 and the brow midpoints.
      const int brows[5][2] = {{33, 33}, {35, 65}, {37, 67}, {38, 68}, {40, 70}};
      const du_zadero_106_t still = face;
      for (int j = 0; j < s.jumped; ++j) {
        for (int k : brows[j]) face.points_array[k].x = still.points_array[k].x + 30;
      }
      float value = -1;
      ASSERT_EQ(eye_state_run(handle, &image, &face, &value), 0);
      EXPECT_NEAR(value, s.want, 1e-5) << i;
    }
    eye_state_destroy(handle);
  }
}

TEST(EyeState, ColourFramesAreMadeGrey) {
  cv::Mat bgr = AstronautBgr();
  ASSERT_FALSE(bgr.empty());
  cv_image_t image = Record(bgr, CV_PIX_FMT_BGR888);
  EyePackage eye;
  EyeStateHandle* handle = nullptr;
  ASSERT_EQ(eye_state_create(&eye.package, &handle, 1u << 24), 0);
  EXPECT_TRUE(handle->keepOnIdChange);
  eye.Script().runs = {Scores(0.5f), Scores(0.9f), Scores(0.3f)};
  float value = 0;
  const du_zadero_106_t a = Face(1, 1.7f, 130, 60), b = Face(2, 1.7f, 130, 60);
  ASSERT_EQ(eye_state_run(handle, &image, &a, &value), 0);
  // A new id keeps the history when the creation asked for it.
  ASSERT_EQ(eye_state_run(handle, &image, &b, &value), 0);
  EXPECT_NEAR(value, 0.6f, 1e-5);
  EXPECT_EQ(eye_state_run(nullptr, &image, &a, &value), -2);
  EXPECT_EQ(eye_state_run(handle, nullptr, &a, &value), -1);
  eye_state_destroy(handle);
}

TEST(EyeState, CreationRefusals) {
  EyeStateHandle* handle = nullptr;
  EXPECT_EQ(eye_state_create(nullptr, &handle, 0), -1);
  {
    EyePackage eye;
    EXPECT_EQ(eye_state_create(&eye.package, nullptr, 0), -1);
  }
  testing::internal::CaptureStderr();
  {
    EyePackage missing({1, 1, 32, 48}, "other_entry");
    EXPECT_EQ(eye_state_create(&missing.package, &handle, 0), -8);
  }
  {
    EyePackage wrong_input({1, 1, 32, 32});
    EXPECT_EQ(eye_state_create(&wrong_input.package, &handle, 0), -8);
  }
  {
    EyePackage short_output;
    short_output.Script().runs = {{{"loss_layer_1", {1, 1, 1, 1}, {0.0f}},
                                   {"loss_layer_1_hack", {1, 2, 1, 1}, {0.0f, 1.0f}}}};
    EXPECT_EQ(eye_state_create(&short_output.package, &handle, 0), -8);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cnn model not found"), std::string::npos) << err;
  EXPECT_EQ(handle, nullptr);
}

TEST(EyeState, FaceActionStateOwnsItsClassifier) {
  EyePackage eye;
  dovoradad::FaceActionState state(3, nullptr);
  EXPECT_EQ(state.eyeState, nullptr);
  EXPECT_EQ(dovoradad::eye_state_attach(state, nullptr), 0);
  EXPECT_EQ(dovoradad::eye_state_attach(state, &eye.package), 1);
  EXPECT_NE(state.eyeState, nullptr);
  EXPECT_EQ(dovoradad::eye_state_attach(state, &eye.package), 0);  // slot taken
  // The state's destructor releases it (the leak check would tell).
}

}  // namespace
