// The face tracker on the portrait set (portrait_set.h): on every portrait,
// image mode reports every face and video mode keeps it on every frame, with
// the eyes, nose tip, mouth corners and chin within 8% of the eye distance of
// dlib's reference points; the turned heads' pose within 5 degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "cv_common_model.h"
#include "portrait_set.h"
#include "track106/GXTracker106.h"

namespace portrait_set_test {

using portrait_set::Portrait;

constexpr uint32_t kVideoCalling = 1u << 16;  // video mode, tracking on the calling thread
constexpr uint32_t kImage = 1u << 18;
// Limit of each feature's distance from the reference, in eye distances.
constexpr double kLimit = 0.08;

class PortraitSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = DZ_REAL_MODELS_DIR;
    std::ifstream error(dir + "/ERROR.txt");
    if (error) ADD_FAILURE() << std::string(std::istreambuf_iterator<char>(error), {});
    EXPECT_EQ(cv_common_model_load((dir + "/face_video.model").c_str(), &model_), 0)
        << "run scripts/setup-deps.sh, then build the dz_real_models target";
    // The fixed algorithm order, not a choice by timing at every load: see
    // tracker106_real_test.cpp. The package keeps a pointer to the settings.
    config_.thread_count = 1;
    config_.algorithm_mode = 1;
    for (const char* sub : {"face_detect.model", "face_align.model", "face_pose.model"}) {
      cv_common_model_t part = nullptr;
      if (model_ == nullptr) break;
      EXPECT_EQ(cv_common_model_get_sub_package(model_, sub, &part), 0);
      EXPECT_EQ(cv_common_model_set_net_options(part, nullptr, 0, &config_), 0);
    }
    photo_ = new face_motion::Photo(face_motion::LoadPhoto());
  }
  static void TearDownTestSuite() {
    cv_common_model_destroy(model_);
    model_ = nullptr;
    delete photo_;
  }
  void SetUp() override {
    ASSERT_NE(model_, nullptr);
    ASSERT_GT(photo_->width, 0);
    ASSERT_GT(portrait_set::PhotoReference().EyeDistance(), 30.0) << "tests/data/astronaut_dlib68.json";
  }

  static std::unique_ptr<dovoradad::GXTracker106> Tracker(uint32_t config) {
    auto t = std::make_unique<dovoradad::GXTracker106>(config, false);
    EXPECT_EQ(t->addModel(model_), 0);
    return t;
  }

  static std::vector<du_zadero_face_t> Track(dovoradad::GXTracker106& t, const face_motion::Frame& f) {
    const std::vector<uint8_t> bgr = face_motion::Convert(f, "bgr");
    EXPECT_EQ(t.track(bgr.data(), 5, f.width, f.height, f.width * 3, 0, DU_ZADERO_FACE_DETECT), 0);
    const auto* faces = static_cast<const du_zadero_face_t*>(t.results());
    const int n = faces != nullptr ? t.resultCount.load() : 0;
    return std::vector<du_zadero_face_t>(faces, faces + n);
  }

  // Every face of the portrait found once; with `points`, each feature
  // within its limit of dlib's reference.
  static void ExpectFaces(const Portrait& p, const std::vector<du_zadero_face_t>& faces, bool points = true) {
    ASSERT_EQ(faces.size(), p.faces.size());
    std::vector<const portrait_set::Reference*> matched;
    for (const du_zadero_face_t& face : faces) {
      const float* xy = &face.face106.points_array[0].x;
      const portrait_set::Reference* ref = portrait_set::Nearest(p.faces, xy);
      ASSERT_NE(ref, nullptr);
      EXPECT_EQ(std::count(matched.begin(), matched.end(), ref), 0) << "two results on one face";
      matched.push_back(ref);
      if (!points) continue;
      const auto errors = portrait_set::Errors(*ref, xy);
      for (int i = 0; i < portrait_set::kFeatureCount; ++i) {
        // The chin of a turned head is a silhouette point that the
        // reference's surface does not model.
        if (i == portrait_set::kChin && p.head && p.yaw != 0.0) continue;
        const int k = portrait_set::k106Index[i];
        EXPECT_LE(errors[i], kLimit) << portrait_set::kFeatureName[i] << " at " << xy[2 * k] << ", "
                                        << xy[2 * k + 1] << ", reference " << ref->at[i][0] << ", " << ref->at[i][1];
      }
    }
  }

  static cv_common_model_t model_;
  static EngineConfig config_;
  static face_motion::Photo* photo_;
};

