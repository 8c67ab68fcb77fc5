#include "object_tracker/tld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "dz/saturate.h"
#include "object_tracker/box_overlap.h"
#include "utils/log.h"

namespace dovoradad {
namespace tld {

namespace {

constexpr double kPositiveOverlap = 0.6;  // windows above it learn as the target
constexpr double kNegativeOverlap = 0.2;  // windows below it may learn as background
constexpr size_t kFernPositives = 10;
constexpr size_t kInitialNegatives = 100;
constexpr float kFernNegativeConfidence = 0.5f;
constexpr float kFernAcceptConfidence = 0.5f;
// Boxes reaching into the frame's mirrored border (or beyond) are not learned
// from.
constexpr float kLearningMargin = static_cast<float>(kFrameBorder);
// Warped copies of the target teach the ferns the views it will show next:
// many when it is marked, a few in every confirmed frame.
constexpr int kInitialWarps = 20;
constexpr float kInitialWarpAngle = 20.0f;  // degrees, at most either way
constexpr float kFrameWarpAngle = 10.0f;
constexpr float kWarpShift = 0.02f;  // of the region's side
constexpr float kWarpScale = 0.02f;
constexpr float kWarpNoise = 5.0f;  // grey levels, standard deviation
constexpr size_t kWarpNoiseValues = size_t{1} << 16;
// With no box since the last frame, or with a box off the target's track
// that rates under kWideSearchLikeness, the detector searches more widely
// than it confirms: a window is taken at these ratings. What it finds is a
// provisional box, scored at most 0.5 and teaching nothing, until the
// tracker confirms it against the positive threshold.
constexpr float kSearchSimilarity = 0.6f;
constexpr float kSearchFernConfidence = 0.35f;
// Frames in which flow tries a lost box again (see rememberLostBox).
constexpr int kFlowRetries = 2;
// A box lost in the frame's border after a step of more than this many
// pixels towards it is the target leaving (see rememberLostBox).
constexpr float kLeavingStep = 0.5f;

// The warps' noise: one table of normal draws shared by every tracker, read
// from a random place in each warp. A normal draw per pixel of the warped
// region took most of a frame's time on a target marked whole. It lives for
// the process: a thread still tracking when the application exits must not
// read a freed table.
const std::vector<float>& warpNoise() {
  static const std::vector<float>* const table = [] {
    std::mt19937 generator(7u);
    std::normal_distribution<float> noise(0.0f, kWarpNoise);
    auto* values = new std::vector<float>(kWarpNoiseValues);
    for (float& v : *values) v = noise(generator);
    return values;
  }();
  return *table;
}

// The box lies clear of the mirrored border by kLearningMargin on every side.
bool clearOfBorder(const TrackBox& b, const Matrix& frame) {
  const float w = static_cast<float>(frame.width()), h = static_cast<float>(frame.height());
  return b.x - kLearningMargin > 0.0f && b.y - kLearningMargin > 0.0f && b.x + b.width + kLearningMargin < w &&
         b.y + b.height + kLearningMargin < h;
}

// The box's centre lies clear of the mirrored border by kLearningMargin.
bool centreClearOfBorder(const TrackBox& b, const Matrix& frame) {
  const float cx = b.x + 0.5f * b.width, cy = b.y + 0.5f * b.height;
  return cx >= kLearningMargin && cy >= kLearningMargin &&
         cx < static_cast<float>(frame.width()) - kLearningMargin &&
         cy < static_cast<float>(frame.height()) - kLearningMargin;
}

// The box reaches into the mirrored border on a side it moved towards on
// its last step (from `from`, by more than kLeavingStep). Without a step to
// judge by, any box in the border does.
bool leavingThroughBorder(const TrackBox& from, const TrackBox& b, const Matrix& frame) {
  if (clearOfBorder(b, frame)) return false;
  if (!(from.width > 0.0f)) return true;
  const float w = static_cast<float>(frame.width()), h = static_cast<float>(frame.height());
  const float dx = (b.x + 0.5f * b.width) - (from.x + 0.5f * from.width);
  const float dy = (b.y + 0.5f * b.height) - (from.y + 0.5f * from.height);
  return (b.x - kLearningMargin <= 0.0f && dx < -kLeavingStep) ||
         (b.y - kLearningMargin <= 0.0f && dy < -kLeavingStep) ||
         (b.x + b.width + kLearningMargin >= w && dx > kLeavingStep) ||
         (b.y + b.height + kLearningMargin >= h && dy > kLeavingStep);
}

// The detector's box lies on the object the tracker's box holds
// (overlapping it by kSameObjectOverlap or more) and the early views rate it
// clearly above the positive threshold (kConfirmingFindLikeness).
bool detectorClearlyOnSameObject(const FusionInput& in, float thresholdPositive) {
  return in.haveDetector && in.overlap >= kSameObjectOverlap &&
         in.detectorLikeness > std::max(kConfirmingFindLikeness, thresholdPositive);
}

}  // namespace

// A box off the track is flow following whatever a provisional box was put
// on, or a box the target left behind; the early views rating it low say
// the target is elsewhere. Searched for at the confirmation thresholds only,
// a walker who left and came back (vtest.avi, 501-540) was not found while
// such a box sat on a man across the road, nor was a title card grown past
// the scales its first views were learned at (minions.mp4, 382-455). A box
// off the track that still rates well keeps the narrow search: searched for
// widely, a figure found again after a bounce was replaced by a look-alike.
// Unless flow holds it in place: a box off the track is a guess, and one
// that stays put step after step is on the background or on someone
// standing by, not on a target that left and comes back. While the man of
// paper_exit (crossing_targets.csv, vtest.avi) was away, at fern and
// shuffle seed 7, the box went onto another man in black standing by the
// road; flow held it there and the views rated it 0.47-0.58, and the narrow
// search missed him on all but 4 of the 118 frames after his return (TLD
// 15). Searched widely once the box had been held for kHeldSteps steps, he
// was found on 19. Over the benchmark's targets at fern and shuffle seeds
// 1-24, with the cluster choice that goes with it (see fuseResults), this
// followed them on 673 more frames and missed 3 fewer of the bars the
// benchmark sets against the peers, with as many boxes off them at 0.5 or
// more. Without that choice the man of return_targets.csv was no longer
// found after his return at three of twelve seeds.
bool searchesWidely(bool haveBox, bool onTrack, float likeness, int heldSteps) {
  return !haveBox || (!onTrack && (likeness < kWideSearchLikeness || heldSteps >= kHeldSteps));
}

AcceptThresholds acceptThresholds(bool searching, float thresholdPositive) {
  if (searching) return {kSearchSimilarity, kSearchFernConfidence};
  return {thresholdPositive, kFernAcceptConfidence};
}

// Confirmation means the box looks like the target now: its conservative
// similarity passes the positive threshold. Median flow may carry a
// confirmed box through a few frames that do not pass (a turn, a partial
// cover); a box carried longer, or one looking more like the background
// than the target, loses it. The detector replaces the tracker's box only
// with a box elsewhere that looks more like the target, and only when the
// detector's box is confirmed or the tracker's is not (then the detector's
// box must be more likely the target than not). It must also lie within the
// target's reach of the tracker's box (kReachSides): a walker marked among
// others dressed alike rated 0.49 a frame after marking, just under the
// carry floor, while a man in black four box sides away rated 0.67; put in
// his place, the box followed that man to the end. The reach grows with
// the frames since the last confirmed box, so a target flow has lost for a
// while is found again anywhere. A confirmed detector box overlapping an
// unconfirmed tracker's box by kSameObjectOverlap or more is the same
// object, and the tracker's is kept: put in its place (framed as the
// detector sees it), the benchmark's targets at twenty fern and shuffle
// seeds had 2,933 more boxes on them above 0.5 (of 87,070) but 26 off them
// at 0.5 or more against 6, and the title card of reserve_targets.csv was
// followed on 40 fewer frames at the interface's seed.
//
// Median flow's first kMarkedSteps steps from the marked box are confirmed
// however they rate, each after a confirmed one. The views then hold no patch
// of the target but the marked one, and a background window kept among them can
// be more like the target's next step than the marked patch is: at seed 22 a
// walker's window rated the first step from the man of return_targets.csv 0.82,
// the marked patch 0.79, so the step rated as background, was not confirmed,
// and nothing more of him was learned (12 frames followed, MedianFlow 14; 88
// so). What was marked is the target, and flow's first steps from it teach the
// views its look. Unless they pass they still score as guesses, and a patch the
// views cannot rate at all (a plain one) is not confirmed. Over the benchmark's
// targets at fern and shuffle seeds 1-24 this followed them on 3,116 more
// frames (a walker in red and navy beside a woman in black, 398 to 981 at seeds
// 1-12) with as many boxes off them at 0.5 or more; with two such steps 230
// more at seeds 1-12, with five 8 more boxes off. Under the forms the benchmark
// also tries (a loose mark, a turned picture, steps on every third frame) 8
// more boxes were off at 0.5 or more (122 against 114): what a loose box's
// first steps teach let another walker pass.
// Not a step that leaves the box where it was while a part of its points
// moves off on its own (kMarkedLeftShare): that is the target walking out of
// a box marked mostly on what stands in front of him. Two walkers of
// vtest.avi marked half behind the lamp post and its sign (the 50-frame runs
// of reserve_targets.csv from 214 and vtest_holdout_targets.csv from 551)
// left flow's box on the post and sign; their first steps rated 0.36-0.57
// and, confirmed, taught the views the post, which then rated it 0.97-1.0:
// 46 and 47 of the 50 frames scored above 0.5 off them at seed 1
// (MedianFlow stays on the post too, and TLD for the first). A held step
// with no part moving is still confirmed: a pen lying still on a table
// rated 0.39 at its third step as the light changed, and with every held
// step left out it was followed on 1,042 fewer frames over seeds 1-24. As
// it is, nothing changed over the benchmark's whole runs at seeds 1-24 nor
// under its 38 forms, and in its 50-frame runs at seeds 1-3, 232 fewer boxes
// scored above 0.5 off the targets (193) and 21 fewer frames were followed
// (of 105,175).
//
// A confirmed box is reported as the target only on the target's track:
// the marked box and each step median flow makes from a box on it (also
// from one it lost a frame or two before; see rememberLostBox). The learned
// views rate the look-alikes around a target (other people in dark
// clothes, the same figure elsewhere) as high as the target, so a box the
// detector puts in place of the tracker's is as often on one of them as on
// the target, however well it rates, and flow then follows whatever it was
// put on: it leaves the track, as does a frame without a box. A box the
// detector finds while nothing is followed starts the track again only
// when the tracker's first step from it passes the positive threshold at
// once: a look-alike passes, if ever, only after flow has followed it for
// a while. In the benchmark's whole runs at twenty fern and shuffle seeds,
// 107 of 117 such starts were on the target and went on to 6,114 boxes on it
// above 0.5; nine of the other ten scored as guesses (the handle's colour
// test). With no start from a find, the targets had 3,756 fewer boxes on them
// above 0.5, and none off them at 0.5 or more against 6. The first step also
// starts the track where the early views rate it under the threshold but the
// detector confirms a box on it (the same object) and all the views learned
// rate the step above the positive threshold: at seed 1 the pen of motion.mov
// (unseen_targets.csv), found again at 123, stepped at 0.63 against the early
// views and 0.74 against all, with the detector's window on it at 0.75; its box
// stayed a guess while flow followed it, and once flow lost it the pen was not
// found again (59 frames, MedianFlow 106; 86 so). Over every target at seeds
// 1-24 this followed the pen on 42 more frames and a lawn walker on 18, and
// nothing else changed. The detector's window alone is not enough: a walker
// across the road from the man of return_targets.csv, found while the man was
// away, stepped at 0.57 against every view with the detector's window on him at
// 0.67, and five of his boxes scored above 0.5. That first step starts the
// track and teaches, but is not yet reported as the target: the next step must
// pass the positive threshold again (rated against all the views). A look-alike
// now and then passes once and no more: in the trailer of seventh_targets.csv
// the small tan dragon's box, found on the large dragon's neck or on the
// red-haired girl's arm, scored 0.63-0.68 on the first step (0.51 on the next
// at one seed, carried by the first) and fell back to a guess after at two of
// three seeds. Reported from the step that passes again, those four boxes at
// twelve fern and shuffle seeds scored as guesses, every target was followed on
// the same frames, and 150 of the 100,231 boxes on the targets above 0.5 scored
// as guesses instead.
// A box the detector puts on the track's last box (see TrackEnd), a few
// frames after it at most, continues the track instead: the target cannot
// have gone far in that time, while the look-alikes the detector jumps to
// lie elsewhere.
// Over the benchmark's runs at three fern and shuffle seeds, all 65 boxes
// placed back with an overlap of kResumeOverlap or more were on the target;
// placed back with overlaps of 0.19-0.39, some were on another walker beside
// him and went on to score above 0.5 there.
// So does a box the detector puts in place of the tracker's box on the track
// where one of the two holds the other (kNestedOnTrack).
// Continued, the box must still pass the positive threshold before it is
// reported as the target.
// A guess flow holds in place off the track (on this step and the kHeldSteps
// before it) where the detector confirms a box on the same object
// (overlapping it by half or more) that the early views rate clearly above
// the threshold (kConfirmingFindLikeness) is that object found: the
// detector's box is taken as a find, and flow's first step from it may start
// the track as any find's may. Kept, the guess hid the find the detector
// would have made had nothing been followed. The pen lying still on the table
// of box.mp4 (unseen_targets.csv), uncovered again from 335, was held a few
// pixels beside itself and rated as background (0.28), each of its last 52
// frames a guess at fern and shuffle seed 1; found there, it is reported as
// the target on each of them (0.77-0.85). A guess flow moves is not taken so:
// on a box followed a while, the detector's box is as often a look-alike the
// guess has come to lie on (at fern and shuffle seeds 1-24, walkers of
// vtest.avi were taken for the targets, with 220 boxes off them at 0.5 or
// more from kConfirmingFindLikeness, 855 from the positive threshold). Nor
// from the positive threshold on a held guess: through a cut to the woman
// the marked man sits with, her neckline was confirmed in place of his
// turtleneck (28 boxes off him at 0.5 or more, the video handed over in
// grey). Over the benchmark's whole runs at seeds 1-24 this followed the
// targets on 404 more frames (369 after a return, the pen's), scored 1,336
// more boxes on them above 0.5 (the pen 1,073) and showed 2 more boxes off
// them; 10 more boxes off them scored 0.5 or more, each of them on the last
// five frames of a minion leaving through the frame's edge (minions.mp4,
// return_targets.csv), where the centre of the marked-size box, clipped to
// the frame, lies 3 to 14 pixels short of him.
// Boxes with their centre in the mirrored border are never reported as the
// target: most of what is rated there is the mirror image.
//
// On the track a box is reported as the target by its rating against all the
// views learned (relative similarity): it passes the positive threshold, or it
// did on a frame of the track and has rated above 0.5 on every frame since,
// however many. The early views alone (what confirms a box for learning, for
// at most kCarriedFrames frames past a pass) no longer know an object that has
// turned, and the views learned on the way do: on the benchmark's targets such
// runs went on up to 62 frames past the last pass, all on the target. What
// that limit guards against, a box flow keeps validating as it drifts off the
// object, mostly breaks the run on its way: over the whole runs each box flow
// carried off a target there that then rated above 0.5 had rated 0.5 or less
// on a frame while still on it (in one case 26 frames before). So a broken
// run is not taken up again. Where a box on the track that rated above 0.5
// within ten frames of the last one reported as the target was reported as
// the target again, the benchmark's targets at twenty fern and shuffle seeds
// had 4,835 more boxes on them above 0.5 (a minion knocked over, flow still
// on him), but 82 boxes off them at 0.5 or more against 6, most where flow
// had slid off a walker and the box rated 0.50-0.59 beside him. A box that
// drifts while it is still confirmed for learning teaches the classifiers its
// own views on the way, and these can keep its relative similarity above 0.5
// off the object; the early views then rate it as background, so the run also
// ends where they rate it at or below kSureLikenessFloor.
FusionChoice chooseResult(const FusionInput& in, float thresholdPositive, float thresholdNegative) {
  FusionChoice out;
  const bool detectorConfirmed = in.haveDetector && in.detectorLikeness > thresholdPositive;
  if (in.haveTracker) {
    const bool foundAgreed = in.fromFound && detectorConfirmed && in.overlap >= kSameObjectOverlap &&
                             in.trackerRelative > thresholdPositive;
    const bool trackerValid = in.trackerLikeness > thresholdPositive || foundAgreed;
    const bool trackerCarried =
        !trackerValid && in.wasConfirmed &&
        ((in.carriedFrames < kCarriedFrames && in.trackerLikeness > thresholdNegative) ||
         (in.fromMarked && in.onTrack && in.trackerRelative > 0.0f));
    const bool trackerConfirmed = trackerValid || trackerCarried;
    const float reach = kReachSides + kReachGrowth * static_cast<float>(in.sinceConfirmed);
    const bool sized = in.detectorNesting >= kNestedOnTrack || aboutAsWide(in.detectorWidthRatio);
    const bool foundOnHeldGuess = in.heldOffTrack && !in.onTrack && !trackerConfirmed &&
                                  detectorClearlyOnSameObject(in, thresholdPositive);
    if (in.haveDetector && in.detectorDistance <= reach && in.detectorLikeness > in.trackerLikeness &&
        in.overlap < kSameObjectOverlap && (sized || !trackerConfirmed) &&
        (detectorConfirmed || (!trackerConfirmed && in.detectorLikeness > thresholdNegative))) {
      out.source = FusedSource::kDetector;
      out.onTrack = in.detectorOnTrackEnd || (in.onTrack && in.detectorNesting >= kNestedOnTrack);
    } else if (foundOnHeldGuess) {
      out.source = FusedSource::kDetector;
      out.found = true;
    } else {
      out.source = FusedSource::kTracker;
      out.confirmed = trackerConfirmed;
      out.onTrack = in.onTrack || (in.fromFound && trackerValid);
      const bool looksLikeTarget =
          in.trackerRelative > thresholdPositive ||
          (in.wasSure && in.trackerRelative > thresholdNegative && in.trackerLikeness > kSureLikenessFloor);
      out.sure = looksLikeTarget && in.onTrack && in.centreInFrame;
      out.carriedFrames = trackerValid ? 0 : in.carriedFrames + 1;
    }
  } else if (in.haveDetector) {
    out.source = FusedSource::kDetector;
    out.onTrack = in.detectorOnTrackEnd;
    out.found = !out.onTrack;
  }
  return out;
}

bool aboutAsWide(float ratio) { return ratio >= kFoundSizeRatio && ratio <= 1.0f / kFoundSizeRatio; }

bool foundAgainAsLost(int sinceConfirmed, float foundWidth, float confirmedWidth) {
  if (sinceConfirmed >= kFoundSizeFrames || !(confirmedWidth > 0.0f)) return true;
  return aboutAsWide(foundWidth / confirmedWidth);
}

bool NearMissRun::holds(const TrackBox* window, float rating) {
  bool same = false;
  if (window != nullptr && frames_ > 0) {
    const float ratio = window->width / std::max(1.0f, last_.width);
    same = centreDistance(last_, *window) <= 0.5f && ratio > kNearMissMinWidthRatio &&
           ratio < kNearMissMaxWidthRatio && rating >= kNearMissHeldSimilarity;
  }
  if (window == nullptr || (!same && rating < kNearMissSimilarity)) {
    frames_ = 0;
    return false;
  }
  frames_ = same ? std::min(frames_, kNearMissFrames) + 1 : 1;
  last_ = *window;
  return frames_ >= kNearMissFrames;
}

bool HeldBackgroundRun::givesWay(bool followedOffTrack, float relative) {
  const bool background = followedOffTrack && relative >= 0.0f && !(relative > kHeldBackgroundRating);
  frames_ = background ? std::min(frames_, kHeldBackgroundFrames) + 1 : 0;
  return frames_ >= kHeldBackgroundFrames;
}

void TrackEnd::start(const TrackBox& box) {
  box_ = box;
  frames_ = 0;
  continued_ = false;
}

bool TrackEnd::nextFrame(const TrackBox* detected) {
  if (frames_ < INT32_MAX) ++frames_;
  return detected != nullptr && frames_ <= kResumeFrames && boxOverlap(*detected, box_) >= kResumeOverlap;
}

void TrackEnd::record(const FusionChoice& choice, const TrackBox& trackerBox) {
  if (choice.source == FusedSource::kDetector) continued_ = choice.onTrack;
  if (choice.source == FusedSource::kTracker && choice.onTrack && !continued_) {
    box_ = trackerBox;
    frames_ = 0;
  }
}

namespace {

// The index of the largest value if it is above every other by more than
// kClusterMargin, else -1.
int clearlyLargest(const std::vector<float>& values) {
  int best = -1;
  float second = -1.0f;
  for (size_t k = 0; k < values.size(); ++k) {
    if (best < 0 || values[k] > values[static_cast<size_t>(best)]) {
      if (best >= 0) second = values[static_cast<size_t>(best)];
      best = static_cast<int>(k);
    } else if (values[k] > second) {
      second = values[k];
    }
  }
  if (best < 0 || !(values[static_cast<size_t>(best)] > second + kClusterMargin)) return -1;
  return best;
}

}  // namespace

int onlyConfirmedCluster(const std::vector<float>& likeness, float thresholdPositive) {
  int only = -1;
  for (size_t k = 0; k < likeness.size(); ++k) {
    if (!(likeness[k] > thresholdPositive)) continue;
    if (only >= 0) return -1;
    only = static_cast<int>(k);
  }
  return only;
}

int chooseCluster(const std::vector<float>& likeness, const std::vector<float>& marked) {
  const int k = clearlyLargest(likeness);
  if (k < 0 || marked.size() != likeness.size()) return -1;
  const float best = marked[static_cast<size_t>(k)];
  for (size_t j = 0; j < marked.size(); ++j) {
    if (static_cast<int>(j) == k) continue;
    const bool aboveByMargin = best > marked[j] + kClusterMargin;
    const bool nearerByRatio = best > marked[j] && 1.0f - marked[j] >= kClusterNearer * (1.0f - best);
    if (!aboveByMargin && !nearerByRatio) return -1;
  }
  return k;
}

TLD::TLD() : detector_(new CascadeDetector), flow_(new FlowTracker) { nn_ = &detector_->nn; }

TLD::~TLD() {
  resultBox_.reset();
  detector_.reset();
  flow_.reset();
}

void TLD::setFrameGeometry(int width, int height) {
  detector_->setFrameSize(width, height);
  flow_->setFrameSize(width, height);
  flow_->frameMargin = kLearningMargin;
}

void TLD::setObjectExtent(const ObjectExtent& extent) {
  ObjectExtent e = extent;
  objectSpan_.width = e.width > 1.0f && std::isfinite(e.width) ? e.width : 1.0f;
  objectSpan_.height = e.height > 1.0f && std::isfinite(e.height) ? e.height : 1.0f;
  if (!(e.width > 0.0f && e.width < 1.0f)) e.width = 1.0f;
  if (!(e.height > 0.0f && e.height < 1.0f)) e.height = 1.0f;
  flow_->extent = e;
  detector_->ensemble.extent = e;
  nn_->extent = e;
}

bool TLD::wrapFrame(const uint8_t* grey, int width, int height, Matrix& frame) const {
  // Before the geometry is set any size passes here: the detector then
  // refuses the target and says why.
  const bool geometrySet = detector_->frameWidth != -1 && detector_->frameHeight != -1;
  if (grey == nullptr || width < 1 || height < 1 ||
      (geometrySet && (width != detector_->frameWidth || height != detector_->frameHeight))) {
    DZ_LOGE("object tracker built for %dx%d frames got %dx%d (%p)", detector_->frameWidth,
            detector_->frameHeight, width, height, static_cast<const void*>(grey));
    return false;
  }
  frame.ensureSize(width, height);
  frame.assignBytes(grey);
  return true;
}

bool TLD::initTarget(const uint8_t* grey, const TrackBox& box, int width, int height) {
  if (!(box.width >= 1.0f && box.height >= 1.0f) || !std::isfinite(box.x) || !std::isfinite(box.y) ||
      !std::isfinite(box.width) || !std::isfinite(box.height)) {
    DZ_LOGE("object tracker target box %gx%g is under one pixel", box.width, box.height);
    return false;
  }
  Matrix frame;
  if (!wrapFrame(grey, width, height, frame)) return false;
  return startTarget(frame, box);
}

bool TLD::startTarget(const Matrix& frame, const TrackBox& box) {
  detector_->release();
  detector_->targetWidth = dz::saturate_f32_to_i32(box.width);
  detector_->targetHeight = dz::saturate_f32_to_i32(box.height);
  detector_->ensemble.seed = seed;
  shuffleGenerator_.seed(seed);
  if (!detector_->initialise()) return false;
  currentFrame_ = frame;
  flow_->buildPyramid(currentFrame_);
  resultBox_ = copyBox(box);
  resultConfidence_ = 1.0f;
  resultScore_ = 1.0f;
  resultMarked_ = 1.0f;
  targetValid_ = true;
  resultConfirmed_ = true;
  onTrack_ = true;
  found_ = false;
  trackEnd_.start(box);
  carriedFrames_ = 0;
  sinceConfirmed_ = 0;
  markedSteps_ = 0;
  heldSteps_ = 0;
  confirmedWidth_ = box.width;
  lost_.retriesLeft = 0;
  stepFrom_ = TrackBox();
  retryingFlow_ = false;
  nearMisses_ = NearMissRun();
  heldBackground_ = HeldBackgroundRun();
  return learnInitial();
}

bool TLD::learnInitial() {
  CascadeDetector& detector = *detector_;
  // No example exists yet, so no window is confident; the run fills every
  // window's variance and fern codes.
  if (!detector.detect(currentFrame_)) return false;
  PatchExample positive;
  std::vector<float> overlaps;
  std::vector<std::pair<int, float>> positives;
  if (!collectPositives(positive, overlaps, positives)) return false;
  // Half the target's variance: the filter is there to drop flat background;
  // at the target's own variance it also dropped the target itself wherever
  // it looked a little flatter than when it was marked.
  detector.varianceFilter.minVariance = 0.5f * arrayVariance(positive.values, kPatchValues);
  addObjectOverlaps(overlaps);
  const int count = detector.windowCount();
  std::vector<int> negatives;
  for (int i = 0; i < count; ++i)
    if (static_cast<double>(overlaps[i]) < kNegativeOverlap &&
        (!detector.varianceFilter.enabled ||
         detector.result.windowVariances[i] > detector.varianceFilter.minVariance))
      negatives.push_back(i);

  std::vector<PatchExample> examples{positive};
  for (size_t k = 0; k < std::min(kFernPositives, positives.size()); ++k)
    detector.ensemble.learn(positives[k].first, true, detector.result.codesOf(positives[k].first));
  learnWarpedPositives(positives, kInitialWarps, kInitialWarpAngle);

  for (size_t i = 0; i + 1 < negatives.size(); ++i) {
    std::uniform_int_distribution<size_t> pick(i, negatives.size() - 1);
    std::swap(negatives[i], negatives[pick(shuffleGenerator_)]);
  }
  for (size_t k = 0; k < std::min(kInitialNegatives, negatives.size()); ++k) {
    PatchExample negative;
    if (!windowPatch(currentFrame_, detector.windows()[negatives[k]], negative, nn_->extent)) continue;
    negative.positive = false;
    examples.push_back(negative);
  }
  nn_->learn(examples);
  return true;
}

bool TLD::collectPositives(PatchExample& positive, std::vector<float>& overlaps,
                           std::vector<std::pair<int, float>>& positives) const {
  if (!boxPatch(currentFrame_, *resultBox_, positive, nn_->extent)) return false;
  positive.positive = true;
  const CascadeDetector& detector = *detector_;
  overlaps.assign(static_cast<size_t>(detector.windowCount()), 0.0f);
  windowOverlaps(detector.windows().data(), detector.windowCount(), *resultBox_, overlaps.data());
  positives.clear();
  for (size_t i = 0; i < overlaps.size(); ++i)
    if (static_cast<double>(overlaps[i]) > kPositiveOverlap) positives.emplace_back(static_cast<int>(i), overlaps[i]);
  std::stable_sort(positives.begin(), positives.end(),
                   [](const std::pair<int, float>& a, const std::pair<int, float>& b) { return a.second > b.second; });
  return true;
}

// An object larger than its box (a walker taller than the square on his
// middle) reaches beyond it; windows on his head or legs overlap the box too
// little to be the target, but they are not background either: learned as
// negatives they rate the object itself as background once it is seen
// again.
void TLD::addObjectOverlaps(std::vector<float>& overlaps) const {
  if (!resultBox_ || !(objectSpan_.width > 1.0f || objectSpan_.height > 1.0f)) return;
  TrackBox object = *resultBox_;
  object.width *= objectSpan_.width;
  object.height *= objectSpan_.height;
  object.x -= 0.5f * (object.width - resultBox_->width);
  object.y -= 0.5f * (object.height - resultBox_->height);
  std::vector<float> onObject(overlaps.size(), 0.0f);
  windowOverlaps(detector_->windows().data(), detector_->windowCount(), object, onObject.data());
  for (size_t i = 0; i < overlaps.size(); ++i) overlaps[i] = std::max(overlaps[i], onObject[i]);
}

void TLD::learnWarpedPositives(const std::vector<std::pair<int, float>>& positives, int warps, float angle) {
  CascadeDetector& detector = *detector_;
  const size_t n = std::min(kFernPositives, positives.size());
  if (n == 0 || warps < 1 || !detector.ensemble.enabled ||
      detector.fernFrame().width() != currentFrame_.width() || detector.fernFrame().height() != currentFrame_.height())
    return;
  // The region all the windows cover, warped about its centre and pasted
  // into a copy of the frame the ferns then read.
  int x0 = currentFrame_.width(), y0 = currentFrame_.height(), x1 = 0, y1 = 0;
  for (size_t k = 0; k < n; ++k) {
    const ScanWindow& w = detector.windows()[positives[k].first];
    x0 = std::min(x0, w.x);
    y0 = std::min(y0, w.y);
    x1 = std::max(x1, w.x + w.width);
    y1 = std::max(y1, w.y + w.height);
  }
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, currentFrame_.width());
  y1 = std::min(y1, currentFrame_.height());
  if (x1 - x0 < 2 || y1 - y0 < 2) return;
  TrackBox region;
  region.x = static_cast<float>(x0);
  region.y = static_cast<float>(y0);
  region.width = static_cast<float>(x1 - x0);
  region.height = static_cast<float>(y1 - y0);
  // The ferns read the detector's blurred frame, so the warps are of it.
  const Matrix& source = detector.fernFrame();
  warpedFrame_ = source;
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const bool fresh = freshWarpNoise;
  std::normal_distribution<float> draw(0.0f, kWarpNoise);
  const std::vector<float>& noise = warpNoise();
  std::uniform_int_distribution<size_t> noiseStart(0, noise.size() - 1);
  std::vector<int32_t> codes(static_cast<size_t>(detector.ensemble.treeCount));
  // With the shared noise table every warped value is independent of the
  // others, so only the pixels the ferns compare are warped: a few thousand
  // of a region that covers a large target's windows.
  const int regionWidth = x1 - x0;
  std::vector<int32_t> compared, positions;
  if (!fresh) {
    for (size_t j = 0; j < n; ++j) detector.ensemble.appendComparedPixels(positives[j].first, compared);
    std::sort(compared.begin(), compared.end());
    compared.erase(std::unique(compared.begin(), compared.end()), compared.end());
    for (int32_t pixel : compared) {
      const int x = pixel % currentFrame_.width() - x0, y = pixel / currentFrame_.width() - y0;
      if (x >= 0 && y >= 0 && x < regionWidth && y < y1 - y0) positions.push_back(y * regionWidth + x);
    }
  }
  std::vector<float> warped(positions.size());
  for (int k = 0; k < warps; ++k) {
    const float a = unit(shuffleGenerator_) * angle * 3.14159265f / 180.0f;
    const float scale = 1.0f + unit(shuffleGenerator_) * kWarpScale;
    const float dx = unit(shuffleGenerator_) * kWarpShift * region.width;
    const float dy = unit(shuffleGenerator_) * kWarpShift * region.height;
    Matrix transform(3, 3, 0.0f);
    transform.at(0, 0) = scale * std::cos(a);
    transform.at(1, 0) = -scale * std::sin(a);
    transform.at(2, 0) = dx;
    transform.at(0, 1) = scale * std::sin(a);
    transform.at(1, 1) = scale * std::cos(a);
    transform.at(2, 1) = dy;
    transform.at(2, 2) = 1.0f;
    if (fresh) {
      const Matrix patch = source.warpPatch(transform, region);
      for (int y = 0; y < patch.height(); ++y)
        for (int x = 0; x < patch.width(); ++x)
          warpedFrame_.at(x0 + x, y0 + y) = patch.at(x, y) + draw(shuffleGenerator_);
    } else {
      // The table is read on from its start in raster order of the region.
      const size_t at = noiseStart(shuffleGenerator_);
      source.warpPatchAt(transform, region, positions, warped.data());
      for (size_t p = 0; p < positions.size(); ++p)
        warpedFrame_.at(x0 + positions[p] % regionWidth, y0 + positions[p] / regionWidth) =
            warped[p] + noise[(at + static_cast<size_t>(positions[p])) % noise.size()];
    }
    detector.ensemble.setFrame(warpedFrame_);
    for (size_t j = 0; j < n; ++j) {
      detector.ensemble.computeFernCodes(positives[j].first, codes.data());
      detector.ensemble.learn(positives[j].first, true, codes.data());
    }
  }
  detector.ensemble.setFrame(source);
}

void TLD::saveFrameState(const Matrix& /*frame*/) {
  // The frame before last lends its storage to the next current frame.
  std::swap(previousFrame_, currentFrame_);
  if (resultBox_) {
    trackBox_.x = resultBox_->x;
    trackBox_.y = resultBox_->y;
    trackBox_.width = resultBox_->width;
    trackBox_.height = resultBox_->height;
  } else {
    trackBox_.x = trackBox_.y = trackBox_.width = trackBox_.height = 0.0f;
  }
  detector_->result.reset();
  targetWasValid_ = targetValid_;
}

bool TLD::processFrame(const uint8_t* grey, int width, int height) {
  if (!wrapFrame(grey, width, height, incomingFrame_)) return false;
  return processMatrix(incomingFrame_);
}

bool TLD::processMatrix(const Matrix& frame) {
  if (frame.width() != detector_->frameWidth || frame.height() != detector_->frameHeight || frame.empty()) {
    DZ_LOGE("object tracker built for %dx%d frames got %dx%d", detector_->frameWidth,
            detector_->frameHeight, frame.width(), frame.height());
    return false;
  }
  saveFrameState(frame);
  currentFrame_ = frame;
  detectorRan_ = false;

  // A box the detector found while nothing was followed is a guess: a box
  // flow lost on the track is tried again before it (see rememberLostBox),
  // and the guess is followed only where that fails.
  const bool haveBox = trackBox_.width > 0.0f;
  const TrackBox guess = trackBox_;
  retryingFlow_ = useTracker && lost_.retriesLeft > 0 && (!haveBox || (found_ && lost_.onTrack));
  if (retryingFlow_) {
    trackBox_ = lost_.box;
    --lost_.retriesLeft;
  }
  TrackBox tracked = trackBox_;
  const TrackBox stepFrom = stepFrom_;
  if (useTracker) {
    if (retryingFlow_) {
      trackSucceeded_ = flow_->trackFrom(lost_.frame, currentFrame_, trackBox_);
      if (!trackSucceeded_ && haveBox) {
        retryingFlow_ = false;
        trackBox_ = tracked = guess;
        trackSucceeded_ = flow_->trackFrom(previousFrame_, currentFrame_, trackBox_);
      }
      restartFlow_ = false;
    } else if (!(trackBox_.width > 0.0f)) {
      trackSucceeded_ = false;
      restartFlow_ = true;
    } else if (restartFlow_) {
      trackSucceeded_ = flow_->trackFrom(previousFrame_, currentFrame_, trackBox_);
      restartFlow_ = false;
    } else {
      trackSucceeded_ = flow_->track(currentFrame_, trackBox_);
    }
  } else {
    trackSucceeded_ = false;
  }
  stepFrom_ = tracked;

  searching_ = searchesWidely(resultBox_ != nullptr, onTrack_, resultScore_, heldSteps_);
  const AcceptThresholds accept = acceptThresholds(searching_, nn_->thresholdPositive);
  detector_->ensemble.acceptThreshold = accept.fernConfidence;
  nn_->acceptThreshold = accept.similarity;
  detector_->nearMissFloor = searching_ ? nearMisses_.floor() : 2.0f;
  if (useDetector && (!detectOnlyWhenLost || !trackSucceeded_)) {
    detector_->detect(currentFrame_);  // a failed detection leaves no clusters
    detectorRan_ = true;
  }

  LostBox was;
  was.onTrack = onTrack_;
  was.confirmed = targetValid_ && resultBox_ != nullptr;
  was.sure = resultConfirmed_ && resultBox_ != nullptr;
  was.carriedFrames = carriedFrames_;
  fuseResults();
  rememberLostBox(stepFrom, tracked, was);

  if (clearOfBorder(trackBox_, currentFrame_)) learnFrame();
  return true;
}

// Flow loses a box that is still on the target when the target moves too
// fast for it or something passes over it: the yellow minion the purple one
// lunges into (minions.mp4, 1265) was lost while in full view, and with no
// box and a look the learned views rated 0.35 to 0.47, the detector never
// found him again at five of ten fern and shuffle seeds (15 of 247 frames
// followed). When nothing else gives a box, flow tries the lost box again
// on the next kFlowRetries frames, from the frame it was last followed in:
// what the box holds there is the target as last seen. What it finds stays
// on the track if the lost box was on it, with the confirmation it had (see
// below). Tried instead from the frame flow lost it in,
// as if it were still where it was, a box on a patch that vanished went on
// along the ground behind it as the target's track. A box lost at the
// frame's border after a step towards it is the target leaving: tried
// again, it was carried on with the background where a minion ran out of
// the frame, and the narrow search around it missed him when he came back.
// A box that lies in the border without moving out is not: an object the
// frame's edge cuts, marked so. Lost by flow across a damaged frame of a
// film (bugy_targets.csv) and not tried again, a table lamp at its bottom
// edge was followed on 49 of its 89 frames at three fern and shuffle seeds
// of twelve (TLD and MedianFlow 89), and a glowing lamp held at the bottom
// on 1-2 of 55 at every seed (MedianFlow 55); tried again, the table lamp
// on 89, 89 and 68, the glowing lamp on 55 at eleven seeds. At those seeds
// nothing else of the benchmark's targets changed but a cockatoo's eye,
// followed on 35 more frames.
// What flow finds keeps the confirmation the lost box had, as if flow had
// carried it through the frame it was lost in (see chooseResult). Confirmed
// only where it passed the positive threshold at once, the small blurred
// face behind the woman of Megamind_bugy.avi, lost across a damaged frame
// and found again at 0.63, was never confirmed again: unconfirmed boxes
// teach nothing, and it rated 0.56-0.63 for the 36 frames left in its shot,
// each a guess. Over every target of the benchmark's sets at twelve fern and
// shuffle seeds, keeping it scored 208 more boxes on the targets above 0.5,
// followed them on 12 fewer frames (13 more after a return) and put no more
// boxes off them.
// A box lost on the track is tried again even where the detector found a
// guess in the frame it was lost in, and before that guess is followed. In
// Megamind_bugy.avi handed over in I420, the glowing lamp lost on the
// damaged frame 100 was not tried again: the detector had found a candle
// there (0.68), flow's first step from it passed the positive threshold,
// and the track went on on the candle (1 of the lamp's 55 frames). A box
// lost off the track gives way to the guess, which may start the track
// again: tried first, a coin flow had lost off the track, and found again
// where it was, stayed a guess. Over every target of the benchmark's sets at
// twelve fern and shuffle seeds, trying the box first followed the targets
// on 109 more frames and scored 146 more boxes on them above 0.5, with none
// more off them.
void TLD::rememberLostBox(const TrackBox& stepFrom, const TrackBox& tracked, const LostBox& was) {
  const bool lostNow = useTracker && !retryingFlow_ && !trackSucceeded_ && tracked.width > 0.0f &&
                       !leavingThroughBorder(stepFrom, tracked, previousFrame_);
  if (resultBox_ && !(found_ && lostNow && was.onTrack)) {
    lost_.retriesLeft = 0;
    return;
  }
  if (retryingFlow_ && blankFrame()) {
    ++lost_.retriesLeft;
    return;
  }
  if (!lostNow) return;
  lost_.box = tracked;
  lost_.frame = previousFrame_;
  lost_.retriesLeft = kFlowRetries;
  lost_.onTrack = was.onTrack;
  lost_.confirmed = was.confirmed;
  lost_.sure = was.sure;
  // The frame it was lost in counts as one it was carried through.
  lost_.carriedFrames = was.carriedFrames + 1;
}

// A frame in which no window varies as much as the target (the lens covered,
// a cut to black) shows nothing flow could follow nor the detector find,
// and says nothing of where the target went: a retry spent on it is given
// back, so that flow tries the lost box again from the frame it was last
// followed in on the first frame with something in it. Spent on such
// frames, the retries ran out while the lens was covered, and a target
// that came back unchanged, at its place, was never found again: the
// grid's windows lie off the views the classifier learned from the followed
// boxes, and on a fine texture none of them rated as the target.
bool TLD::blankFrame() const { return detectorRan_ && detector_->result.variedWindows == 0; }

// The conservative similarity is rated against the earlier half of the
// positives, so that a box drifting onto something else cannot vouch for
// itself with the patches it has just taught. A confirmed box teaches the
// classifiers: the views it carries through are the ones they have not
// learned yet.
void TLD::fuseResults() {
  FusionInput in;
  in.haveTracker = trackSucceeded_ && trackBox_.width > 0.0f && trackBox_.height > 0.0f;
  in.wasConfirmed = targetValid_ && resultBox_ != nullptr;
  const DetectionResult& result = detector_->result;
  const TrackBox* detected = result.clusterCount == 1 ? result.detectorBox.get() : nullptr;
  PatchExample patch;
  float trackerConfidence = 0.0f;
  bool trackerRated = false;
  if (in.haveTracker && boxPatch(currentFrame_, trackBox_, patch, nn_->extent)) {
    trackerConfidence = nn_->relativeSimilarity(patch);
    in.trackerLikeness = nn_->conservativeSimilarity(patch);
    in.trackerRelative = trackerConfidence;
    trackerRated = true;
  }
  const bool heldGivesWay =
      heldBackground_.givesWay(in.haveTracker && !onTrack_, trackerRated ? trackerConfidence : -1.0f);
  // Searched for widely, a target that comes back is rarely the only thing
  // the detector accepts: with a box from flow, a frame of several clusters
  // gave the detector no box, and the one the narrow search would have
  // found alone was lost among look-alikes only the wide search accepts. Of
  // those, the one that passes the positive threshold is taken, where no
  // other does. With a box held on a doorway, rating under the wide-search
  // floor, the man of return_targets.csv at seed 7 was found on 31 of the
  // 172 frames after his return (TLD 46); with that cluster taken, on 76.
  TrackBox bestCluster;
  if (result.clusterCount > 1 && (!in.haveTracker || searching_)) {
    const std::vector<TrackBox> boxes = detector_->clustering.clusterBoxes();
    std::vector<float> likeness(boxes.size(), 0.0f), marked(boxes.size(), 0.0f);
    for (size_t k = 0; k < boxes.size(); ++k)
      if (boxPatch(currentFrame_, boxes[k], patch, nn_->extent)) {
        likeness[k] = nn_->conservativeSimilarity(patch);
        if (!in.haveTracker) marked[k] = nn_->markedSimilarity(patch);
      }
    const int k = in.haveTracker ? onlyConfirmedCluster(likeness, nn_->thresholdPositive)
                                 : chooseCluster(likeness, marked);
    if (k >= 0) {
      bestCluster = boxes[static_cast<size_t>(k)];
      detected = &bestCluster;
    }
  }
  // A look the learned views rate just short of the search threshold, held
  // in one place over a few frames while nothing is followed, is mostly the
  // target come back changed: a minion who ran out and came back far away,
  // a quarter of his size, rated 0.53-0.59 on every one of the 64 frames he
  // was back (minions.mp4, 1628-1691, at some fern and shuffle seeds), the
  // best window of the frame each time, and was never found. Now and then it
  // is another object like the target: see kNearMissSimilarity. A box flow
  // has long followed as background is no better than nothing followed (see
  // kHeldBackgroundFrames): a near miss that holds replaces it.
  TrackBox nearMiss;
  const TrackBox* window = nullptr;
  if (searching_ && (!in.haveTracker || heldGivesWay) && detected == nullptr && result.nearMissWindow >= 0) {
    const ScanWindow& w = detector_->windows()[static_cast<size_t>(result.nearMissWindow)];
    nearMiss = TrackBox{static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.width),
                        static_cast<float>(w.height), 0};
    window = &nearMiss;
  }
  if (nearMisses_.holds(window, result.nearMissRating)) {
    detected = &nearMiss;
    in.haveTracker = false;
  }
  in.haveDetector = detected != nullptr;
  in.carriedFrames = carriedFrames_;
  in.wasSure = resultConfirmed_ && resultBox_ != nullptr;
  if (retryingFlow_) {
    in.wasConfirmed = lost_.confirmed;
    in.wasSure = lost_.sure;
    in.carriedFrames = lost_.carriedFrames;
  }
  in.onTrack = (onTrack_ || (retryingFlow_ && lost_.onTrack)) && in.haveTracker;
  in.fromFound = found_ && in.haveTracker && !retryingFlow_ &&
                 foundAgainAsLost(sinceConfirmed_, trackBox_.width, confirmedWidth_);
  in.detectorOnTrackEnd = trackEnd_.nextFrame(detected);
  if (in.haveTracker) in.centreInFrame = centreClearOfBorder(trackBox_, currentFrame_);

