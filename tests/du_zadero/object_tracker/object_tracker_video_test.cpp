// The exported tracker on pedestrians of a real video (opencv-doc's
// vtest.avi, boxes labelled per frame), beside OpenCV's TLD and MedianFlow
// trackers on the same frames: how many frames each follows, whether ours
// says the target is lost while it is out of view, finds it again, and
// scores boxes on the target above boxes off it. Two slices of the targets
// the tracker was tuned on run here (the pedestrian passing behind the sign
// and leaving, the one leaving on the right) and two of the targets chosen
// after it (vtest_new_targets.csv: light_jacket passes the post and leaves
// on the left, red_pair walks beside a woman and leaves on the right),
// against the peers' recorded counts on the same frames, and ours alone on
// the woman of Megamind.avi, found again when her shot returns, and the man
// of return_targets.csv who leaves and comes back,
// and the walker of fresh_targets.csv marked among others dressed alike,
// against both peers, and ours alone on a walker of vtest_targets.csv
// followed on among others in dark clothes after a pass and on a minion of
// fresh_targets.csv the detector finds at another scale, and on a mug of
// dlib's grey example frames sent in every format, and on two targets of
// Megamind_bugy.avi across its frames of decode damage, and on two walkers
// marked half behind the lamp post; the benchmark
// bench_dz_object_tracker_video compares every labelled target over its
// whole length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <opencv2/core/utility.hpp>
#include <string>

#include "vtest_targets.h"

namespace {

using object_tracker_test::Comparison;
using object_tracker_test::VtestTarget;

// How many frames ours may follow fewer than the better peer.
constexpr int kFewFrames = 3;
// Frames of return_man's run in CI (the benchmark runs all 200).
constexpr int kReturnFrames = 70;
// Frames of jeans_walker's run in CI (the benchmark runs all 95).
constexpr int kLookAlikeFrames = 30;
// Frames of purple_jump's run in CI (the benchmark runs all 241).
constexpr int kNestedFrames = 101;

// The frames OpenCV's TLD and MedianFlow follow on these four slices, as
// this suite counted them when it ran both peers beside ours (Debian's
// OpenCV 4.6, one thread). Both peers give the same boxes on every run over
// the same decoded frames, and their runs took four fifths of this suite's
// time and a third of this program's (TLD 62 s of CPU time under the
// sanitizers against 16 s for ours on the four). The leave-and-return man
// and the walker among look-alikes below still run both peers.
struct PeerCounts {
  const char* name;
  int frames;  // the slice's frames, 0 for the whole target
  int tld, medianFlow;
};
constexpr PeerCounts kVtestPeers[] = {
    {"red_jacket", 191, 37, 34},  // up to frame 620
    {"leaves_right", 0, 23, 7},
    {"light_jacket", 0, 31, 1},
    {"red_pair", 0, 53, 61},
};

class VtestVideo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    targets_ = new std::vector<VtestTarget>;
    std::vector<VtestTarget> all = object_tracker_test::loadVtestTargets();
    for (const VtestTarget& t : object_tracker_test::loadNewTargets()) all.push_back(t);
    for (const PeerCounts& peers : kVtestPeers)
      for (const VtestTarget& t : all)
        if (t.name == peers.name) {
          targets_->push_back(t);
          if (peers.frames > 0) targets_->back().frames.resize(static_cast<size_t>(peers.frames));
          break;  // one target per entry: the counts below go by position
        }
    comparisons_ = new std::vector<Comparison>(targets_->size());
    for (size_t i = 0; i < targets_->size(); ++i) {
      ok_ = ok_ && object_tracker_test::compareOnTarget((*targets_)[i], false, &(*comparisons_)[i]);
      Comparison& c = (*comparisons_)[i];
      c.tld.followed = kVtestPeers[i].tld;
      c.medianFlow.followed = kVtestPeers[i].medianFlow;
      std::printf("%-13s visible %3d followed: ours %3d, TLD %3d, MedianFlow %3d; hidden %2d, ours lost in %2d; "
                  "%.1f s in ours\n",
                  (*targets_)[i].name.c_str(), c.ours.visible, c.ours.followed, c.tld.followed,
                  c.medianFlow.followed, c.ours.hidden, c.ours.hiddenDeclaredLost, c.oursSeconds);
    }
  }
  static void TearDownTestSuite() {
    delete targets_;
    delete comparisons_;
  }
  void SetUp() override {
    ASSERT_EQ(targets_->size(), std::size(kVtestPeers)) << "tests/data/vtest_targets.csv, vtest_new_targets.csv";
    ASSERT_TRUE(ok_) << object_tracker_test::kVtestPath << " (opencv-doc) must be installed and readable";
  }
  static const Comparison& of(const char* name) {
    for (size_t i = 0; i < targets_->size(); ++i)
      if ((*targets_)[i].name == name) return (*comparisons_)[i];
    static const Comparison none;
    ADD_FAILURE() << "no target " << name;
    return none;
  }
  static std::vector<VtestTarget>* targets_;
  static std::vector<Comparison>* comparisons_;
  static bool ok_;
};
std::vector<VtestTarget>* VtestVideo::targets_ = nullptr;
std::vector<Comparison>* VtestVideo::comparisons_ = nullptr;
bool VtestVideo::ok_ = true;

TEST_F(VtestVideo, FollowsEachPedestrianAsLongAsOpenCVsTrackers) {
  int ours = 0, tld = 0;
  for (size_t i = 0; i < targets_->size(); ++i) {
    const Comparison& c = (*comparisons_)[i];
    if (i < 2) {
      EXPECT_GE(c.ours.followed, std::max(c.tld.followed, c.medianFlow.followed) - kFewFrames)
          << (*targets_)[i].name;
    } else {
      // Not tuned on: at least as long as the worse peer on each, and as
      // long as TLD on both together.
      EXPECT_GE(c.ours.followed, std::min(c.tld.followed, c.medianFlow.followed)) << (*targets_)[i].name;
      ours += c.ours.followed;
      tld += c.tld.followed;
    }
  }
  EXPECT_GE(ours, tld);
}

