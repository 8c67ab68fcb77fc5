// The face tracking C interface: creation of every handle kind, options and
// their read-backs, the template handles' per-frame calls and records.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "TrackerTemplateFacial.h"
#include "TwoCombinedAlignment.h"
#include "compact_track/TrackerAlignment.h"
#include "cv_common_tracking_template.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "template_kit.h"
#include "vizov/compact_track/tracker_builder.h"

namespace face_tracking_api_test {
namespace {

using template_test::FaceWorld;
using template_test::Sim;
using template_test::TemplatePackage;
using template_test::WorldAligner;
using vizov::template_facial_result;
using Detection = cv_detection_result_t;

// Finds the faces of a world.
class WorldFaces : public vizov::DetectorBase<Detection> {
 public:
  explicit WorldFaces(std::shared_ptr<const FaceWorld> world) : world_(std::move(world)) {}
  bool Init(ModelPackage*) override { return true; }
  bool InitFromModel(ModelPackage*) override { return true; }
  int Detect(const cv_image_t* image, Detection** out, int* count) override {
    width = image->width;
    height = image->height;
    const std::vector<cv_rect_t> faces = world_->faces(image->timestamp_sec);
    *count = static_cast<int>(faces.size());
    *out = faces.empty() ? nullptr : new Detection[faces.size()]();
    for (size_t i = 0; i < faces.size(); ++i) {
      (*out)[i].rect = faces[i];
      (*out)[i].score = 0.9f;
    }
    return 0;
  }
  // The size of the last image detected on.
  std::atomic<int> width{0}, height{0};

 private:
  std::shared_ptr<const FaceWorld> world_;
};

// Facial template trackers over a world aligner and the simulated network.
class WorldFacialFactory : public vizov::TrackerBaseFactory<Detection, template_facial_result> {
 public:
  WorldFacialFactory(std::shared_ptr<const FaceWorld> world, ModelPackage* templ)
      : world_(std::move(world)), template_(templ) {}
  std::unique_ptr<vizov::TrackerBase<Detection, template_facial_result>> Create() override {
    return std::make_unique<vizov::TrackerTemplateFacial>(
        std::make_shared<WorldAligner>(world_), std::make_shared<vizov::TemplateCore>(template_));
  }

 private:
  std::shared_ptr<const FaceWorld> world_;
  ModelPackage* template_;
};

class FaceTrackingApiTest : public template_test::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    world_ = std::make_shared<FaceWorld>();
    world_->faces = [](int64_t f) {
      f = std::min<int64_t>(f, 30);  // the face stops at frame 30
      return std::vector<cv_rect_t>{{20 + static_cast<int>(2 * f), 20, 60 + static_cast<int>(2 * f), 60}};
    };
    detector_ = std::make_unique<WorldFaces>(world_);
    templ_ = std::make_unique<TemplatePackage>(template_test::BaseSettings());
    dz_test::NetworkScript& align = Script("align");
    align.input_shape = {1, 3, 32, 32};
    align.runs = {{face_test::Blob("points", {1, 8, 1, 1}, {8, 8, 24, 8, 16, 20, 16, 26}),
                   face_test::Blob("score", {1, 1, 1, 1}, {0.9f})}};
    align_ = std::make_unique<detect_test::Package>(
        "M_Align",
        std::vector<std::pair<std::string, std::string>>{
            {"param", R"({"mean_pose": [[8, 8], [24, 8], [16, 20], [16, 26]], "has_score": true,
                          "align_threshold": 0.3})"}},
        std::vector<std::string>{"align"});
  }
  cv_template_tracker_t* WorldHandle(unsigned flags) {
    WorldFacialFactory factory(world_, templ_->get());
    return vizov::create_tracker_from_factory(factory, detector_.get(), flags).release();
  }
  cv_image_t* Frame(int64_t index) {
    frame_.timestamp_sec = index;
    return &frame_;
  }

  std::shared_ptr<FaceWorld> world_;
  std::unique_ptr<WorldFaces> detector_;
  std::unique_ptr<TemplatePackage> templ_;
  std::unique_ptr<detect_test::Package> align_;
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(160 * 120, 90);
  cv_image_t frame_ = detect_test::ImageOver(pixels_, 160, 120, CV_PIX_FMT_GRAY8);
};

