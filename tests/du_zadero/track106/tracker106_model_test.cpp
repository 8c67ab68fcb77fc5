// Model loading of the face tracker: which face-library tracker each package
// builds, the options sent, the failures with their messages and what a
// failure leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "face_library_kit.h"
#include "log_capture.h"  // tests/common

namespace {

using dovoradad::GXTracker106;
using facekit::FaceLibraryKit;

// One row of the table below: the four entry names handed to MakePackage, then what the load must
// leave behind. An empty `templ` stands for a package without a template entry.
struct LoadCase {
  const char* detect;
  const char* align;
  const char* pose;
  const char* templ;
  std::vector<std::string> creators;  // calls of the load, in order, that are not options
  // Expected roiModel(), templatePoseMode() and augustMode() after the load. `roi` also decides
  // whether the occlusion handle must receive option 9.
  bool roi, templ_mode, august;
};

TEST(Tracker106Model, PackageNamesChooseTheTracker) {
  // The names work in combination. "det_360" opens the landmark entry a second time and builds a
  // combined tracker, and there "align_ROI" gives the deep variant with the ROI flag left false,
  // whereas with "det" the same name gives an occlusion tracker with the flag set.
  const LoadCase cases[] = {
      {"det", "align_deep", "pose", "", {"detector", "deep", "head pose"}, false, false, false},
      {"det",
       "align_August",
       "pose106",
       "",
       {"detector", "august", "pose 106"},
       false,
       false,
       true},
      {"det",
       "align_occlusion",
       "pose",
       "",
       {"detector", "occlusion", "head pose"},
       false,
       false,
       false},
      {"det",
       "align_Occlusion",
       "pose",
       "tmpl_TrackPose",
       {"detector", "template", "head pose"},
       false,
       true,
       false},
      {"det",
       "align_ROI",
       "pose",
       "tmpl_plain",
       {"detector", "occlusion", "head pose"},
       true,
       false,
       false},
      // Without a template entry the landmark name is not read for "TrackPose".
      {"det",
       "align_ROI_TrackPose",
       "pose",
       "",
       {"detector", "occlusion", "head pose"},
       true,
       false,
       false},
      {"det_360",
       "align_occlusion",
       "pose",
       "",
       {"detector", "open face_align.model", "combined occlusion", "head pose"},
       false,
       false,
       false},
      {"det_360",
       "align_ROI",
       "pose",
       "",
       {"detector", "open face_align.model", "combined deep", "head pose"},
       false,
       false,
       false},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::string(c.detect) + " " + c.align + " " + c.templ);
    // A fresh kit for each case starts the recorded calls from nothing. It is declared before the
    // tracker so that it outlives it and still receives the calls the tracker's destructor makes.
    FaceLibraryKit kit;
    GXTracker106 tracker(0, false);
    ASSERT_EQ(tracker.addModel(kit.MakePackage(c.detect, c.align, c.pose, c.templ)), 0);
    EXPECT_TRUE(tracker.created);
    std::vector<std::string> creators;
    for (const std::string& name : kit.CallNames()) {
      // Option calls carry "param" in their recorded name; dropping them leaves the creations and
      // the extra open, in call order.
      if (name.find("param") == std::string::npos) creators.push_back(name);
    }
    EXPECT_EQ(creators, c.creators);
    EXPECT_EQ(tracker.roiModel(), c.roi);
    EXPECT_EQ(tracker.templatePoseMode(), c.templ_mode);
    EXPECT_EQ(tracker.augustMode(), c.august);
    EXPECT_EQ(kit.live_packages,
              0);  // the second landmark handle is closed again
    // Comparing whole lists pins the order and the absence of further options. 32 and 9 are the
    // target limit and detection interval of a tracker built with config 0; the template handle
    // gets no option 7.
    if (c.templ_mode) {
      EXPECT_EQ(kit.Params("template param"),
                (std::vector<std::pair<int, int>>{{1, 32}, {2, 9}, {15, 0}, {16, 1}}));
    } else {
      EXPECT_EQ(kit.Params("compact param"),
                (std::vector<std::pair<int, int>>{{1, 32}, {2, 9}, {7, 1000}}));
    }
    // Both lists are named because a conditional expression cannot take braced lists as operands.
    // The empty one catches option 9 being sent to a tracker that is not an ROI one.
    const std::vector<std::pair<int, int>> roi_on = {{9, 1}};
    const std::vector<std::pair<int, int>> none;
    EXPECT_EQ(kit.Params("occlusion param"), c.roi ? roi_on : none);
  }
}