cv_common_model_t PortraitSet::model_ = nullptr;
EngineConfig PortraitSet::config_{};
face_motion::Photo* PortraitSet::photo_ = nullptr;

// The face tracker keeps a face whose aligner score reaches 1.0. The score
// is the mesh network's face-flag logit: as a probability it would round to
// 1.0 only for the clearest faces (a logit above about 16.6) and drop a face
// like this turned-down head, scored 14.6, on every frame that re-aligns it.
TEST_F(PortraitSet, AFaceConfirmedShortOfCertaintyIsKept) {
  const Portrait p = portrait_set::Find(*photo_, "head pitched +20");
  ASSERT_GT(p.frame.width, 0);
  auto still = Tracker(kImage);
  const std::vector<du_zadero_face_t> found = Track(*still, p.frame);
  ASSERT_EQ(found.size(), 1u);
  const float score = found[0].face106.score;
  EXPECT_GE(score, 1.0f);
  EXPECT_LT(1.0f / (1.0f + std::exp(-score)), 1.0f) << score;
  auto video = Tracker(kVideoCalling);
  for (int f = 0; f < 8; ++f) EXPECT_EQ(Track(*video, p.frame).size(), 1u) << f;
}

// Image mode detects afresh on every picture: one tracker serves them all.
// On the photograph itself, where the points come from the detector's own
// box, the hand-labelled features hold to 4 pixels as well.
TEST_F(PortraitSet, ImageModeFindsEveryFace) {
  auto still = Tracker(kImage);
  for (const Portrait& p : portrait_set::MakeSet(*photo_)) {
    SCOPED_TRACE(p.name);
    const std::vector<du_zadero_face_t> faces = Track(*still, p.frame);
    ExpectFaces(p, faces);
    if (p.name != "photograph" || faces.size() != 1) continue;
    const std::vector<face_motion::Feature> labels = face_motion::LoadFeatures();
    EXPECT_EQ(labels.size(), 6u);
    for (const face_motion::Feature& f : labels) {
      const gx_pointf_t q = faces[0].face106.points_array[f.index];
      EXPECT_LE(std::hypot(q.x - f.x, q.y - f.y), 4.0) << f.name << " at " << q.x << ", " << q.y;
    }
  }
}

// Video mode: a detection frame, then tracking frames, the face kept on
// every one. The detection frame aligns from the detector's upright box
// alone (a face rolled by 30 degrees lands loosely); the tracking frames
// align from the face's own points and are measured.
TEST_F(PortraitSet, VideoModeKeepsEveryFaceOnEveryFrame) {
  auto video = Tracker(kVideoCalling);
  for (const Portrait& p : portrait_set::MakeSet(*photo_)) {
    SCOPED_TRACE(p.name);
    video->reset();
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(f);
      ExpectFaces(p, Track(*video, p.frame), f > 0);
    }
  }
}

// The rendered heads' pose (image mode, no hold between pictures): yaw,
// pitch and roll within 5 degrees of the turn.
TEST_F(PortraitSet, HeadPoseFollowsTheTurn) {
  auto still = Tracker(kImage);
  int heads = 0;
  for (const Portrait& p : portrait_set::MakeSet(*photo_)) {
    if (!p.head) continue;
    SCOPED_TRACE(p.name);
    ++heads;
    const std::vector<du_zadero_face_t> faces = Track(*still, p.frame);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(faces[0].face106.yaw, p.yaw, 5.0);
    EXPECT_NEAR(faces[0].face106.pitch, p.pitch, 5.0);
    EXPECT_NEAR(faces[0].face106.roll, 0.0, 5.0);
  }
  EXPECT_EQ(heads, 5);
}

}  // namespace portrait_set_test