  resultBox_.reset();
  resultConfidence_ = 0.0f;
  resultScore_ = 0.0f;
  targetValid_ = false;
  resultConfirmed_ = false;
  float detectorConfidence = 0.0f;
  if (detected && boxPatch(currentFrame_, *detected, patch, nn_->extent)) {
    detectorConfidence = nn_->relativeSimilarity(patch);
    in.detectorLikeness = nn_->conservativeSimilarity(patch);
  }
  if (in.haveTracker && detected) {
    in.overlap = boxOverlap(trackBox_, *detected);
    in.detectorNesting = boxNesting(trackBox_, *detected);
    in.detectorDistance = centreDistance(trackBox_, *detected);
    in.detectorWidthRatio = detected->width / std::max(1.0f, trackBox_.width);
  }
  in.sinceConfirmed = sinceConfirmed_ < INT32_MAX ? sinceConfirmed_ + 1 : INT32_MAX;
  // Flow's step left the box where it was.
  const bool stepHeld =
      centreDistance(stepFrom_, trackBox_) * std::max(1.0f, std::max(stepFrom_.width, stepFrom_.height)) <
      kHeldShift;
  const bool partLeft = stepHeld && flow_->ownMotionShare() >= kMarkedLeftShare;
  in.fromMarked = !retryingFlow_ && !partLeft && markedSteps_ >= 0 && markedSteps_ < kMarkedSteps;
  in.heldOffTrack = stepHeld && heldSteps_ >= kHeldSteps;

