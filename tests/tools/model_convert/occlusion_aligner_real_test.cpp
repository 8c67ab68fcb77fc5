// The converted open face networks through the occlusion aligner: the
// detector network's box on the bundled photograph aligned as a new face (in
// BGR and RGB order), then re-aligned from its own key points as a tracked
// face. And the converted iris network: against its graph, and as the
// eyeball model on that aligned face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "AlignerOcclusion.h"
#include "cv_common_face_alignment.h"
#include "engine_config.h"
#include "eye_packages.h"
#include "face_packages.h"
#include "face_reference.h"
#include "model_package.h"
#include "model_resource.h"
#include "tfjs_kit.h"
#include "tfjs_reference.h"

namespace {

caffe::NetParameter Member(ModelPackage* p, const std::string& name) {
  protector::EntryPtr e = protector::find_entry(*p->GetEntries(), name);
  caffe::NetParameter net;
  if (e == nullptr || e->Data() == nullptr || !net.ParseFromArray(e->Data(), static_cast<int>(e->Size())))
    ADD_FAILURE() << "member " << name;
  return net;
}

// The astronaut photograph in BGR and RGB order, the converted face
// packages, and the detector network's own box on the face, decoded as the
// network-level test does, so that every check starts from the same
// rectangle. Loaded and detected once for the suite: the tests only read
// them.
class AstronautFace : public ::testing::Test {
 protected:
  struct Shared {
    ModelPackage outer;
    ModelPackage *detect = nullptr, *align = nullptr;
    EngineConfig config{};
    model_convert::RgbImage photo;
    std::vector<unsigned char> bgr;
    cv_rect_t box{};
    std::string error;  // empty when ready
  };

