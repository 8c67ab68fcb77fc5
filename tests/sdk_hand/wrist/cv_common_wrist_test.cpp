// The wrist C interface: result codes of every entry, packages read from
// memory and from files, tracker handles with and without a region of
// interest (single- and two-thread) driven through the compact-tracking
// entries, pose fitters made from a handle and their estimate entries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "caffe_model_registry.h"
#include "compact_track/TrackerAlignment.h"
#include "package_writer.h"
#include "pose/wrist_model_kit.h"
#include "vizov/compact_track/detect_size.h"
#include "vizov/compact_track/tracker_builder.h"
#include "wrist/AlignerWrist.h"
#include "wrist/WristTrackerAligner.h"
#include "wrist/cv_common_wrist.h"
#include "wrist/pose/WristPoseFittingIPPE.h"
#include "wrist/pose/WristPoseFittingIPPEDelay.h"
#include "wrist_test_kit.h"

using namespace vizov;
using namespace wrist_test;

namespace {

// CannedPackage registers its factory under this key and then selects the same key in the net
// options; if the two differed, the package would not reach the canned network.
constexpr int kCannedBackend = 57;
constexpr float kLength = 10.0f;  // forearm part of the canned wrist, patch pixels

// A landmark network that reports, for every patch, a wrist in the place the
// crops put a wrist (midpoint at the centre, half the side wide, forearm
// straight down): a still wrist is followed exactly. One buffer per
// instance, so the two per-target trackers of a two-thread handle may run
// at once.
class CannedWristNetwork : public protector::CaffeModel {
 public:
  // Accepts whatever entries it is given without reading them, so the tests need no real network
  // weights.
  bool Init(const protector::EntryList&, const std::string&, int64_t, EngineConfig*) override {
    return true;
  }
  // Only the batch size is taken from the input; the pixels are ignored. The results are built
  // over points_ and cls_, which are members so that they outlive the call, and the next Run on
  // the same instance rewrites them.
  std::vector<protector::ShadowBlob> Run(const std::vector<protector::ShadowBlob>& inputs,
                                         const char*, const char*, bool) override {
    const int n = inputs.at(0).shape_[0];
    // P0 and P1 lie a quarter of the side left and right of the centre: with a side of 64 they
    // would be at x = 16 and x = 48, which is half the side apart.
    const float h = kSide * 0.25f, c = kSide * 0.5f;
    // P0 and P1 come first, then P2 and P3 kLength below them, then a 4 x 4 square just under the
    // midpoint. The order matters, because the tracker test reads the points back by index.
    const float canned[kPoints][2] = {{c - h, c},          {c + h, c},
                                      {c - h, c + kLength}, {c + h, c + kLength},
                                      {c - 2, c + 2},       {c + 2, c + 2},
                                      {c + 2, c + 6},       {c - 2, c + 6}};
    // Clearing first keeps the buffer at exactly n * 2 * kPoints floats, the size the returned
    // shape promises, however often Run is called.
    points_.clear();
    for (int i = 0; i < n; ++i)
      for (const auto& p : canned) points_.insert(points_.end(), {p[0], p[1]});
    // Both scores of each item are 0.1, below the cls_threshold of 0.5 in CannedPackage's default
    // param. TrackerHandleTracksAStillWrist relies on the wrist being kept with these scores.
    cls_.assign(static_cast<size_t>(2 * n), 0.1f);
    return {View(points_, {n, 2 * kPoints, 1, 1}), View(cls_, {n, 2, 1, 1})};
  }
  // The blob names are dropped, which is harmless because the other overload does not look at its
  // name arguments.
  std::vector<protector::ShadowBlob> Run(const std::vector<protector::ShadowBlob>& inputs,
                                         const std::vector<std::string>&,
                                         const std::vector<std::string>&, bool share) override {
    return Run(inputs, nullptr, nullptr, share);
  }
  int GetInputCount() override { return 1; }
  int GetOutputCount() override { return 2; }
  // A caller that relies on named blobs fails at once here instead of working on made-up data.
  protector::ShadowBlob GetBlobByName(const std::string&, bool) override {
    throw std::runtime_error("no named blobs");
  }
  std::array<int, 4> GetInputShape(int) override { return {1, 3, kSide, kSide}; }
  // Index 0 is the points and any other index the scores, the same order in which Run returns
  // them. The batch size is given as 1, although Run serves any n.
  std::array<int, 4> GetOutputShape(int i) override {
    return i == 0 ? std::array<int, 4>{1, 2 * kPoints, 1, 1} : std::array<int, 4>{1, 2, 1, 1};
  }
  int GetOutputElementCount() override { return 0; }