TEST_F(VtestVideo, SaysTheTargetIsLostWhileOutOfViewAndFindsItAgain) {
  int hidden = 0, lost = 0;
  for (const Comparison& c : *comparisons_) {
    hidden += c.ours.hidden;
    lost += c.ours.hiddenDeclaredLost;
  }
  // No box, or a score of at most 0.5, in nearly every frame without the
  // target in view (behind the sign, out of the frame).
  ASSERT_GT(hidden, 40);
  EXPECT_GE(lost, hidden * 9 / 10);
  // The pedestrian in the red jacket passes behind the sign (475-479) and
  // leaves the frame on the left (580): she is followed before the sign,
  // found again after it, and nothing is reported on her while she is gone.
  const Comparison& red = of("red_jacket");
  auto followedIn = [&](int first, int last) {
    return std::count_if(red.oursFollowedFrames.begin(), red.oursFollowedFrames.end(),
                         [&](int f) { return f >= first && f <= last; });
  };
  EXPECT_GE(followedIn(431, 474), 40);
  EXPECT_GE(followedIn(480, 530), 20);
  // Those leaving the frame get no box, or one scoring at most 0.5, once
  // they have gone.
  for (const char* name : {"leaves_right", "light_jacket", "red_pair"}) {
    const Comparison& gone = of(name);
    EXPECT_GT(gone.ours.hidden, 0) << name;
    EXPECT_EQ(gone.ours.hiddenDeclaredLost, gone.ours.hidden) << name;
  }
}

// Above 0.5 the box is more likely on the target than off it: a box off
// the target (on another person, on the road beside the target, or where it
// has gone) rarely scores above 0.5, a box on it often does.
TEST_F(VtestVideo, ScoresAbove05OnlyOnTheTarget) {
  std::vector<float> on, off;
  int hiddenSure = 0;
  for (const Comparison& c : *comparisons_) {
    on.insert(on.end(), c.ours.onScores.begin(), c.ours.onScores.end());
    off.insert(off.end(), c.ours.offScores.begin(), c.ours.offScores.end());
    hiddenSure += c.ours.hiddenSure;
  }
  ASSERT_GT(on.size(), 150u);
  ASSERT_GT(off.size(), 30u);
  for (const std::vector<float>* scores : {&on, &off})
    for (float s : *scores) ASSERT_TRUE(s >= 0.0f && s <= 1.0f) << s;
  auto above = [](const std::vector<float>& v) {
    return static_cast<double>(std::count_if(v.begin(), v.end(), [](float s) { return s > 0.5f; })) /
           static_cast<double>(v.size());
  };
  const double onAbove = above(on), offAbove = above(off);
  std::printf("boxes above 0.5: on the target %.3f of %zu, off it %.3f of %zu\n", onAbove, on.size(), offAbove,
              off.size());
  EXPECT_LE(offAbove, 0.1);
  EXPECT_GT(onAbove, offAbove + 0.1);
  EXPECT_EQ(hiddenSure, 0);
}

// Ours (and with `peers` both peers) on the named target of a list: all
// its frames, or the first `frames`.
void compareNamed(const std::vector<VtestTarget>& list, const char* name, bool peers, Comparison* c,
                  int frames = 0, uint32_t seed = 1, int pixelFormat = GX_PIX_FMT_BGR888,
                  object_tracker_test::CoveredFrames covered = {}, object_tracker_test::ExposureChange exposure = {},
                  int trackInterval = 1, object_tracker_test::ViewTurn turn = {},
                  object_tracker_test::CameraArtefacts artefacts = {}) {
  const VtestTarget* found = nullptr;
  for (const VtestTarget& t : list)
    if (t.name == name) found = &t;
  ASSERT_NE(found, nullptr) << "no target " << name << " in tests/data";
  VtestTarget target = *found;
  const char* missing = " must be installed and readable (opencv-doc, or scripts/setup-deps.sh for the video cache)";
  ASSERT_TRUE(object_tracker_test::turnTarget(&target, turn)) << target.video << missing;
  cv::setNumThreads(1);
  ASSERT_TRUE(object_tracker_test::compareOnTarget(target, peers, c, frames, seed, pixelFormat, covered, exposure,
                                                   artefacts, turn, trackInterval))
      << target.video << missing;
}

// The woman of Megamind.avi (megamind_targets.csv) is in view from frame 5
// to 97; another shot follows, and hers returns at 154 with her face a
// little larger and turned. OpenCV's TLD finds her again at 154 and its
// MedianFlow at 159 (41 of her last 46 frames); ours must find her as soon,
// and say nothing sure while she is away. At fern and shuffle seed 2 the
// best windows on her rate 0.55-0.59 from 154 to 175, about the least a near
// miss is taken from: one that had to rate 0.57 on three frames running was
// taken only at 176 (24 frames after her return).
TEST(MegamindVideo, FindsTheWomanAgainWhenHerShotReturns) {
  for (const uint32_t seed : {1u, 2u}) {
    Comparison c;
    ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadNewTargets(), "woman", false, &c, 0, seed));
    auto followedIn = [&](int first, int last) {
      return std::count_if(c.oursFollowedFrames.begin(), c.oursFollowedFrames.end(),
                           [&](int f) { return f >= first && f <= last; });
    };
    std::printf("woman at seed %u followed in 6-97: %d, in 154-199: %d; away %d, a box above 0.5 in %d\n",
                seed, static_cast<int>(followedIn(6, 97)), static_cast<int>(followedIn(154, 199)),
                c.ours.hidden, c.ours.hiddenSure);
    EXPECT_GE(followedIn(6, 97), 88) << "seed " << seed;
    EXPECT_GE(followedIn(154, 199), 41) << "seed " << seed;
    EXPECT_EQ(c.ours.hidden, 56) << "seed " << seed;
    EXPECT_EQ(c.ours.hiddenSure, 0) << "seed " << seed;
    EXPECT_EQ(c.ours.wrongSure, 0) << "seed " << seed;
  }
}