TEST_F(FaceTrackingApiTest, CreateEntriesRefuseMissingArgumentsAndUnusableModels) {
  cv_template_tracker_t* const sentinel = reinterpret_cast<cv_template_tracker_t*>(0x1);
  cv_template_tracker_t* facial = sentinel;
  EXPECT_EQ(cv_common_tracking_template_facial_create(align_->handle(), templ_->get(), nullptr, 0, &facial), -1);
  EXPECT_EQ(cv_common_tracking_template_facial_create(nullptr, templ_->get(), detector_.get(), 0, &facial), -1);
  EXPECT_EQ(cv_common_tracking_template_facial_create(align_->handle(), templ_->get(), detector_.get(), 0, nullptr), -1);
  EXPECT_EQ(facial, sentinel);
  cv_compact_tracker_t* landmarks = nullptr;
  EXPECT_EQ(cv_common_tracking_occlusion_create(nullptr, detector_.get(), 0, &landmarks), -1);
  EXPECT_EQ(cv_common_tracking_combined_deep_create(align_->handle(), nullptr, detector_.get(), 0, &landmarks), -1);
  EXPECT_EQ(cv_common_tracking_august_create_direct(align_->handle(), nullptr, 0, &landmarks), -1);
  EXPECT_EQ(cv_common_tracking_deep_create_direct(nullptr, detector_.get(), 0, &landmarks), -1);
  cv_template_universal_tracker_t* universal = nullptr;
  EXPECT_EQ(cv_common_tracking_template_universal_create(align_->handle(), nullptr, templ_->get(),
                                                         detector_.get(), 0, &universal), -1);

  // Packages without the models: -8, nothing written.
  testing::internal::CaptureStderr();
  TemplatePackage no_network(template_test::BaseSettings(), false);
  EXPECT_EQ(cv_common_tracking_template_facial_create(align_->handle(), no_network.get(), detector_.get(), 0x10000, &facial), -8);
  EXPECT_EQ(facial, sentinel);
  EXPECT_EQ(cv_common_tracking_august_create(align_->handle(), detector_.get(), 0, &landmarks), -8);
  // Two occlusion aligners with one point count but no common format? Both
  // accept the same formats here: the combined handle builds.
  EXPECT_EQ(cv_common_tracking_combined_occlusion_create(align_->handle(), align_->handle(), detector_.get(), 0, &landmarks), 0);
  cv_common_tracking_compact_destroy(landmarks);
  // From files: a path that does not open gives the loader's code; a
  // package whose network cannot be built gives -8; either way every package
  // opened is released.
  const std::string bytes = dz_test::WriteDetectorPackage("M_File", {{"param", "{}"}}, {"track"});
  const std::string path = ::testing::TempDir() + "face_tracking_api_package.tar";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // A path that does not load gives the loader's own code through every
  // from-file entry, whichever of its paths it is: a missing file and a
  // package cut short.
  const std::string cut_path = ::testing::TempDir() + "face_tracking_api_cut.tar";
  f = std::fopen(cut_path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size() / 2 + 100, f);  // inside a member
  std::fclose(f);
  for (const char* bad : {"/nonexistent/p", cut_path.c_str()}) {
    cv_common_model_t none = nullptr;
    const int loader = cv_common_model_load(bad, &none);
    ASSERT_NE(loader, 0) << bad;
    EXPECT_EQ(cv_common_tracking_template_facial_create_from_file(path.c_str(), bad, detector_.get(), 0, &facial), loader) << bad;
    EXPECT_EQ(cv_common_tracking_template_facial_create_from_file(bad, path.c_str(), detector_.get(), 0, &facial), loader) << bad;
    EXPECT_EQ(cv_common_tracking_template_universal_create_from_file(path.c_str(), path.c_str(), bad, detector_.get(), 0, &universal), loader) << bad;
    EXPECT_EQ(cv_common_tracking_deep_create_from_file(bad, detector_.get(), 0, &landmarks), loader) << bad;
    EXPECT_EQ(cv_common_tracking_occlusion_create_from_file(bad, detector_.get(), 0, &landmarks), loader) << bad;
  }
  std::remove(cut_path.c_str());
  EXPECT_EQ(cv_common_tracking_template_facial_create_from_file(path.c_str(), path.c_str(), detector_.get(), 0, &facial), -8);
  EXPECT_EQ(cv_common_tracking_template_universal_create_from_file(path.c_str(), path.c_str(), path.c_str(), nullptr, 0, &universal), -1);
  EXPECT_EQ(cv_common_tracking_deep_create_from_file(path.c_str(), detector_.get(), 0, &landmarks), -8);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(facial, sentinel);
  std::remove(path.c_str());
}