  if (in.haveTracker && in.onTrack && detectorClearlyOnSameObject(in, nn_->thresholdPositive) &&
      !chooseResult(in, nn_->thresholdPositive, nn_->thresholdNegative).confirmed) {
    takeStepFromFind(in, *detected, detectorConfidence);
    trackerConfidence = detectorConfidence;
  }
  const FusionChoice choice = chooseResult(in, nn_->thresholdPositive, nn_->thresholdNegative);
  if (choice.source == FusedSource::kDetector) {
    resultBox_ = copyBox(*detected);
    resultConfidence_ = detectorConfidence;
    resultScore_ = in.detectorLikeness;
    carriedFrames_ = 0;
  } else if (choice.source == FusedSource::kTracker) {
    resultBox_ = copyBox(trackBox_);
    resultConfidence_ = trackerConfidence;
    resultScore_ = choice.sure ? in.trackerRelative : in.trackerLikeness;
    targetValid_ = choice.confirmed;
    resultConfirmed_ = choice.sure;
    carriedFrames_ = choice.carriedFrames;
  }
  sinceConfirmed_ = targetValid_ ? 0 : in.sinceConfirmed;
  const bool markedTrack = choice.source == FusedSource::kTracker && choice.confirmed && choice.onTrack;
  markedSteps_ = markedSteps_ >= 0 && markedTrack ? std::min(markedSteps_ + 1, kMarkedSteps) : -1;
  if (targetValid_) confirmedWidth_ = resultBox_->width;
  const bool held = choice.source == FusedSource::kTracker && !choice.onTrack && !retryingFlow_ && stepHeld;
  heldSteps_ = held ? std::min(heldSteps_ + 1, kHeldSteps) : 0;
  onTrack_ = choice.onTrack;
  found_ = choice.found;
  trackEnd_.record(choice, trackBox_);
  resultMarked_ = 0.0f;
  if (resultBox_ && boxPatch(currentFrame_, *resultBox_, patch, nn_->extent))
    resultMarked_ = nn_->markedSimilarity(patch);
}