// The man of return_targets.csv walks out of vtest.avi on the right at
// frame 210 and comes back at 228 among other walkers: over his first 70
// frames ours follows him at least as long as the worse of OpenCV's TLD and
// MedianFlow, after his return at least half as long as TLD, and says
// nothing sure while he is away.
TEST(VtestReturn, FindsTheManAgainWhenHeComesBack) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(
      compareNamed(object_tracker_test::loadReturnTargets(), "return_man", true, &c, kReturnFrames));
  std::printf("return_man visible %d followed: ours %d, TLD %d, MedianFlow %d; after his return ours %d, TLD %d, "
              "MedianFlow %d of %d; away %d, lost in %d\n",
              c.ours.visible, c.ours.followed, c.tld.followed, c.medianFlow.followed, c.ours.returnedFollowed,
              c.tld.returnedFollowed, c.medianFlow.returnedFollowed, c.ours.returned, c.ours.hidden,
              c.ours.hiddenDeclaredLost);
  EXPECT_GE(c.ours.followed, std::min(c.tld.followed, c.medianFlow.followed));
  EXPECT_GE(2 * c.ours.returnedFollowed, c.tld.returnedFollowed);
  EXPECT_GT(c.ours.hidden, 15);
  EXPECT_EQ(c.ours.hiddenDeclaredLost, c.ours.hidden);
}

// The same man as a camera at a third of the frame rate shows him (every
// third frame, all 200: he moves three times as far between frames, and
// leaves and comes back in a third as many). Ours must follow him on at
// least as many frames as the worse peer, after his return on at least half
// as many as TLD (in the benchmark ours 33 of 60 and 31 after his return,
// TLD 26 and 24, MedianFlow 2 and 0), and say he is lost while he is away.
TEST(VtestReturn, FindsTheManAgainAtAThirdOfTheFrameRate) {
  std::vector<VtestTarget> list = object_tracker_test::loadReturnTargets();
  for (VtestTarget& t : list) object_tracker_test::stepTarget(&t, 3);
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(compareNamed(list, "return_man", true, &c));
  std::printf("return_man at a third of the frame rate: visible %d followed: ours %d, TLD %d, MedianFlow %d; "
              "after his return ours %d, TLD %d of %d; away %d, lost in %d, above 0.5 off him %d\n",
              c.ours.visible, c.ours.followed, c.tld.followed, c.medianFlow.followed, c.ours.returnedFollowed,
              c.tld.returnedFollowed, c.ours.returned, c.ours.hidden, c.ours.hiddenDeclaredLost, c.ours.wrongSure);
  ASSERT_EQ(c.ours.visible, 60);
  EXPECT_GE(c.ours.followed, std::min(c.tld.followed, c.medianFlow.followed));
  EXPECT_GE(2 * c.ours.returnedFollowed, c.tld.returnedFollowed);
  EXPECT_GT(c.ours.returnedFollowed, 0);
  EXPECT_GT(c.ours.hidden, 4);
  EXPECT_EQ(c.ours.hiddenDeclaredLost, c.ours.hidden);
  EXPECT_EQ(c.ours.wrongSure, 0);
}

// What ours did on a target, printed as `what`: it must follow it on at
// least `atLeast` frames, and put no box above 0.5 off it or while it is
// out of view.
void expectFollowedAndNoneSureOff(const Comparison& c, const std::string& what, int atLeast) {
  std::printf("%s: visible %d followed %d; away %d, above 0.5 there %d; above 0.5 off it %d\n", what.c_str(),
              c.ours.visible, c.ours.followed, c.ours.hidden, c.ours.hiddenSure, c.ours.wrongSure);
  EXPECT_GE(c.ours.followed, atLeast) << what;
  EXPECT_EQ(c.ours.hiddenSure, 0) << what;
  EXPECT_EQ(c.ours.wrongSure, 0) << what;
}

// At a track interval of 3 the boxes between steps reach the caller two
// frames late, and each kept the score of the latest step. The man's
// turtleneck in Megamind.avi (reserve_targets.csv): the film cuts away from
// him (154-199) and the tracker follows the woman's neckline as a guess; at
// fern and shuffle seeds 3 and 4 the guesses on the last two frames before
// his return were reported above 0.5, a step later having confirmed a box.
// The cockatoo's left eye (unseen_targets.csv), at seeds 8 and 9: boxes
// spaced between a guess beside the eye and a confirmed box were reported
// above 0.5, beside the eye. A box scores as the step it comes from, and
// one spaced between two steps' boxes as the lower of the two: none above
// 0.5 off the target or while it is away.
TEST(TrackInterval, ABoxReportedLateScoresAsTheStepsItComesFrom) {
  const struct {
    std::vector<VtestTarget> list;
    const char* name;
    uint32_t seed;
    int away;       // frames out of view, at least
    int followed;   // frames followed, at least: the target is not simply lost
  } rows[] = {{object_tracker_test::loadReserveTargets(), "turtleneck", 3, 40, 100},
              {object_tracker_test::loadReserveTargets(), "turtleneck", 4, 40, 100},
              {object_tracker_test::loadUnseenTargets(), "left_eye", 8, 90, 50},
              {object_tracker_test::loadUnseenTargets(), "left_eye", 9, 90, 50}};
  for (const auto& row : rows) {
    Comparison c;
    ASSERT_NO_FATAL_FAILURE(compareNamed(row.list, row.name, false, &c, 0, row.seed, GX_PIX_FMT_BGR888, {}, {}, 3));
    ASSERT_GE(c.ours.hidden, row.away) << row.name << " " << row.seed;
    expectFollowedAndNoneSureOff(c, std::string(row.name) + " at interval 3, seed " + std::to_string(row.seed),
                                 row.followed);
  }
}