 private:
  // The shape has to multiply out to v.size(): for n = 2 the scores are 4 floats seen as {2, 2, 1,
  // 1}.
  static protector::ShadowBlob View(std::vector<float>& v, const std::array<int, 4>& shape) {
    return protector::ShadowBlob(v.data(), shape, sdk_cv::ELEM_F32,
                                 protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                 sdk_cv::LAYOUT_NCHW);
  }
  std::vector<float> points_, cls_;
};

// A package whose "model" runs the canned network.
class CannedPackage {
 public:
  // The backend has to be registered before the net options name it. The check is an EXPECT
  // because gtest's fatal ASSERT macros cannot be used in a constructor.
  explicit CannedPackage(const std::string& param = R"({"cls_threshold": 0.5})")
      : package_(param, PoseParam().dump()) {
    // A function-local static is initialised once, even with several threads, so building many
    // packages in one process registers the backend a single time.
    static const bool registered = [] {
      // The factory returns a new network on each call, which is what gives each instance its own
      // buffers.
      CaffeModelRegistry::Instance().Register(kCannedBackend,
                                              [] { return new CannedWristNetwork(); });
      return true;
    }();
    (void)registered;
    EXPECT_EQ(cv_common_model_set_net_options(package_.get(), nullptr, kCannedBackend, nullptr), 0);
  }
  cv_common_model_t get() { return package_.get(); }

 private:
  WristPackage package_;
};

// Reports the same wrist rectangle on every call, from any thread.
class FixedDetector : public cv_wrist_detector_t {
 public:
  explicit FixedDetector(cv_rect_t rect) : rect_(rect) {}
  bool Init(ModelPackage*) override { return true; }
  bool InitFromModel(ModelPackage*) override { return true; }
  // Each call allocates a fresh one-element array and hands it over through out; the detector
  // keeps no pointer to it. The image is not looked at, so the answer cannot depend on the frame.
  int Detect(const cv_image_t*, cv_detection_result_t** out, int* count) override {
    calls_.fetch_add(1);
    *out = new cv_detection_result_t[1]{{rect_, 0.9f, 0, 0, {0, 0}}};
    *count = 1;
    return 0;
  }
  int calls() const { return calls_.load(); }