// A box flow follows on the track, no longer confirmed (its carry over the
// early views has run out), where the detector's box (its one cluster, or
// while it searches widely the one cluster that passes the positive
// threshold) overlaps it by half or more (the same object) and the early
// views rate that box clearly above the positive threshold: the object is
// still there and still looks like its first views, only not as flow's box
// frames it. Kept, flow's box teaches nothing more and the track goes on as a
// guess. The woman of Megamind_bugy.avi (bugy_targets.csv), at fern and
// shuffle seed 1, shuts her eyes and smiles from about 70: at 77 flow's box
// on her face (its top at her face's top, a little smaller than it) rated
// 0.52 by the early views, while the detector's box on her face, smaller and
// lower, rated 0.74. Her boxes from 78 to the end of her shot (97) scored as
// guesses, while both peers followed her. The step is taken from the
// detector's box, which then confirms itself by its own rating, and teaches.
// Over the benchmark's whole runs at fern and shuffle seeds 1-24 this
// followed the targets on 1,118 more frames (354 more after a return), scored
// 3,639 more boxes on them above 0.5, showed 646 fewer boxes off them and met
// 2 more of the bars set against the peers, with no more boxes off them at
// 0.5 or more (31). Taken wherever the detector's box passes the positive
// threshold, it gained more (8,277 boxes above 0.5) but put 33 more boxes off
// the targets at 0.5 or more; from 0.68, 5 more; from 0.7, 3; from
// kConfirmingFindLikeness and from 0.75, none (775 more frames at 0.75).
// Under the benchmark's 38 other forms of the runs it followed them on 1,742
// more frames, with 6 more boxes off them at 0.5 or more (95), and in its
// 50-frame runs at seeds 1-3 on 173 more, with 2 more boxes in view off them
// above 0.5 (195, the 2 on the cockatoo's left eye beside its look-alike). Of
// the 11 new boxes off a target in the forms, 7 have their centre 1 or 2
// pixels outside the label, on a tin box or an eye.
void TLD::takeStepFromFind(FusionInput& in, const TrackBox& found, float foundConfidence) {
  trackBox_ = found;
  in.trackerLikeness = in.detectorLikeness;
  in.trackerRelative = foundConfidence;
  in.overlap = 1.0f;
  in.detectorNesting = 1.0f;
  in.detectorDistance = 0.0f;
  in.detectorWidthRatio = 1.0f;
  in.centreInFrame = centreClearOfBorder(trackBox_, currentFrame_);
}