// Ours alone on a target of return_targets.csv with the tracker seeded by
// `seed`: of the `returned` frames in view after it first left, it follows
// it on at least `atLeast`, and it puts no box above 0.5 on anything else or
// while the target is away.
void expectFoundAgain(const std::vector<VtestTarget>& list, const char* name, uint32_t seed, int returned,
                      int atLeast) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(compareNamed(list, name, false, &c, 0, seed));
  std::printf("%s at seed %u: visible %d followed %d; after the first return %d of %d; above 0.5 off it %d, away %d\n",
              name, seed, c.ours.visible, c.ours.followed, c.ours.returnedFollowed, c.ours.returned,
              c.ours.wrongSure, c.ours.hiddenSure);
  ASSERT_EQ(c.ours.returned, returned);
  EXPECT_GE(c.ours.returnedFollowed, atLeast);
  EXPECT_EQ(c.ours.wrongSure, 0);
  EXPECT_EQ(c.ours.hiddenSure, 0);
}

void expectFoundAgain(const char* name, uint32_t seed, int returned, int atLeast) {
  expectFoundAgain(object_tracker_test::loadReturnTargets(), name, seed, returned, atLeast);
}

// jeans_turn of reserve_targets.csv, a walker of vtest.avi, with the lens
// covered (four black frames) after the first twenty he is followed in. He
// walks on meanwhile and is in view on the 40 frames after. Ours must find
// him again on at least as many of them as OpenCV's TLD does (39; ours none
// while the covered frames used up flow's tries to follow him on from where
// he was last seen, 40 now), and put no box above 0.5 on anything else or
// on a covered frame.
TEST(VtestCoveredLens, FindsTheWalkerAgainOnceTheLensIsUncovered) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadReserveTargets(), "jeans_turn", true, &c, 65, 1,
                                       GX_PIX_FMT_BGR888, {21, 4}));
  std::printf("jeans_turn, lens covered for 4 frames after 20: after it ours %d, TLD %d, MedianFlow %d of %d; "
              "above 0.5 off him %d, covered %d\n",
              c.ours.returnedFollowed, c.tld.returnedFollowed, c.medianFlow.returnedFollowed, c.ours.returned,
              c.ours.wrongSure, c.ours.hiddenSure);
  ASSERT_EQ(c.ours.returned, 40);
  EXPECT_GE(c.ours.returnedFollowed, c.tld.returnedFollowed);
  EXPECT_GT(c.tld.returnedFollowed, 0);
  EXPECT_EQ(c.ours.wrongSure, 0);
  EXPECT_EQ(c.ours.hiddenSure, 0);
}

// The camera's exposure changing at once twenty frames into a run, the
// target still in view: half the brightness on jeans_turn of
// reserve_targets.csv (a walker of vtest.avi), 1.6 times on face_hands of
// fresh_targets.csv (a webcam face, in colours that clip to white). Both
// peers lose the walker on the frame of the change (TLD its detector too:
// no window passes its variance filter), as ours did on both (flow found no
// match across the step, the walker's windows failed the variance filter,
// the face's colours had moved out of their bins). The white balance
// changing at once (red 1.3 times, blue 0.7) on purple_fall of the same
// file (the purple minion of minions.mp4 falling over): ours lost him on
// all but 1 of the 44 frames after it, his colours moved out of their bins
// (both peers lose him with no change). Ours must follow each on at least
// as many of the frames from the change on as either peer and on nearly
// all, with no box above 0.5 off the target.
TEST(VtestExposure, KeepsTheTargetWhenTheCameraChangesItsExposureAtOnce) {
  constexpr int kFrom = 21;
  const struct {
    std::vector<VtestTarget> list;
    const char* name;
    const char* change;
    object_tracker_test::ExposureChange exposure;
    int frames, atLeast;
  } rows[] = {{object_tracker_test::loadReserveTargets(), "jeans_turn", "half as bright", {kFrom, 0.5f, 0}, 65, 42},
              {object_tracker_test::loadFreshTargets(), "face_hands", "1.6 times as bright", {kFrom, 1.6f, 0}, 65, 42},
              {object_tracker_test::loadFreshTargets(), "purple_fall", "warmer", {kFrom, 1.0f, 0, 1.3f, 1.0f, 0.7f},
               65, 42}};
  for (const auto& row : rows) {
    Comparison c;
    ASSERT_NO_FATAL_FAILURE(
        compareNamed(row.list, row.name, true, &c, row.frames, 1, GX_PIX_FMT_BGR888, {}, row.exposure));
    const VtestTarget* target = nullptr;
    for (const VtestTarget& t : row.list)
      if (t.name == row.name) target = &t;
    ASSERT_NE(target, nullptr);
    int ours = 0, tld = 0, medianFlow = 0, frames = 0;
    for (size_t i = kFrom - 1; i < c.oursBoxes.size(); ++i) {
      const object_tracker_test::VtestFrame& truth = target->frames[i + 1];
      ASSERT_TRUE(truth.visible) << row.name;
      ++frames;
      ours += object_tracker_test::centreOn(c.oursBoxes[i], truth.box);
      tld += object_tracker_test::centreOn(c.tldBoxes[i], truth.box);
      medianFlow += object_tracker_test::centreOn(c.medianFlowBoxes[i], truth.box);
    }
    std::printf("%s, %s after %d frames: of the %d after ours %d, TLD %d, MedianFlow %d; above 0.5 off it %d\n",
                row.name, row.change, kFrom, frames, ours, tld, medianFlow, c.ours.wrongSure);
    ASSERT_EQ(frames, row.frames - kFrom);
    EXPECT_GE(ours, row.atLeast) << row.name;
    EXPECT_GE(ours, tld) << row.name;
    EXPECT_GE(ours, medianFlow) << row.name;
    EXPECT_EQ(c.ours.wrongSure, 0) << row.name;
  }
}