 private:
  cv_rect_t rect_;
  // Atomic because a two-thread handle can run Detect on its worker while the test thread reads
  // the count.
  std::atomic<int> calls_{0};
};

// The region state of every per-target tracker, read under the handle's
// worker guard.
std::vector<std::pair<bool, cv_rect_t>> Regions(cv_compact_tracker_t* handle) {
  std::vector<std::pair<bool, cv_rect_t>> out;
  // The flag and the rectangle are collected separately, so a test can tell a disabled region from
  // one whose rectangle was lost. Use this only on handles made by the wrist create entries: the
  // trackers OtherFactory builds are not WristTrackerAligner and have no region to read.
  handle->ConfigureTrackers([&](WristTrackerBase* t) {
    auto* wrist = dynamic_cast<WristTrackerAligner*>(t);
    out.emplace_back(wrist->roi_enabled(), wrist->roi());
  });
  return out;
}

// The edges are whole numbers, so they are compared exactly: a region has to come back just as it
// was set.
bool SameRect(const cv_rect_t& a, const cv_rect_t& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The height comes before the width here, while the fitter constructors used below take the width
// first. Swapping them would still compile.
const cv_wrist_pose_fitting_config_t kConfig{pose_test::kFov, pose_test::kH, pose_test::kW, 0.0f};

// A handle whose per-target tracker is not a wrist tracker.
struct OtherFactory final : TrackerBaseFactory<cv_detection_result_t, landmarks_result> {
  // Has to be set before the factory is used; each tracker that Create makes shares this one
  // aligner.
  std::shared_ptr<AlignerBase> aligner;
  std::unique_ptr<WristTrackerBase> Create() override {
    return std::make_unique<TrackerBasedAligner>(aligner);
  }
};

}  // namespace

// Walks from null arguments (-1) through a full create and destroy to packages lacking one part
// (-8), in memory and from a file, and ends with paths the loader itself rejects.
TEST(WristCInterface, AlignerEntries) {
  CannedPackage package;
  // A marker address that is compared but never dereferenced. If a refused create wrote anything
  // to its output, null included, the comparison would show it.
  AlignerWrist* const untouched = reinterpret_cast<AlignerWrist*>(0x1);
  AlignerWrist* aligner = untouched;
  EXPECT_EQ(cv_common_wrist_aligner_create(nullptr, &aligner), -1);
  EXPECT_EQ(cv_common_wrist_aligner_create(package.get(), nullptr), -1);
  EXPECT_EQ(aligner, untouched);
  // Fatal on failure, because the next lines dereference aligner and it would still hold the
  // marker address.
  ASSERT_EQ(cv_common_wrist_aligner_create(package.get(), &aligner), 0);
  EXPECT_FALSE(aligner->has_roi());
  EXPECT_EQ(aligner->GetAlignmentPointCount(), kPoints);
  // Releasing the net does not end the aligner's life: it still needs its destroy call afterwards.
  // A null aligner is accepted here.
  cv_common_wrist_aligner_release_net(aligner);
  cv_common_wrist_aligner_release_net(nullptr);
  cv_common_alignment_destroy(aligner);

  // Packages without one of their entries.
  const std::string pose = PoseParam().dump();
  // Each case leaves out exactly one of param, pose and network, so a refusal can be traced to
  // that one part.
  struct Case {
    const char* what;
    std::string param, pose;
    bool network;
  };
  const Case cases[] = {{"no param", "", pose, true},
                        {"no pose_param", "{}", "", true},
                        {"no model", "{}", pose, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptModel();
    WristPackage broken(c.param, c.pose, c.network);
    // Put back to the marker for every case, so each check of the output stands on its own.
    aligner = untouched;
    EXPECT_EQ(cv_common_wrist_aligner_create(broken.get(), &aligner), -8);
    EXPECT_EQ(aligner, untouched);
    // The rectangle plays no part, because this test never tracks a frame; the detector is there
    // only so that the detector argument is not the reason for the refusal.
    FixedDetector detector({0, 0, 1, 1});
    cv_compact_tracker_t* handle = nullptr;
    EXPECT_EQ(cv_common_wrist_tracker_create(broken.get(), &detector, 0, &handle), -8);
    EXPECT_EQ(handle, nullptr);

    // The same package from a file: the loader reads it, the aligner refuses.
    dz_test::TempFile file(broken.bytes(), ".model");
    EXPECT_EQ(cv_common_wrist_aligner_create_from_file(file.path().c_str(), &aligner), -8);
    EXPECT_EQ(cv_common_wrist_tracker_create_from_file(file.path().c_str(), &detector, 0, &handle),
              -8);
  }
  // The loader's own codes come back unchanged.
  FixedDetector detector0({0, 0, 1, 1});
  cv_compact_tracker_t* handle0 = nullptr;
  cv_common_model_t none = nullptr;
  // The loader is asked directly first, so the create entries are compared with its real code and
  // not with a number copied into the test.
  const int loader = cv_common_model_load("/nonexistent/wrist.model", &none);
  // Without this check, a loader that returned 0 here would make the comparisons below look for
  // success.
  EXPECT_NE(loader, 0);
  EXPECT_EQ(cv_common_wrist_aligner_create_from_file("/nonexistent/wrist.model", &aligner), loader);
  EXPECT_EQ(cv_common_wrist_tracker_create_from_file("/nonexistent/wrist.model", &detector0, 0,
                                                     &handle0),
            loader);
  EXPECT_EQ(cv_common_wrist_aligner_create_from_file(nullptr, &aligner), -1);
  ScriptModel();
  // A complete package, so the -1 results below can only come from the null arguments and not from
  // the contents of the file.
  WristPackage complete("{}", pose);
  dz_test::TempFile file(complete.bytes(), ".model");
  EXPECT_EQ(cv_common_wrist_aligner_create_from_file(file.path().c_str(), nullptr), -1);
  FixedDetector detector({0, 0, 1, 1});
  EXPECT_EQ(cv_common_wrist_tracker_create_from_file(file.path().c_str(), nullptr, 0, nullptr), -1);
}

// The canned points map back to the same image position every time, so all four frames must give
// the same landmarks and the same id, with a single detector call.
TEST(WristCInterface, TrackerHandleTracksAStillWrist) {
  CannedPackage package;
  const Wrist w = MakeWrist(300, 200, 80);
  FixedDetector detector(DetectionRect(w));
  cv_compact_tracker_t* handle = nullptr;
  EXPECT_EQ(cv_common_wrist_tracker_create(nullptr, &detector, 0, &handle), -1);
  EXPECT_EQ(cv_common_wrist_tracker_create(package.get(), nullptr, 0, &handle), -1);
  EXPECT_EQ(cv_common_wrist_tracker_create(package.get(), &detector, 0, nullptr), -1);
  ASSERT_EQ(cv_common_wrist_tracker_create(package.get(), &detector, 0, &handle), 0);
  EXPECT_EQ(cv_common_tracking_compact_set_param(handle, 1, 2, nullptr), 0);
  EXPECT_EQ(cv_common_tracking_compact_set_param(handle, 2, 5, nullptr), 0);

  Frame frame(640, 480);
  for (int i = 0; i < 4; ++i) {
    // Both outputs are fresh for each frame, and the array is given back with the release entry
    // before the next track call.
    cv_target_t* targets = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_tracking_compact_track(handle, frame.get(), CV_ORIENTATION_0, &targets,
                                               &count),
              0);
    // Fatal, because targets[0] is read right after it.
    ASSERT_EQ(count, 1) << "frame " << i;
    EXPECT_EQ(targets[0].id, 0);
    ASSERT_EQ(targets[0].landmarks.point_count, kPoints);
    // P0 and P1 on the detector's corners, the forearm straight down.
    EXPECT_NEAR(targets[0].landmarks.points[0], DetectionRect(w).left, 1e-3);
    // Each point takes three floats, so index 4 is the y of P1, and 6 and 7 are the x and y of P2.
    EXPECT_NEAR(targets[0].landmarks.points[4], DetectionRect(w).bottom, 1e-3);
    EXPECT_NEAR(targets[0].landmarks.points[6], targets[0].landmarks.points[0], 1e-3);
    EXPECT_GT(targets[0].landmarks.points[7], targets[0].landmarks.points[1]);
    // The rectangle has whole-pixel edges, hence a tolerance of 1 where the float landmarks are
    // held to 1e-3.
    EXPECT_NEAR(targets[0].detection.rect.left, DetectionRect(w).left, 1);
    cv_common_tracking_compact_release_result(targets, count);
  }
  // Frame 0 already had a target, so the one call was made there; frames 1 to 3 were served by
  // tracking alone.
  EXPECT_EQ(detector.calls(), 1);
  cv_common_tracking_compact_reset(handle, 1);
  cv_common_tracking_compact_destroy(handle);
}

// Creates a handle in each of the five ways, checks the region it starts with, then switches the
// region on, off and on again on the same handle.
TEST(WristCInterface, RegionOfInterestEntries) {
  CannedPackage package;
  FixedDetector detector({0, 0, 1, 1});
  const cv_rect_t roi{10, 20, 300, 400};
  struct Case {
    const char* what;
    unsigned flags;
    int kind;  // 0 create, 1 with_roi(null), 2 with_roi, 3 with_roi_rect
    bool enabled;
    // How many per-target trackers the handle should own: one, or two with the two-thread flag.
    size_t trackers;
  };
  const Case cases[] = {{"plain", 0, 0, false, 1},
                        {"null region", 0, 1, false, 1},
                        {"region", 0, 2, true, 1},
                        {"region by value", 0, 3, true, 1},
                        {"two threads with a region", kTrackerFlagTwoThread, 3, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cv_compact_tracker_t* handle = nullptr;
    // Not a success code, so the assertion below passes only if one of the entries has stored its
    // result.
    int code = -100;
    switch (c.kind) {
      case 0: code = cv_common_wrist_tracker_create(package.get(), &detector, c.flags, &handle); break;
      case 1:
        // A null region is a valid request and gives a handle like the plain one, unlike a null
        // package or detector, which is refused with -1.
        code = cv_common_wrist_tracker_create_with_roi(package.get(), &detector, c.flags, nullptr,
                                                       &handle);
        break;
      case 2:
        code = cv_common_wrist_tracker_create_with_roi(package.get(), &detector, c.flags, &roi,
                                                       &handle);
        break;
      default:
        code = cv_common_wrist_tracker_create_with_roi_rect(package.get(), &detector, c.flags, roi,
                                                            &handle);
    }
    ASSERT_EQ(code, 0);
    // Read before any set call, so this is the state that creation alone left behind.
    auto regions = Regions(handle);
    ASSERT_EQ(regions.size(), c.trackers);
    for (const auto& r : regions) {
      EXPECT_EQ(r.first, c.enabled);
      if (c.enabled) {
        // Compared only when enabled; the test sets no expectation for the rectangle of a handle
        // that never had a region.
        EXPECT_TRUE(SameRect(r.second, roi));
      }
    }
    // Set, disable (the rectangle stays), set again.
    const cv_rect_t next{1, 2, 3, 4}, last{5, 6, 7, 8};
    // roi, next and last are all different, so a rectangle left over from an earlier step would be
    // noticed.
    EXPECT_EQ(cv_common_wrist_tracker_set_roi(handle, next), 0);
    // On a two-thread handle this visits both trackers, so a set call that reached only one of
    // them would fail.
    for (const auto& r : Regions(handle)) EXPECT_TRUE(r.first && SameRect(r.second, next));
    EXPECT_EQ(cv_common_wrist_tracker_disable_roi(handle), 0);
    for (const auto& r : Regions(handle)) EXPECT_TRUE(!r.first && SameRect(r.second, next));
    EXPECT_EQ(cv_common_wrist_tracker_set_roi(handle, last), 0);
    for (const auto& r : Regions(handle)) EXPECT_TRUE(r.first && SameRect(r.second, last));
    cv_common_tracking_compact_destroy(handle);
  }
  // A null handle is reported as -2, while the null package, detector and output pointers above
  // give -1.
  EXPECT_EQ(cv_common_wrist_tracker_set_roi(nullptr, roi), -2);
  EXPECT_EQ(cv_common_wrist_tracker_disable_roi(nullptr), -2);

}

// Checks the refusals first, then runs two fitters made from the handle beside two references
// built directly from the aligner's records, and ends with estimate calls that must be refused.
TEST(WristCInterface, PoseFittersFromAHandle) {
  CannedPackage package;
  FixedDetector detector({0, 0, 1, 1});
  cv_compact_tracker_t* handle = nullptr;
  ASSERT_EQ(cv_common_wrist_tracker_create(package.get(), &detector, 0, &handle), 0);

  WristPoseFittingIPPE* fitter = nullptr;
  EXPECT_EQ(cv_common_wrist_pose_fitting_create(nullptr, handle, &kConfig), -1);
  EXPECT_EQ(cv_common_wrist_pose_fitting_create(&fitter, handle, nullptr), -1);
  EXPECT_EQ(cv_common_wrist_pose_fitting_create(&fitter, nullptr, &kConfig), -2);
  // Configurations the fitter cannot run.
  const cv_wrist_pose_fitting_config_t bad[] = {{0.0f, 720, 1280, 0.0f},
                                                {180.0f, 720, 1280, 0.0f},
                                                {std::numeric_limits<float>::quiet_NaN(), 720, 1280, 0.0f},
                                                {60.0f, 0, 1280, 0.0f},
                                                {60.0f, 720, -5, 0.0f}};
  for (const auto& config : bad) {
    EXPECT_EQ(cv_common_wrist_pose_fitting_create(&fitter, handle, &config), -8);
    WristPoseFittingIPPEDelay* delayed = nullptr;
    EXPECT_EQ(cv_common_wrist_pose_fitting_delay_create(&delayed, handle, &config, 2), -8);
  }
  WristPoseFittingIPPEDelay* delayed = nullptr;
  // The configuration is good here, so only the delay of -1 can be the cause; a delay of 1 is
  // accepted below.
  EXPECT_EQ(cv_common_wrist_pose_fitting_delay_create(&delayed, handle, &kConfig, -1), -8);
  // None of the refused calls above may have written to the output.
  EXPECT_EQ(fitter, nullptr);
  ASSERT_EQ(cv_common_wrist_pose_fitting_create(&fitter, handle, &kConfig), 0);
  ASSERT_EQ(cv_common_wrist_pose_fitting_delay_create(&delayed, handle, &kConfig, 1), 0);

  // The handle's fitter copied the package's configuration: it runs as one
  // built from the aligner's record, with wrist label 0 fitting side 1 and
  // every other label side 0.
  AlignerWrist* aligner = nullptr;
  ASSERT_EQ(cv_common_wrist_aligner_create(package.get(), &aligner), 0);
  WristPoseFittingIPPE reference(kConfig.image_width, kConfig.image_height, aligner->pose_param(),
                                 kConfig.fov_y, kConfig.axis_offset);
  WristPoseFittingIPPEDelay delayed_reference(kConfig.image_width, kConfig.image_height, 1,
                                              aligner->pose_delay_param(), kConfig.fov_y,
                                              kConfig.axis_offset);
  // The references are used after this point, so they must not depend on the aligner's records
  // staying alive.
  cv_common_alignment_destroy(aligner);
  cv_common_tracking_compact_destroy(handle);  // the fitters keep nothing of it
  const int labels[] = {0, 1, 0, 7, -3};
  // Each fitter and its reference get the same calls in the same order, because the result of a
  // call can depend on the calls before it.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const std::vector<float> pts =
        pose_test::KeyPoints(pose_test::WristAt(0.4 + 0.05 * i, 10.0 + 0.2 * i), pose_test::Group(1.0f));
    const int side = labels[i] == 0 ? 1 : 0;
    float r[3], t[3], rr[3], rt[3];
    ASSERT_EQ(cv_common_wrist_pose_fitting_estimate(fitter, pts.data(), labels[i], r, t, 0.8f), 0);
    reference.Estimate(pts.data(), side, rr, rt, 0.8f);
    for (int k = 0; k < 3; ++k) {
      // Compared without tolerance, since both sides run the same computation on the same input.
      // NaN is never equal to NaN, so it would fail here too; the isfinite check adds infinities.
      EXPECT_EQ(r[k], rr[k]);
      EXPECT_EQ(t[k], rt[k]);
      EXPECT_TRUE(std::isfinite(r[k]) && std::isfinite(t[k]));
    }
    EXPECT_GT(t[2], 5.0f);  // a fitted pose, not the zero start
    // 9 is neither 0 nor 1, so a flag that is never written shows up at i == 4 at the latest,
    // where it has to be 1.
    unsigned char ready = 9, reference_ready = 9;
    // Zeroed because the rotations are compared on every call, including those where the delayed
    // fitter may not be ready yet.
    float dr[3] = {}, dt[3] = {}, drr[3] = {}, drt[3] = {};
    ASSERT_EQ(cv_common_wrist_pose_fitting_delay_estimate(delayed, pts.data(), labels[i], dr, dt,
                                                          &ready, 1.0f),
              0);
    delayed_reference.Estimate(pts.data(), side, drr, drt, &reference_ready, 1.0f);
    EXPECT_EQ(ready, reference_ready);
    // On the first four calls the flag only has to match the reference; by the fifth, with a delay
    // of 1, a result must be there.
    if (i == 4) {
      EXPECT_EQ(ready, 1);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dr[k], drr[k]);
  }
  // Unscaled is scale 1.
  const std::vector<float> pts = pose_test::KeyPoints(pose_test::WristAt(0.6, 11.0), pose_test::Group(1.0f));
  float r[3], t[3], rr[3], rt[3];
  // Label 0 means side 1 for the reference. The two are still in step, having both seen the same
  // five calls before this one.
  ASSERT_EQ(cv_common_wrist_pose_fitting_estimate_unscaled(fitter, pts.data(), 0, r, t), 0);
  reference.Estimate(pts.data(), 1, rr, rt, 1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t[k], rt[k]);

  // Estimate entries refuse what they cannot use.
  unsigned char ready = 0;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(cv_common_wrist_pose_fitting_estimate(nullptr, pts.data(), 0, r, t, 1.0f), -2);
  EXPECT_EQ(cv_common_wrist_pose_fitting_estimate_unscaled(nullptr, pts.data(), 0, r, t), -2);
  EXPECT_EQ(cv_common_wrist_pose_fitting_delay_estimate(nullptr, pts.data(), 0, r, t, &ready, 1.0f),
            -2);
  // The usable range is above 0 up to and including 1. NaN makes every ordered comparison false,
  // so a check written as scale <= 0 || scale > 1 would let it through.
  for (const float scale : {0.0f, -0.5f, 1.5f, nan}) {
    EXPECT_EQ(cv_common_wrist_pose_fitting_estimate(fitter, pts.data(), 0, r, t, scale), -1);
    EXPECT_EQ(cv_common_wrist_pose_fitting_delay_estimate(delayed, pts.data(), 0, r, t, &ready,
                                                          scale),
              -1);
  }
  EXPECT_EQ(cv_common_wrist_pose_fitting_estimate(fitter, nullptr, 0, r, t, 1.0f), -1);
  EXPECT_EQ(cv_common_wrist_pose_fitting_estimate(fitter, pts.data(), 0, nullptr, t, 1.0f), -1);
  EXPECT_EQ(cv_common_wrist_pose_fitting_estimate_unscaled(fitter, pts.data(), 0, r, nullptr), -1);
  EXPECT_EQ(cv_common_wrist_pose_fitting_delay_estimate(delayed, pts.data(), 0, r, t, nullptr, 1.0f),
            -1);
  cv_common_wrist_pose_fitting_destroy(fitter);
  cv_common_wrist_pose_fitting_delay_destroy(delayed);
  // Both destroy entries have to accept null.
  cv_common_wrist_pose_fitting_destroy(nullptr);
  cv_common_wrist_pose_fitting_delay_destroy(nullptr);
}

// The handle is valid but its trackers are of another type; the entries have to notice this,
// answer -2 as for a null handle, and leave their outputs null.
TEST(WristCInterface, HandlesOfOtherTrackersAreRefused) {
  CannedPackage package;
  OtherFactory other;
  // The aligner is a real AlignerWrist, so the type of the tracker is what sets this handle apart
  // from a wrist handle.
  other.aligner = std::make_shared<AlignerWrist>(static_cast<ModelPackage*>(package.get()), nullptr);
  FixedDetector detector({0, 0, 1, 1});
  // Declared after package, other and detector, so it is destroyed before them.
  std::unique_ptr<cv_compact_tracker_t> handle = create_tracker_from_factory(other, &detector, 0);
  EXPECT_EQ(cv_common_wrist_tracker_set_roi(handle.get(), cv_rect_t{1, 2, 3, 4}), -2);
  EXPECT_EQ(cv_common_wrist_tracker_disable_roi(handle.get()), -2);
  WristPoseFittingIPPE* fitter = nullptr;
  EXPECT_EQ(cv_common_wrist_pose_fitting_create(&fitter, handle.get(), &kConfig), -2);
  WristPoseFittingIPPEDelay* delayed = nullptr;
  EXPECT_EQ(cv_common_wrist_pose_fitting_delay_create(&delayed, handle.get(), &kConfig, 1), -2);
  EXPECT_EQ(fitter, nullptr);
  EXPECT_EQ(delayed, nullptr);
}

TEST(WristCInterface, TwoThreadHandle) {
  // The worker aligns detections while the calling thread tracks and
  // switches the region; run once under ThreadSanitizer.
  CannedPackage package;
  const Wrist w = MakeWrist(300, 200, 80);
  FixedDetector detector(DetectionRect(w));
  cv_compact_tracker_t* handle = nullptr;
  ASSERT_EQ(cv_common_wrist_tracker_create(package.get(), &detector, kTrackerFlagTwoThread, &handle),
            0);
  ASSERT_EQ(handle->GetTrackers().size(), 2u);
  Frame frame(640, 480);
  int found = 0;
  // Detections arrive from the worker at some later frame, so the loop polls. With 2 ms of sleep
  // per empty frame, 400 frames give the worker at least 0.8 s before the test fails.
  for (int i = 0; i < 400 && found < 5; ++i) {
    cv_target_t* targets = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_tracking_compact_track(handle, frame.get(), CV_ORIENTATION_0, &targets,
                                               &count),
              0);
    // An empty result is normal until the worker has delivered, so it is not a failure here.
    if (count > 0) {
      ++found;
      EXPECT_NEAR(targets[0].landmarks.points[0], DetectionRect(w).left, 1e-3);
    }
    cv_common_tracking_compact_release_result(targets, count);
    // Even frames set a region whose left edge is i and odd frames disable it, so the setting
    // keeps changing while the worker may be running.
    EXPECT_EQ(i % 2 == 0 ? cv_common_wrist_tracker_set_roi(handle, cv_rect_t{i, 0, 100, 100})
                         : cv_common_wrist_tracker_disable_roi(handle),
              0);
    // Sleeps only until the first target is seen; later frames follow each other without a pause.
    if (found == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(found, 5);
  WristPoseFittingIPPE* fitter = nullptr;
  // A fitter can be made while the handle's worker still exists.
  ASSERT_EQ(cv_common_wrist_pose_fitting_create(&fitter, handle, &kConfig), 0);
  cv_common_wrist_pose_fitting_destroy(fitter);
  cv_common_tracking_compact_destroy(handle);
}