TEST_F(FaceTrackingApiTest, FacialOptionsReadBackAsApplied) {
  cv_template_tracker_t* single = nullptr;
  ASSERT_EQ(cv_common_tracking_template_facial_create(align_->handle(), templ_->get(), detector_.get(), 0x02, &single), 0);
  cv_template_tracker_t* deadline = nullptr;
  ASSERT_EQ(cv_common_tracking_template_facial_create_direct(align_->handle(), templ_->get(), detector_.get(), 0x110002, &deadline), 0);
  int v = -7;
  struct Get {
    cv_template_tracker_t* handle;
    int option, code, value;
  };
  const Get defaults[] = {
      {single, 1, 0, 1},   {single, 2, 0, 20}, {single, 3, -2, -7}, {single, 15, 0, 0},
      {single, 8, 0, 20},  {single, 9, 0, 0},  {single, 16, 0, 0},  {single, 7, -1, -7},
      {deadline, 2, 0, 0}, {deadline, 3, -2, -7}, {deadline, 4, 0, 2000}, {deadline, 5, 0, 90},
      {deadline, 6, 0, 20},
  };
  for (const Get& g : defaults) {
    v = -7;
    EXPECT_EQ(cv_common_tracking_template_get_param(g.handle, g.option, &v), g.code) << g.option;
    EXPECT_EQ(v, g.value) << g.option;
  }
  struct Set {
    cv_template_tracker_t* handle;
    int option, value, code, written, read;
  };
  const Set sets[] = {
      {single, 8, 251, 0, 251, 250},   {single, 8, 20, 0, 20, 20},  {single, 8, 1000, -1, -7, 20},
      {single, 8, 0, -1, -7, 20},      {single, 8, -5, -1, -7, 20}, {single, 8, 1, 0, 1, 1},
      {single, 8, 999, 0, 999, 999},
      {single, 9, 5, 0, 0, 0},         {single, 9, 1, 0, 1, 1},     {single, 16, 1, 0, 1, 1},
      {single, 16, 2, -1, -7, 1},      {single, 16, 0, 0, 0, 0},    {single, 15, 2, -1, -7, 0},  {single, 15, 1, 0, 1, 1},
      {single, 1, 40, 0, 32, 32},      {single, 1, -1, -1, -7, 32}, {single, 2, 0, -1, -7, 20},
      {single, 10, 5, -1, -7, -7},     {deadline, 2, 0, 0, 0, 0},   {deadline, 5, 29, 0, 29, 28},
      {deadline, 5, 57, 0, 57, 56},    {deadline, 5, 58, 0, 58, 57}, {deadline, 5, 101, -1, -7, 57},
      {deadline, 4, 3000, 0, 3000, 3000}, {deadline, 6, 0, -1, -7, 20}, {deadline, 3, 2, -2, -7, -7},
  };
  for (const Set& s : sets) {
    int written = -7;
    EXPECT_EQ(cv_common_tracking_template_set_param(s.handle, s.option, s.value, &written), s.code)
        << s.option << " = " << s.value;
    EXPECT_EQ(written, s.written) << s.option << " = " << s.value;
    v = -7;
    cv_common_tracking_template_get_param(s.handle, s.option, &v);
    EXPECT_EQ(v, s.read) << s.option << " = " << s.value;
  }
  // Over an aligner without occlusion settings the occlusion options are
  // the wrong kind of handle, set or read, and nothing is written.
  cv_template_tracker_t* world = WorldHandle(0);
  for (int option : {8, 9, 16}) {
    int written = -7;
    EXPECT_EQ(cv_common_tracking_template_set_param(world, option, 1, &written), -2) << option;
    EXPECT_EQ(written, -7) << option;
    EXPECT_EQ(cv_common_tracking_template_get_param(world, option, &written), -2) << option;
    EXPECT_EQ(written, -7) << option;
  }
  cv_common_tracking_template_destroy(world);
  EXPECT_EQ(cv_common_tracking_template_set_param(nullptr, 1, 1, nullptr), -2);
  EXPECT_EQ(cv_common_tracking_template_get_param(single, 1, nullptr), -1);
  EXPECT_EQ(cv_common_tracking_template_set_image_release_callback(single, [](cv_image_t*) {}), -2);
  EXPECT_EQ(cv_common_tracking_template_set_image_release_callback(deadline, nullptr), -1);
  cv_common_tracking_template_destroy(single);
  cv_common_tracking_template_destroy(deadline);
  cv_common_tracking_template_destroy(nullptr);
}