// The exposure doubling at once twenty frames into a run on the glowing
// lamps of Megamind.avi, each cut off by the bottom of the frame: the table
// lamp of megamind_holdout_targets.csv and the near lamp of the same shot
// damaged (bugy_targets.csv), which clip to white and are lost there. On that
// frame the detector found a lamp less than half their width further off,
// and flow's first step from it confirmed it as the target found again: 72
// boxes off the table lamp at 0.61-0.99, 35 off the near lamp (at seed 3).
// Such a box is another object like the target, a guess: no box may score
// above 0.5 off the lamp.
TEST(VtestExposure, AnotherLampFoundJustAfterTheLossIsNotTakenForIt) {
  const struct {
    std::vector<VtestTarget> list;
    const char* name;
    uint32_t seed;
  } rows[] = {{object_tracker_test::loadHoldoutTargets(), "table_lamp", 1},
              {object_tracker_test::loadBugyTargets(), "near_lamp", 3}};
  for (const auto& row : rows) {
    Comparison c;
    ASSERT_NO_FATAL_FAILURE(
        compareNamed(row.list, row.name, false, &c, 0, row.seed, GX_PIX_FMT_BGR888, {}, {20, 2.0f, 0}));
    std::printf("%s, exposure doubled after 20 frames: visible %d followed %d; above 0.5 off it %d\n", row.name,
                c.ours.visible, c.ours.followed, c.ours.wrongSure);
    EXPECT_EQ(c.ours.wrongSure, 0) << row.name;
  }
}

// Decode damage on every fifth frame of Megamind_bugy.avi (bugy_targets.csv:
// blocks and bands of green, white or black, speckles, a mirrored frame).
// The man's blue turtleneck is in full view through his shot but for the
// green band of frame 100, which hides it; the small candle behind the
// woman is crossed by the white block of frame 40 and hidden by the black
// of frame 80. The box lost on a damaged frame is followed on from the
// frame before it: ours must follow each on nearly every frame in view, and
// put no box above 0.5 off it or on a frame whose damage hides it. At a track
// interval of 2 the green band's frame was a step: the next step's frame,
// without the band, counted against it as the whole scene's green halving
// (as a change of white balance would), for the rest of his shot; his box
// then had another object's colours and was never shown (0 of 54 frames).
// The table lamp at the frame's bottom edge is lost by flow across the
// damaged frame 55; the detector finds it among lit look-alikes, far the
// nearest to the marked view of them all (0.996 against 0.973), but by less
// than the margin a choice needs there, and it was not taken for the 40
// frames in view left in its shot (49 of 89). The glowing lamp held at the
// frame's bottom edge while it grows towards the camera is lost by flow on
// the damaged frame 100, in the border, where a box is taken to have left;
// it had not moved out (2 of 55 followed). Seen turned a quarter either way,
// the damage of frame 100 brightened three quarters of the exposure grid's
// cells and counted as the scene brightening by 1.29; the frame after it,
// where a little of the damage was left, did not count back, and every
// frame after was darkened for good: flow lost the lamp there too (2 of 55).
// Handed over in I420, the detector found a candle on frame 100 where flow
// lost the lamp; the lamp was not tried again, and the track went on on the
// candle (1 of 55). Shaken by a pixel, the damage of frame 100 raised the
// green of three quarters of the cells by 2.8 and the frame after it lowered
// them by 0.51: green was taken as up by 1.44 for good, and the lamp, found
// again, had another object's colours (3 of 55). At 1.5 times the video's
// resolution, a detector window on another light far off, 0.38 of the
// lamp's width, rated above the confirmed box on the lamp on frame 105 and
// took its place (6 of 55).
TEST(DamagedVideo, FollowsTheTargetAcrossFramesOfDecodeDamage) {
  const struct {
    const char* name;
    int interval;
    int quarters;
    int format;
    int atLeast;
    int shake = 0;
    float scale = 1.0f;
  } rows[] = {{"sweater", 1, 0, GX_PIX_FMT_BGR888, 50},     {"small_candle", 1, 0, GX_PIX_FMT_BGR888, 80},
                 {"sweater", 2, 0, GX_PIX_FMT_BGR888, 48},     {"table_lamp", 1, 0, GX_PIX_FMT_BGR888, 85},
                 {"near_lamp", 1, 0, GX_PIX_FMT_BGR888, 50},   {"near_lamp", 1, 1, GX_PIX_FMT_BGR888, 50},
                 {"near_lamp", 1, 2, GX_PIX_FMT_BGR888, 50},   {"near_lamp", 1, 3, GX_PIX_FMT_BGR888, 50},
                 {"near_lamp", 1, 0, GX_PIX_FMT_YUV420P, 50},  {"near_lamp", 1, 0, GX_PIX_FMT_NV21, 50},
                 {"near_lamp", 1, 0, GX_PIX_FMT_GRAY8, 50},    {"near_lamp", 1, 0, GX_PIX_FMT_BGR888, 50, 1},
                 {"near_lamp", 1, 0, GX_PIX_FMT_BGR888, 50, 0, 1.5f}};
  const std::vector<VtestTarget> list = object_tracker_test::loadBugyTargets();
  for (const auto& row : rows) {
    Comparison c;
    object_tracker_test::ViewTurn turn;
    turn.quarters = row.quarters;
    turn.scale = row.scale;
    object_tracker_test::CameraArtefacts shaken;
    shaken.shake = row.shake;
    ASSERT_NO_FATAL_FAILURE(
        compareNamed(list, row.name, false, &c, 0, 1, row.format, {}, {}, row.interval, turn, shaken));
    expectFollowedAndNoneSureOff(c,
                                 std::string(row.name) + " across decode damage at interval " +
                                     std::to_string(row.interval) + ", turned " + std::to_string(row.quarters) +
                                     " quarters, format " + std::to_string(row.format) + ", shaken by " +
                                     std::to_string(row.shake) + ", at " + std::to_string(row.scale) + " times",
                                 row.atLeast);
  }
}