// A threshold set before the model and refused by the new compact handle
// does not fail the load: a line says so and the handle runs at 1000, as
// when none was set; one it takes is sent alone.
TEST(Tracker106Model, AStoredThresholdTheHandleRefusesFallsBackTo1000) {
  // The threshold is sent in thousandths, so 0.3 becomes 300. The kit records refused calls too,
  // which is why the refused case lists 300 and then 1000.
  const struct {
    int code;  // of the handle's option 7
    std::vector<std::pair<int, int>> params;
  } cases[] = {{-1, {{1, 32}, {2, 9}, {7, 300}, {7, 1000}}}, {0, {{1, 32}, {2, 9}, {7, 300}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    FaceLibraryKit kit;
    if (c.code != 0) kit.fail["compact param 7"] = c.code;
    GXTracker106 tracker(0, false);
    // No handle exists yet, so the value is only stored, and the call succeeds even in the case
    // whose handle will refuse it later.
    EXPECT_EQ(tracker.setScoreThreshold(0.3f), 0);
    const std::string log = dz_test::CapturedLog(
        [&] { EXPECT_EQ(tracker.addModel(kit.MakePackage("det", "align_deep", "pose")), 0); });
    EXPECT_EQ(kit.Params("compact param"), c.params);
    EXPECT_EQ(log.find("refused by the tracking handle") != std::string::npos, c.code != 0) << log;
  }
}

TEST(Tracker106Model, FailuresReturnTheirCodesAndLeaveNothing) {
  // `fail` is the kit key of the call made to fail, empty when the package itself is at fault; a
  // null `message` skips the log check.
  struct FailCase {
    const char* what;
    const char* pose;
    std::string fail;
    int code;
    const char* message;
  };
  const FailCase cases[] = {
      {"no pose entry", "", "", -8, "failed to find face_pose.model"},
      {"detector", "pose", "detector", -5, "failed cv_common_detection_hunter_create -5"},
      {"tracker", "pose", "deep", -7, "failed to create face track: -7"},
      {"pose", "pose", "pose", -6, "create head pose handle failed: -6"},
      {"interval option", "pose", "compact param 2", -3, nullptr},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    FaceLibraryKit kit;
    if (!c.fail.empty()) kit.fail[c.fail] = c.code;
    // Declared outside the block because it is read after the tracker is gone.
    std::string log;
    {
      GXTracker106 tracker(0, false);
      log = dz_test::CapturedLog([&] {
        EXPECT_EQ(tracker.addModel(kit.MakePackage("det", "align", c.pose, "", true)), c.code);
      });
      EXPECT_FALSE(tracker.created);
      // What was made before the failure is gone; the post aligner stays
      // until the handles are destroyed.
      auto made = [&](const char* what, const char* key) {
        // The kit counts a creation that failed, but it left no handle to destroy, so it is
        // subtracted. With "deep" failing, one detector destroy is expected and no compact
        // destroy. The pose handle is counted as "head pose" but made to fail under "pose".
        return kit.Count(what) - (c.fail == key ? 1 : 0);
      };
      EXPECT_EQ(kit.Count("detector destroy"), made("detector", "detector"));
      EXPECT_EQ(kit.Count("compact destroy"), made("deep", "deep"));
      EXPECT_EQ(kit.Count("pose destroy"), made("head pose", "pose"));
      EXPECT_EQ(kit.Count("post aligner destroy"), 0);
    }
    // The tracker's destructor has run by now. Comparing the two counts also holds for a failure
    // that comes before any post aligner is made.
    EXPECT_EQ(kit.Count("post aligner destroy"), kit.Count("post aligner"));
    if (c.message != nullptr) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
  }
  FaceLibraryKit kit;
  GXTracker106 tracker(0, false);
  EXPECT_EQ(tracker.addModel(nullptr), -1);
}

TEST(Tracker106Model, SecondLoadUnloadsTheFirstAndDestroyHandlesReleasesAll) {
  FaceLibraryKit kit;
  GXTracker106 tracker(0, true);
  ASSERT_EQ(tracker.addModel(kit.MakePackage("det", "align_August", "pose", "", true)), 0);
  ASSERT_EQ(tracker.addModel(kit.MakePackage("det", "align", "pose")), 0);
  // The first package set this flag, so a reload that kept old state would show here.
  EXPECT_FALSE(tracker.augustMode());
  // One destroy of each kind belongs to the first load; the august tracker is released through the
  // same compact call as the deep one. Unlike a failed load, a reload also releases the post
  // aligner.
  EXPECT_EQ(kit.Count("compact destroy"), 1);
  EXPECT_EQ(kit.Count("detector destroy"), 1);
  EXPECT_EQ(kit.Count("pose destroy"), 1);
  EXPECT_EQ(kit.Count("post aligner destroy"), 1);
  EXPECT_EQ(tracker.destroyHandles(), 0);
  EXPECT_FALSE(tracker.created);
  // Counts add up over the test: one from the reload, one from destroyHandles().
  EXPECT_EQ(kit.Count("compact destroy"), 2);
  EXPECT_EQ(kit.Count("pose destroy"), 2);
}

TEST(Tracker106Model, ConstructionByMode) {
  FaceLibraryKit kit;
  // 0x40000 is bit 18, the image mode bit; it shortens the default detection interval from 9 to 3.
  GXTracker106 video(0, false), image(0x40000, true);
  EXPECT_EQ(video.name, "face");
  EXPECT_EQ(video.targetLimit, 32);
  EXPECT_EQ(video.detectInterval, 9);
  EXPECT_EQ(image.detectInterval, 3);
  EXPECT_EQ(video.imageKind, 0);
  // Slots run from 0 to 6, so 7 is the first index the setter must refuse.
  for (int slot = 0; slot < 7; ++slot) EXPECT_EQ(video.actionThreshold(slot), 0.5f);
  EXPECT_FALSE(video.setActionThreshold(7, 1.0f));
  // Before any frame is tracked the result pointer is null, so callers have to test it before
  // reading faces.
  EXPECT_EQ(video.results(), nullptr);
}

}  // namespace