TEST_F(FaceTrackingApiTest, LandmarkHandleOptionsReachOnlyTheirAligners) {
  cv_compact_tracker_t* occlusion = nullptr;
  ASSERT_EQ(cv_common_tracking_occlusion_create(align_->handle(), detector_.get(), 0x10000, &occlusion), 0);
  cv_compact_tracker_t* combined = nullptr;
  ASSERT_EQ(cv_common_tracking_combined_occlusion_create_direct(align_->handle(), align_->handle(), detector_.get(), 0, &combined), 0);
  int out = -7;
  // Option 8 takes thousandths from 1 to 999: both bounds and one past each.
  const int stabilisation[][3] = {{0, -1, -7}, {1, 0, 1}, {999, 0, 999}, {1000, -1, -7}, {100, 0, 100}};
  for (const auto& s : stabilisation) {
    out = -7;
    EXPECT_EQ(cv_common_tracking_occlusion_set_param(occlusion, 8, s[0], &out), s[1]) << s[0];
    EXPECT_EQ(out, s[2]) << s[0];
  }
  EXPECT_EQ(cv_common_tracking_occlusion_set_param(occlusion, 9, 7, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(cv_common_tracking_occlusion_set_param(occlusion, 10, 5, &out), -1);  // not its option
  out = -7;
  EXPECT_EQ(cv_common_tracking_occlusion_set_param(combined, 8, 100, &out), -2);  // not its kind
  EXPECT_EQ(out, -7);
  // Option 10 takes thousandths from 0 to 10000 as the combined aligner's
  // score threshold.
  const auto* aligning = dynamic_cast<vizov::TrackerBasedAligner*>(combined->GetTrackers().front());
  ASSERT_NE(aligning, nullptr);
  const auto* two = dynamic_cast<vizov::TwoCombinedAlignment*>(aligning->GetAligner());
  ASSERT_NE(two, nullptr);
  const struct {
    int value, code, written;
    float threshold;
  } scores[] = {{10001, -1, -7, 1.f}, {10000, 0, 10000, 10.f}, {-1, -1, -7, 10.f}, {0, 0, 0, 0.f}, {500, 0, 500, 0.5f}};
  for (const auto& s : scores) {
    out = -7;
    EXPECT_EQ(cv_common_tracking_combined_occlusion_set_param(combined, 10, s.value, &out), s.code) << s.value;
    EXPECT_EQ(out, s.written) << s.value;
    EXPECT_FLOAT_EQ(two->GetScoreThreshold(), s.threshold) << s.value;
  }
  EXPECT_EQ(cv_common_tracking_combined_deep_set_param(combined, 10, 250, &out), 0);
  EXPECT_EQ(out, 250);
  EXPECT_FLOAT_EQ(two->GetScoreThreshold(), 0.25f);
  EXPECT_EQ(cv_common_tracking_combined_occlusion_set_param(occlusion, 10, 500, &out), -2);
  EXPECT_EQ(cv_common_tracking_occlusion_set_param(nullptr, 8, 1, &out), -2);
  // Handle options through the compact interface.
  EXPECT_EQ(cv_common_tracking_compact_get_param(occlusion, 3, &out), 0);
  EXPECT_EQ(out, 2);
  cv_common_tracking_compact_destroy(occlusion);
  cv_common_tracking_compact_destroy(combined);
}

TEST_F(FaceTrackingApiTest, UniversalRotationOptionIsInvertedAndTakesAnyValue) {
  dz_test::NetworkScript& pose = Script("pose");
  pose.input_shape = {1, 1, 24, 24};
  pose.runs = {{dz_test::MakeBlob("out", {1, 4, 1, 1})}};
  detect_test::Package pose_package("pose", {{"param", R"({"rotate_cls_threshold": 0.5, "expand_ratio": 0})"}}, {"pose"});
  dz_test::NetworkScript& refine = Script("refine");
  refine.input_shape = {1, 1, 24, 24};
  refine.runs = {{dz_test::MakeBlob("box", {1, 4, 1, 1}), dz_test::MakeBlob("score", {1, 1, 1, 1})}};
  detect_test::Package refine_package(
      "refine", {{"param", R"({"has_rotate": false, "expand_ratio": 0, "low_threshold": 0.5, "high_threshold": 0.9})"}},
      {"refine"});
  cv_template_universal_tracker_t* h = nullptr;
  ASSERT_EQ(cv_common_tracking_template_universal_create(pose_package.handle(), refine_package.handle(), templ_->get(),
                                                         detector_.get(), 0x10000, &h), 0);
  int v = -7;
  EXPECT_EQ(cv_common_tracking_template_universal_get_param(h, 15, &v), 0);
  EXPECT_EQ(v, 1);  // off at creation
  EXPECT_EQ(cv_common_tracking_template_universal_set_param(h, 15, 0, &v), 0);
  cv_common_tracking_template_universal_get_param(h, 15, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(cv_common_tracking_template_universal_set_param(h, 15, 2, &v), 0);
  cv_common_tracking_template_universal_get_param(h, 15, &v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cv_common_tracking_template_universal_set_param(h, 8, 20, &v), -1);
  // An empty frame: no targets, a null array.
  cv_template_universal_target_t* out = reinterpret_cast<cv_template_universal_target_t*>(0x1);
  int count = -1;
  EXPECT_EQ(cv_common_tracking_template_universal_track(h, Frame(0), CV_ORIENTATION_0, &out, &count), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(count, 0);
  cv_common_tracking_template_universal_release_result(out, count);
  cv_common_tracking_template_universal_destroy(h);

  cv_template_refine_t* r = nullptr;
  EXPECT_EQ(cv_common_tracking_template_refine_create(pose_package.handle(), nullptr, &r), -1);
  ASSERT_EQ(cv_common_tracking_template_refine_create(pose_package.handle(), refine_package.handle(), &r), 0);
  Detection box{};
  box.rect = {20, 20, 60, 60};
  vizov::refined_box* boxes = nullptr;
  EXPECT_EQ(cv_common_tracking_template_refine_detect(r, Frame(0), CV_ORIENTATION_0, &box, 0, &boxes, &count), -1);
  EXPECT_EQ(cv_common_tracking_template_refine_detect(nullptr, Frame(0), CV_ORIENTATION_0, &box, 1, &boxes, &count), -2);
  cv_common_tracking_template_refine_destroy(r);
  cv_common_tracking_template_refine_release_result(nullptr, 0);
}

TEST_F(FaceTrackingApiTest, TemplateRecordsLeaveAndComeBackExactly) {
  cv_template_tracker_t* h = WorldHandle(0);
  cv_template_target_t* out = nullptr;
  int count = 0;
  EXPECT_EQ(cv_common_tracking_template_track(h, nullptr, CV_ORIENTATION_0, &out, &count), -1);
  EXPECT_EQ(cv_common_tracking_template_track(nullptr, Frame(0), CV_ORIENTATION_0, &out, &count), -2);
  ASSERT_EQ(cv_common_tracking_template_track(h, Frame(0), CV_ORIENTATION_0, &out, &count), 0);
  ASSERT_EQ(count, 1);
  const cv_template_target_t& r = out[0];
  EXPECT_EQ(r.id, 0);
  EXPECT_EQ(r.detection.rect.left, 20);
  EXPECT_EQ(r.track_rect.right, 60);
  EXPECT_EQ(r.feature_count, 2);
  ASSERT_NE(r.features, nullptr);
  EXPECT_EQ(r.landmarks.point_count, 4);
  EXPECT_EQ(r.landmarks.occlusion, nullptr);  // the world aligner has no occlusion
  EXPECT_FLOAT_EQ(r.landmarks.score, 0.8f);
  ASSERT_NE(r.landmarks.extra, nullptr);
  EXPECT_EQ(r.landmarks.extra->transform[0], 0.f);  // no matrix: zeros
  std::vector<float> features(r.features, r.features + 2);

  // Handing the records back restores the targets; a new id and a changed
  // input width go in, the width comes back as 112.
  out[0].id = -1;
  out[0].landmarks.extra->extra_value = 64;
  out[0].angle = 3.f;  // within the roll threshold (5) of the upright landmarks: kept
  int n = 1;
  cv_template_target_t* back = nullptr;
  ASSERT_EQ(cv_common_tracking_template_track_with_targets(h, Frame(1), CV_ORIENTATION_0, &out, &back, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(back[0].id, -1);
  EXPECT_EQ(back[0].landmarks.extra->extra_value, 112);
  EXPECT_EQ(back[0].detection.rect.left, 22);  // tracked into frame 1
  EXPECT_EQ(back[0].angle, 3.f);
  // The simulated network's centre anchor has the logit 5 over 0.
  EXPECT_FLOAT_EQ(back[0].track_score, 1.f / (1.f + std::exp(-5.f)));
  cv_common_tracking_template_release_result(back, n);

  // A template of another length is refused before anything changes.
  out[0].feature_count = 1;
  n = 1;
  EXPECT_EQ(cv_common_tracking_template_track_with_targets(h, Frame(2), CV_ORIENTATION_0, &out, &back, &n), -1);
  out[0].feature_count = 2;
  n = -1;
  EXPECT_EQ(cv_common_tracking_template_track_with_targets(h, Frame(2), CV_ORIENTATION_0, &out, &back, &n), -1);
  // Records whose counts promise arrays that are not there, or whose
  // template is longer than the handle's, are refused the same way.
  float longer[3] = {1.f, 2.f, 3.f};
  cv_landmarks_extra_t no_extra_points = *out[0].landmarks.extra;
  no_extra_points.extra_point_count = 2;
  no_extra_points.extra_points = nullptr;
  const struct {
    const char* what;
    std::function<void(cv_template_target_t&)> spoil;
  } broken[] = {
      {"a longer template", [&](cv_template_target_t& t) { t.feature_count = 3; t.features = longer; }},
      {"no template values", [](cv_template_target_t& t) { t.features = nullptr; }},
      {"no landmark points", [](cv_template_target_t& t) { t.landmarks.points = nullptr; }},
      {"no extra points", [&](cv_template_target_t& t) { t.landmarks.extra = &no_extra_points; }},
  };
  for (const auto& b : broken) {
    cv_template_target_t spoilt = out[0];
    b.spoil(spoilt);
    cv_template_target_t* records = &spoilt;
    n = 1;
    EXPECT_EQ(cv_common_tracking_template_track_with_targets(h, Frame(2), CV_ORIENTATION_0, &records, &back, &n), -1)
        << b.what;
  }
  cv_template_target_t* no_records = nullptr;
  n = 1;
  EXPECT_EQ(cv_common_tracking_template_track_with_targets(h, Frame(2), CV_ORIENTATION_0, &no_records, &back, &n), -1);
  cv_common_tracking_template_release_result(out, 1);

  // Zero records: every target cleared before tracking (the face is found
  // again only on the next detection).
  // A filter that keeps no detection holds new faces off.
  EXPECT_EQ(cv_common_tracking_template_set_detect_filter(
                h, [](Detection*, int* selected, int, int) { *selected = 0; }),
            0);
  n = 0;
  cv_template_target_t* none = nullptr;
  ASSERT_EQ(cv_common_tracking_template_track_with_targets(h, Frame(4), CV_ORIENTATION_0, &none, &back, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(back, nullptr);
  cv_common_tracking_template_release_result(back, n);

  EXPECT_EQ(cv_common_tracking_template_remove_targets(h, 0, nullptr, -1), -1);
  EXPECT_EQ(cv_common_tracking_template_remove_targets(h, 1, nullptr, 0), 0);
  EXPECT_EQ(cv_common_tracking_template_set_detect_filter(h, nullptr), 0);
  cv_common_tracking_template_destroy(h);
}

// A region crops what the detector sees; removals and resets reach the
// targets by id and force the next detection only when asked; ids handed
// back raise the next id unless they are negative.
TEST_F(FaceTrackingApiTest, RegionsRemovalsResetsAndIdsReachTheHandle) {
  cv_template_tracker_t* h = WorldHandle(0);
  cv_template_target_t* out = nullptr;
  int count = 0;
  // Tracks frame f and gives the target ids.
  auto track = [&](int64_t f) {
    cv_template_target_t* got = nullptr;
    int n = 0;
    EXPECT_EQ(cv_common_tracking_template_track(h, Frame(f), CV_ORIENTATION_0, &got, &n), 0) << f;
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) ids.push_back(got[i].id);
    cv_common_tracking_template_release_result(got, n);
    return ids;
  };
  const cv_rect_t region{10, 5, 150, 105};
  ASSERT_EQ(cv_common_tracking_template_track_roi(h, Frame(0), CV_ORIENTATION_0, &region, &out, &count), 0);
  EXPECT_EQ(detector_->width, 140);
  EXPECT_EQ(detector_->height, 100);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0].id, 0);
  cv_common_tracking_template_release_result(out, count);

  // The detection interval is 20 frames and one face is the limit: only a
  // forced detection finds a removed face on the next frame.
  const int ids[] = {0, 1};
  EXPECT_EQ(cv_common_tracking_template_remove_targets(h, 1, &ids[0], 1), 0);
  EXPECT_EQ(track(1), std::vector<int>{1});
  EXPECT_EQ(cv_common_tracking_template_remove_targets(h, 0, &ids[1], 1), 0);
  EXPECT_EQ(track(2), std::vector<int>{});
  cv_common_tracking_template_reset(h, 0);
  EXPECT_EQ(track(3), std::vector<int>{});
  cv_common_tracking_template_reset(h, 1);
  EXPECT_EQ(track(4).size(), 1u);

  // A target handed back as 7 makes the next new one 8; one handed back as
  // -1 leaves the count alone.
  int n = 0;
  ASSERT_EQ(cv_common_tracking_template_track(h, Frame(5), CV_ORIENTATION_0, &out, &n), 0);
  ASSERT_EQ(n, 1);
  const struct {
    int id, next;
  } handed[] = {{7, 8}, {-1, 9}};
  for (const auto& c : handed) {
    out[0].id = c.id;
    cv_template_target_t* back = nullptr;
    n = 1;
    ASSERT_EQ(cv_common_tracking_template_track_with_targets(h, Frame(6), CV_ORIENTATION_0, &out, &back, &n), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(back[0].id, c.id);
    cv_common_tracking_template_release_result(back, n);
    EXPECT_EQ(cv_common_tracking_template_remove_targets(h, 1, &c.id, 1), 0);
    EXPECT_EQ(track(7), std::vector<int>{c.next}) << c.id;
  }
  cv_common_tracking_template_release_result(out, 1);
  cv_common_tracking_template_destroy(h);
}

// A two-thread facial handle: the worker detects and tracks forward while
// options change on the calling thread (run under ThreadSanitizer too).
TEST_F(FaceTrackingApiTest, TwoThreadFacialHandleTakesOptionsWhileTracking) {
  cv_template_tracker_t* h = WorldHandle(0x10000);
  int seen = 0;
  // The worker's detection reaches the calling thread a few frames later.
  for (int64_t f = 0; f < 30 || (seen == 0 && f < 12000); ++f) {
    if (f >= 30) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int written = 0;
    ASSERT_EQ(cv_common_tracking_template_set_param(h, 15, static_cast<int>(f % 2), &written), 0);
    cv_template_target_t* out = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_tracking_template_track(h, Frame(f), CV_ORIENTATION_0, &out, &count), 0);
    seen = std::max(seen, count);
    cv_common_tracking_template_release_result(out, count);
  }
  EXPECT_EQ(seen, 1);
  cv_common_tracking_template_destroy(h);
}

}  // namespace
}  // namespace face_tracking_api_test