// The woman of bugy_targets.csv shuts her eyes and smiles from about 70.
// Flow's box on her face then rates under the positive threshold against
// the views learned when she was marked, while the detector's box on her
// face, smaller and lower, passes it clearly. Kept on flow's box, her boxes
// from 78 to the end of her shot (97) scored as guesses: 69 of the 88
// frames she is in view above 0.5 at seed 1, 65 at seed 2 (the peers follow
// her throughout). The step is taken from the detector's box, where she is
// confirmed. Ours alone, the marked frame and the 90 after it.
TEST(BugyFaceTurned, TheDetectorsBoxOnHerFaceConfirmsHerWhereFlowsNoLongerDoes) {
  const std::vector<VtestTarget> list = object_tracker_test::loadBugyTargets();
  for (uint32_t seed : {1u, 2u}) {
    Comparison c;
    ASSERT_NO_FATAL_FAILURE(compareNamed(list, "woman", false, &c, 91, seed));
    const long sure = std::count_if(c.ours.onScores.begin(), c.ours.onScores.end(), [](float s) { return s > 0.5f; });
    std::printf("woman at seed %u: visible %d followed %d, above 0.5 %ld; off her above 0.5 %d\n", seed,
                c.ours.visible, c.ours.followed, sure, c.ours.wrongSure);
    ASSERT_EQ(c.ours.visible, 88) << "seed " << seed;
    EXPECT_GE(c.ours.followed, 86) << "seed " << seed;
    EXPECT_GE(sure, 84) << "seed " << seed;
    EXPECT_EQ(c.ours.wrongSure, 0) << "seed " << seed;
    EXPECT_EQ(c.ours.hiddenSure, 0) << "seed " << seed;
  }
}

// That man with the tracker's ferns drawn from seed 7: as he leaves, the
// detector puts its box on a doorway behind the road, which flow then holds
// for the rest of the run while the learned views rate it as background. It
// must give way, so that after his return he is found on at least half as
// many frames as OpenCV's TLD finds him (46, in the benchmark; ours none
// before held boxes gave way, 31 once they did). Searched for widely around
// that box, he is one of several clusters the detector accepts, and the only
// one that passes the positive threshold: taken where no other does, he is
// found on 76. With boxes held in place searched around widely, but only a
// lone cluster taken, he was not found again at all.
TEST(VtestReturn, ABoxHeldOnTheBackgroundGivesWayWhenHeComesBack) { expectFoundAgain("return_man", 7, 172, 23); }

// paper_exit of crossing_targets.csv is a man in black of vtest.avi who
// walks out on the right and comes back there at the same size a hundred
// frames later. With the ferns drawn from seed 7, while he is away the box
// goes onto another man in black standing by the road, where flow holds it
// and the learned views rate it too well for the wide search. He must be
// found again on at least half as many frames as OpenCV's TLD finds him
// after his return (15; ours 4 while such a box kept the narrow search, 19
// now), and no box above 0.5 may be off him or shown while he is away.
TEST(VtestReturn, ABoxHeldInPlaceOffTheTrackIsSearchedAroundWidely) {
  expectFoundAgain(object_tracker_test::loadCrossingTargets(), "paper_exit", 7, 118, 8);
}

// That man with the ferns drawn from seed 22: of the background windows
// offered to the views at the start, one kept as background is another
// dark-clad walker, and it rates flow's first step from the marked box
// higher (0.82) than the marked view does (0.79). Rated so, the step was
// not confirmed, so nothing more of him was learned and he was followed on
// 12 frames in all (MedianFlow 14). The first steps from the marked box
// must teach the views his look: after his return he is found on at least
// half as many frames as OpenCV's TLD finds him (46; ours 5 before, 80 now).
TEST(VtestReturn, TheFirstStepsFromTheMarkedBoxTeachHisLookBesideALookAlike) {
  expectFoundAgain("return_man", 22, 172, 23);
}

// bounce_a of return_targets.csv is a minion of minions.mp4 thrown up into
// view, out of the top and back, out of the bottom and back with a blob on
// him, out again and back riding a unicorn: each time the same size, but
// another look, which his learned views rate just short of the search
// threshold. After his first return ours must follow him on at least as
// many of his 80 frames as OpenCV's TLD does (40 in the benchmark; ours 36
// before near misses that hold still were taken).
TEST(MinionsReturn, FindsTheMinionAgainEachTimeHeComesBackChanged) { expectFoundAgain("bounce_a", 1, 80, 40); }

// The pen of unseen_targets.csv (motion.mov) is pulled out of the frame
// and pushed back in further. With the ferns drawn from seed 1, the
// detector finds it again at frame 123 after flow has lost it, and flow's
// first step from there rates 0.63 against its early views (0.74 against
// all of them) with the detector's window on it at 0.75. After its return
// ours must follow it on at least half as many frames as OpenCV's TLD does
// (96 in the benchmark; ours 32 while such a step stayed a guess, 59 now).
TEST(MotionReturn, StartsTheTrackWhereTheDetectorConfirmsTheFirstStepFromAFind) {
  expectFoundAgain(object_tracker_test::loadUnseenTargets(), "pen", 1, 115, 48);
}