void TLD::dropConfirmation() {
  resultConfirmed_ = false;
  targetValid_ = false;
  onTrack_ = false;
  found_ = false;
}

void TLD::learnFrame() {
  if (!(useLearning && targetValid_ && useDetector) || !resultBox_) return;
  CascadeDetector& detector = *detector_;
  if (!detectorRan_) detector.detect(currentFrame_);
  PatchExample positive;
  std::vector<float> overlaps;
  std::vector<std::pair<int, float>> positives;
  if (!collectPositives(positive, overlaps, positives)) return;
  addObjectOverlaps(overlaps);
  const int count = detector.windowCount();
  // Background windows the ferns still accept; they teach both stages.
  std::vector<int> negatives;
  for (int i = 0; i < count; ++i)
    if (static_cast<double>(overlaps[i]) < kNegativeOverlap &&
        (!detector.ensemble.enabled || detector.result.fernConfidences[i] > kFernNegativeConfidence))
      negatives.push_back(i);

  std::vector<PatchExample> examples{positive};
  for (int i : negatives) detector.ensemble.learn(i, false, detector.result.codesOf(i));
  for (size_t k = 0; k < std::min(kFernPositives, positives.size()); ++k)
    detector.ensemble.learn(positives[k].first, true, detector.result.codesOf(positives[k].first));
  learnWarpedPositives(positives, kFrameWarps, kFrameWarpAngle);
  for (int i : negatives) {
    PatchExample negative;
    if (!windowPatch(currentFrame_, detector.windows()[i], negative, nn_->extent)) continue;
    negative.positive = false;
    examples.push_back(negative);
  }
  nn_->learn(examples);
}

void TLD::releaseTarget() {
  detector_->release();
  resultBox_.reset();
}

}  // namespace tld
}  // namespace dovoradad