  static void SetUpTestSuite() {
    shared_ = new Shared;
    shared_->error = Prepare(*shared_);
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  static std::string Prepare(Shared& s) {
    const std::string dir = DZ_REAL_MODELS_DIR;
    if (!tfjs_kit::ReadFileOrEmpty(dir + "/ERROR.txt").empty())
      return tfjs_kit::ReadFileOrEmpty(dir + "/ERROR.txt");
    if (s.outer.LoadFromFile((dir + "/face_video.model").c_str()) != 0)
      return dir + "/face_video.model: run scripts/setup-deps.sh, then build dz_real_models";
    if (s.outer.GetSubPackage("face_detect.model", &s.detect) != 0) return "no face_detect.model";
    if (s.outer.GetSubPackage("face_align.model", &s.align) != 0) return "no face_align.model";
    // Convolution algorithms in their fixed order: choosing them by timing
    // costs more than the few forwards of a test.
    s.config.algorithm_mode = 0;
    if (cv_common_model_set_net_options(s.align, nullptr, 0, &s.config) != 0)
      return "net options refused";
    s.photo = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
    s.bgr = s.photo.rgb;
    for (size_t i = 0; i + 2 < s.bgr.size(); i += 3) std::swap(s.bgr[i], s.bgr[i + 2]);
    int w = 0, h = 0;
    double scale = 0;
    const std::vector<float> blob = model_convert::DetectorInput(s.photo, 128, &w, &h, &scale, 1);
    const auto det = model_convert::RunOnEngine(
        model_convert::ConvertedNet{Member(s.detect, "blazeface_rpn/rel.prototxt.bin"),
                                    Member(s.detect, "blazeface_rpn/model.bin"),
                                    {}},
        blob, 1, 1, h, w, {"score_s8", "delta_s8", "score_s16", "delta_s16"});
    const std::vector<model_convert::Detection> found =
        model_convert::DecodeDetector(det, w, h, scale, 0.7);
    if (found.empty()) return "the detector network found no face";
    const std::array<double, 4>& b = found.front().box;
    s.box = cv_rect_t{static_cast<int>(b[0]), static_cast<int>(b[1]), static_cast<int>(b[2]),
                      static_cast<int>(b[3])};
    return "";
  }

  void SetUp() override {
    ASSERT_TRUE(shared_->error.empty()) << shared_->error;
    detect_ = shared_->detect;
    align_ = shared_->align;
    photo_ = shared_->photo;
    frame_.data = shared_->bgr.data();
    frame_.pixel_format = CV_PIX_FMT_BGR888;
    frame_.width = photo_.width;
    frame_.height = photo_.height;
    frame_.stride = 3 * photo_.width;
    box_ = shared_->box;
  }

  static Shared* shared_;
  ModelPackage *detect_ = nullptr, *align_ = nullptr;
  model_convert::RgbImage photo_;
  cv_image_t frame_{};
  cv_rect_t box_{};
};

AstronautFace::Shared* AstronautFace::shared_ = nullptr;

TEST_F(AstronautFace, OcclusionAlignerPointsLandOnHandLabelledFeatures) {
  cv_image_t& frame = frame_;
  cv_image_t rgb_frame = frame;
  rgb_frame.data = const_cast<unsigned char*>(photo_.rgb.data());
  rgb_frame.pixel_format = CV_PIX_FMT_RGB888;
  const cv_rect_t box = box_;

  vizov::AlignerOcclusion aligner(align_, 0);
  EXPECT_EQ(aligner.GetAlignmentPointCount(), 106);
  vizov::landmarks_result face, face_rgb;
  vizov::landmarks_result* results[] = {&face};
  aligner.AlignBatch(&frame, {box}, results, 0);
  vizov::landmarks_result* rgb_results[] = {&face_rgb};
  aligner.AlignBatch(&rgb_frame, {box}, rgb_results, 0);

  const nlohmann::json labels = nlohmann::json::parse(
      tfjs_kit::ReadFileOrEmpty(std::string(DZ_TEST_DATA_DIR) + "/astronaut_face_labels.json"));
  const std::pair<const char*, int> features[] = {{"left_pupil", 104},       {"right_pupil", 105},
                                                  {"mouth_left_corner", 84}, {"mouth_right_corner", 90},
                                                  {"nose_tip", 46},          {"chin", 16}};
  auto expect_on_labels = [&](const vizov::landmarks_result& r, const char* when) {
    EXPECT_GE(r.score, 5.0f) << when;  // the face flag's logit
    ASSERT_EQ(r.points.size(), 106u) << when;
    for (const auto& [name, index] : features) {
      const double x = r.points[index].x, y = r.points[index].y;
      EXPECT_LE(std::hypot(x - labels[name][0].get<double>(), y - labels[name][1].get<double>()), 4.0)
          << when << ": " << name << " at (" << x << ", " << y << ")";
    }
  };
  expect_on_labels(face, "new face");
  // The same frame in RGB order gives the same patch planes.
  for (size_t i = 0; i < face.points.size(); ++i) {
    EXPECT_NEAR(face_rgb.points[i].x, face.points[i].x, 1e-3);
    EXPECT_NEAR(face_rgb.points[i].y, face.points[i].y, 1e-3);
  }
  // Tracked: re-aligned from its own points on the mean pose.
  aligner.Align(&frame, results, 1);
  expect_on_labels(face, "tracked face");
}

// The eyeball model of the converted iris network on the aligned face: its
// two iris centres on the pupils of the face points (104 and 105, the
// centres of the mesh's eye rings; the astronaut looks into the camera) and
// on the hand-labelled pupils.
TEST_F(AstronautFace, EyeballModelPutsTheIrisCentresOnThePupils) {
  vizov::AlignerOcclusion aligner(align_, 0);
  vizov::landmarks_result face;
  vizov::landmarks_result* results[] = {&face};
  aligner.AlignBatch(&frame_, {box_}, results, 0);
  ASSERT_EQ(face.points.size(), 106u);
  ASSERT_EQ(face.matrix.size(), 9u);

  // The face record as the face tracker hands it on: the image-to-patch
  // matrix and the points in patch pixels.
  cv_landmarks_extra_t record{};
  std::copy(face.matrix.begin(), face.matrix.end(), record.transform);
  std::vector<float> patch_points;
  const float* m = record.transform;
  for (const vizov::landmark_point& p : face.points) {
    const float d = m[6] * p.x + m[7] * p.y + m[8];
    patch_points.push_back((m[0] * p.x + m[1] * p.y + m[2]) / d);
    patch_points.push_back((m[3] * p.x + m[4] * p.y + m[5]) / d);
    patch_points.push_back(0.f);
  }
  record.extra_points = patch_points.data();
  record.extra_point_count = 106;
  record.extra_value = 192;

  const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/eyeball.model";
  cv_common_model_t package = nullptr;
  ASSERT_EQ(cv_common_model_load(path.c_str(), &package), 0)
      << path << ": run scripts/setup-deps.sh, then build the dz_real_models target";
  EngineConfig config{};
  config.algorithm_mode = 0;  // fixed algorithm order: no timing runs for one forward
  ASSERT_EQ(cv_common_model_set_net_options(package, nullptr, 0, &config), 0);
  vizov::EyeballAligner* eyeball = nullptr;
  ASSERT_EQ(cv_common_alignment_eyeball_create(package, &eyeball), 0);
  cv_landmarks_t eyes{};
  ASSERT_EQ(cv_common_alignment_eyeball_align(eyeball, &frame_, 112, 112, &record, -1, &eyes), 0);
  ASSERT_EQ(eyes.point_count, 2);
  const nlohmann::json labels = nlohmann::json::parse(
      tfjs_kit::ReadFileOrEmpty(std::string(DZ_TEST_DATA_DIR) + "/astronaut_face_labels.json"));
  for (int k = 0; k < 2; ++k) {
    const vizov::landmark_point& pupil = face.points[static_cast<size_t>(104 + k)];
    const double x = eyes.points[3 * k], y = eyes.points[3 * k + 1];
    EXPECT_LE(std::hypot(x - pupil.x, y - pupil.y), 2.0)
        << "eye " << k << " at (" << x << ", " << y << "), face point at (" << pupil.x << ", "
        << pupil.y << ")";
    const nlohmann::json& label = labels[k == 0 ? "left_pupil" : "right_pupil"];
    EXPECT_LE(std::hypot(x - label[0].get<double>(), y - label[1].get<double>()), 2.0)
        << "eye " << k << " at (" << x << ", " << y << "), labelled at " << label.dump();
  }
  cv_common_alignment_eyeball_release_result(&eyes);
  cv_common_alignment_eyeball_destroy(eyeball);
  cv_common_model_destroy(package);
}

model_convert::IrisModel CachedIrisModel() {
  return model_convert::LoadIrisModel(DZ_MODEL_CACHE_DIR);
}

model_convert::TfGraph IrisGraph(const model_convert::IrisModel& m) {
  return model_convert::ReadTfjsGraph(m.json, [&](const std::string&) { return m.weights; });
}

constexpr const char* kIrisNode = "StatefulPartitionedCall/model/conv_iris/BiasAdd";

// Both heads of the converted iris network against the graph in double
// precision on the same picture.
TEST(IrisConversion, NetworkMatchesItsGraph) {
  const model_convert::IrisModel model = CachedIrisModel();
  const auto worst = tfjs_kit::WorstRelativeDifference(
      model_convert::ConvertIrisRaw(model), IrisGraph(model), model_convert::kIrisSide, 0.0, 1.0,
      {{kIrisNode, "iris"},
       {"StatefulPartitionedCall/model/conv_eyes_contours_and_brows/BiasAdd", "contours"}});
  for (const auto& [blob, w] : worst) {
    EXPECT_GE(w, 0.0) << blob << ": size differs from the graph's";
    EXPECT_LE(w, 1e-4) << blob;
  }
}

// The eyeball model's network cuts its 64 x 128 plane into two eyes, mirrors
// the right one, and maps the mirrored centre back: against the graph run on
// the two halves cut and mirrored here.
TEST(IrisConversion, EyeballNetworkRunsBothHalves) {
  const model_convert::IrisModel model = CachedIrisModel();
  const int n = model_convert::kIrisSide;
  std::mt19937 rng(211);
  std::vector<float> plane(static_cast<size_t>(n) * 2 * n);
  for (float& v : plane) v = static_cast<float>(-2.0 + 4.0 * (rng() % 1001) / 1000.0);
  const auto got = model_convert::RunOnEngine(model_convert::ConvertEyeball(model), plane, 1, 1, n,
                                              2 * n, {"eyes_out"});
  const model_convert::TfGraph graph = IrisGraph(model);
  double want[4];
  for (int half = 0; half < 2; ++half) {
    tfjs_kit::Tensor eye{n, n, 3, {}};
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int col = half == 0 ? x : 2 * n - 1 - x;
        const double v = static_cast<double>(plane[static_cast<size_t>(y) * 2 * n + col]) *
                             model_convert::kEyePatchDeviation +
                         model_convert::kEyePatchMean;
        for (int c = 0; c < 3; ++c) eye.v.push_back(v);
      }
    const tfjs_kit::Tensor iris = tfjs_kit::EvaluateGraph(graph, eye, {kIrisNode}).at(kIrisNode);
    want[2 * half] = half == 0 ? iris.v[0] - 0.5 : 2 * n - 0.5 - iris.v[0];
    want[2 * half + 1] = iris.v[1] - 0.5;
  }
  ASSERT_EQ(got.at("eyes_out").size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_LE(std::fabs(got.at("eyes_out")[k] - want[k]) / std::max(1.0, std::fabs(want[k])), 1e-4)
        << "value " << k << ": " << got.at("eyes_out")[k] << " against " << want[k];
  }
}

}  // namespace