// table_pen of unseen_targets.csv (box.mp4) lies still on a table while a
// box carried in front of it hides it, and is uncovered for good from 335.
// With the ferns drawn from seed 1, flow holds a guess on it a few pixels
// beside it, which the views rate as background (0.28), while the detector
// confirms a box on the pen itself: kept on the guess, none of its last 120
// frames scored above 0.5. Taken as a find there, the pen must be reported as
// the target on at least 40 of them (52 now), and no box above 0.5 may be
// off it or shown while it is hidden. Ours alone.
TEST(TablePenUncovered, AHeldGuessTheDetectorConfirmsOnTheSameObjectIsFound) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadUnseenTargets(), "table_pen", false, &c));
  ASSERT_EQ(c.oursScores.size(), c.shownTruth.size());
  int uncovered = 0, sure = 0;
  for (size_t i = 0; i < c.shownTruth.size(); ++i) {
    const object_tracker_test::VtestFrame& t = c.shownTruth[i];
    if (t.frame < 335 || !t.visible) continue;
    ++uncovered;
    sure += object_tracker_test::centreOn(c.oursBoxes[i], t.box) && c.oursScores[i] > 0.5f;
  }
  std::printf("table_pen from 335: in view %d, above 0.5 on it %d; off it above 0.5 %d, hidden above 0.5 %d\n",
              uncovered, sure, c.ours.wrongSure, c.ours.hiddenSure);
  ASSERT_EQ(uncovered, 120);
  EXPECT_GE(sure, 40);
  EXPECT_EQ(c.ours.wrongSure, 0);
  EXPECT_EQ(c.ours.hiddenSure, 0);
}

// purple_jump of fresh_targets.csv is the purple minion of minions.mp4
// shouting and waving his arms. The detector puts its box in place of the
// followed one on his head inside it, at another scale, and later around
// him where flow has shrunk the box onto his head: the same minion, not a
// look-alike beside him, so the track goes on. Of his first 100 frames ours must score
// his box above 0.5 on at least 60 (24 while such a box left the track, 78
// now), and put no box above 0.5 on anything else. Ours alone.
TEST(MinionsLookChange, KeepsTheTrackWhereTheDetectorSeesTheFigureAtAnotherScale) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(
      compareNamed(object_tracker_test::loadFreshTargets(), "purple_jump", false, &c, kNestedFrames));
  const long sure = std::count_if(c.ours.onScores.begin(), c.ours.onScores.end(), [](float s) { return s > 0.5f; });
  std::printf("purple_jump visible %d followed %d, above 0.5 on him %ld; off him above 0.5: %d\n", c.ours.visible,
              c.ours.followed, sure, c.ours.wrongSure);
  ASSERT_EQ(c.ours.visible, kNestedFrames - 1);
  EXPECT_GE(sure, 60);
  EXPECT_EQ(c.ours.wrongSure, 0);
}

// A grey picture in a colour format (a monochrome camera's) has no colours
// to judge boxes by: it must be tracked and scored as the same picture in
// grey, in every packed layout. left_mug of table_targets.csv is a dark mug
// beside another in dlib's grey example frames; weighed against its
// surroundings, the grey levels of its box once rated it unlike the marked
// box on 79 of its 150 frames, and those confirmed boxes scored as guesses
// in BGR while they scored above 0.5 in grey. Ours alone.
TEST(GreyPicture, IsTrackedInAColourFormatAsInGrey) {
  Comparison grey;
  ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadTableTargets(), "left_mug", false, &grey, 0, 1,
                                       GX_PIX_FMT_GRAY8));
  const long sure = std::count_if(grey.oursScores.begin(), grey.oursScores.end(), [](float s) { return s > 0.5f; });
  std::printf("left_mug in grey: followed %d of %d, %ld above 0.5\n", grey.ours.followed, grey.ours.visible, sure);
  EXPECT_GE(grey.ours.followed, grey.ours.visible - kFewFrames);
  // Three and four bytes a pixel, blue first and red first (the colour
  // tests sweep all four layouts).
  for (int format : {GX_PIX_FMT_BGR888, GX_PIX_FMT_RGBA8888}) {
    Comparison c;
    ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadTableTargets(), "left_mug", false, &c, 0, 1, format));
    ASSERT_EQ(c.oursScores.size(), grey.oursScores.size()) << format;
    int differ = 0;
    for (size_t i = 0; i < c.oursScores.size(); ++i)
      differ += c.oursBoxes[i] != grey.oursBoxes[i] || c.oursScores[i] != grey.oursScores[i];
    EXPECT_EQ(differ, 0) << "format " << format << ": frames whose box or score differ from grey's";
  }
}

// camera_box of table_targets.csv is a boxed camera in dlib's grey example
// frames that the camera's sweep carries half out of the frame at the right
// (about 125-137) and back. Flow must follow it out on its part in the
// frame, so that the track holds: with the grid not kept to the frame's
// own pixels, the points in the mirrored border and past the frame failed,
// it was lost at the edge, and the box found again scored as a guess to the
// end (18 of its boxes above 0.5; 135 now). Ours alone.
TEST(TableHalfExit, KeepsTheTrackOfAnObjectHalfOutOfTheFrame) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadTableTargets(), "camera_box", false, &c));
  const long sure = std::count_if(c.ours.onScores.begin(), c.ours.onScores.end(), [](float s) { return s > 0.5f; });
  std::printf("camera_box followed %d of %d, above 0.5 on it %ld; off it above 0.5: %d\n", c.ours.followed,
              c.ours.visible, sure, c.ours.wrongSure);
  EXPECT_GE(sure, 120);
  EXPECT_EQ(c.ours.wrongSure, 0);
}

// jeans_walker of fresh_targets.csv is marked in vtest.avi at frame 700
// among walkers dressed alike: a man in black four box sides to his right
// rates more like the marked view than he does a frame later. Over his
// first 30 frames ours must follow him at least as long as the worse of
// OpenCV's TLD and MedianFlow, and put no box above 0.5 on anyone else.
TEST(VtestLookAlikes, KeepsAWalkerMarkedAmongOthersDressedAlike) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(
      compareNamed(object_tracker_test::loadFreshTargets(), "jeans_walker", true, &c, kLookAlikeFrames));
  std::printf("jeans_walker visible %d followed: ours %d, TLD %d, MedianFlow %d; off him above 0.5: %d\n",
              c.ours.visible, c.ours.followed, c.tld.followed, c.medianFlow.followed, c.ours.wrongSure);
  EXPECT_GE(c.ours.followed, std::min(c.tld.followed, c.medianFlow.followed));
  EXPECT_EQ(c.ours.wrongSure, 0);
}

// dark_coat of vtest_targets.csv is passed in front of at frames 623-625
// and walks on up the scene among walkers in dark clothes. Found again
// there, his box is a guess that his grey views rate as background, while
// his colours are the marked box's. After the pass ours must follow him on
// at least half as many of the 75 frames as OpenCV's TLD does (58, in the
// benchmark), and put no box above 0.5 on anyone else. Ours alone: the
// peers take minutes over his 260 frames here.
TEST(VtestLookAlikes, FollowsAWalkerOnAmongOthersInDarkClothesAfterAPass) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadVtestTargets(), "dark_coat", false, &c));
  std::printf("dark_coat visible %d followed %d; after the pass %d of %d; off him above 0.5: %d\n", c.ours.visible,
              c.ours.followed, c.ours.returnedFollowed, c.ours.returned, c.ours.wrongSure);
  ASSERT_EQ(c.ours.returned, 75);
  EXPECT_GE(c.ours.returnedFollowed, 29);
  EXPECT_EQ(c.ours.wrongSure, 0);
  EXPECT_EQ(c.ours.hiddenSure, 0);
}

// handshake_jeans of crossing_targets.csv walks left along the edge of the
// lawn past the lamp post and the sign. Flow's box slides off him onto the
// sign's post as he passes it (251) and, left on the track, stayed there
// for 70 frames, shown as a guess while the detector searched only about
// it: 78 of his 149 frames followed, a box off him on 71 (TLD 51 and
// MedianFlow 16 in the benchmark). Its colours are not his: ours must
// follow him on at least two thirds of his frames, show a box off him on
// at most a fifth, and put none above 0.5 on anything else. Ours alone.
TEST(VtestLookAlikes, LeavesThePostAWalkersBoxSlidOntoAndFindsHimAgain) {
  Comparison c;
  ASSERT_NO_FATAL_FAILURE(compareNamed(object_tracker_test::loadCrossingTargets(), "handshake_jeans", false, &c));
  std::printf("handshake_jeans visible %d followed %d; boxes off him %d, above 0.5 %d\n", c.ours.visible,
              c.ours.followed, c.ours.wrongBox, c.ours.wrongSure);
  ASSERT_EQ(c.ours.visible, 149);
  EXPECT_GE(c.ours.followed, 100);
  EXPECT_LE(c.ours.wrongBox, 30);
  EXPECT_EQ(c.ours.wrongSure, 0);
}

// Two walkers of vtest.avi marked where each is half behind the lamp post
// and the sign on it: the marked box holds mostly post and sign, and as he
// walks on, flow holds the box on them while his part of its points moves
// off. Taken as flow's first steps from the marked box, which teach the
// views however they rate, those steps (rated 0.36-0.57) taught them the
// post, which they then rated 0.97-1.0: 46 and 47 of the 50 frames after
// scored above 0.5 off him (seed 1). OpenCV's MedianFlow stays on the post
// as well, and its TLD for bald_road. Ours may too, but only as a guess.
// Ours alone, the marked frame and the 50 after it. bald_cross may have one
// box off him above 0.5: at 555 he steps half out of the box, and its
// centre lies a pixel beyond him.
TEST(VtestMarkedBehindThePost, TheBoxLeftOnThePostIsAGuess) {
  struct Start {
    std::vector<VtestTarget> (*load)();
    const char* name;
    int frame;
    int sureOff;  // boxes off him above 0.5 allowed
  };
  const Start starts[] = {{object_tracker_test::loadReserveTargets, "bald_road", 214, 0},
                          {object_tracker_test::loadHoldoutTargets, "bald_cross", 551, 1}};
  for (const Start& start : starts) {
    std::vector<VtestTarget> list = start.load();
    for (VtestTarget& t : list)
      if (t.name == start.name)
        t.frames.erase(t.frames.begin(),
                       std::find_if(t.frames.begin(), t.frames.end(),
                                    [&](const object_tracker_test::VtestFrame& f) { return f.frame >= start.frame; }));
    Comparison c;
    ASSERT_NO_FATAL_FAILURE(compareNamed(list, start.name, false, &c, 51));
    std::printf("%s marked at %d: visible %d followed %d; boxes off him %d, above 0.5 %d\n", start.name, start.frame,
                c.ours.visible, c.ours.followed, c.ours.wrongBox, c.ours.wrongSure);
    ASSERT_EQ(c.ours.visible, 50) << start.name;
    EXPECT_LE(c.ours.wrongSure, start.sureOff) << start.name;
  }
}

}  // namespace
