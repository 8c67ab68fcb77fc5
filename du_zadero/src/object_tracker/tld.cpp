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
// Frames come with a 14-pixel mirrored border; boxes reaching into it (or
// beyond) are not learned from.
constexpr float kLearningMargin = 14.0f;

}  // namespace

TLD::TLD() : detector_(new CascadeDetector), flow_(new FlowTracker) { nn_ = &detector_->nn; }

TLD::~TLD() {
  resultBox_.reset();
  detector_.reset();
  flow_.reset();
}

void TLD::setFrameGeometry(int width, int height) {
  detector_->setFrameSize(width, height);
  flow_->setFrameSize(width, height);
}

void TLD::setObjectExtent(const ObjectExtent& extent) {
  ObjectExtent e = extent;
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
  if (!detector_->initialise()) return false;
  currentFrame_ = frame;
  flow_->buildPyramid(currentFrame_);
  resultBox_ = copyBox(box);
  resultConfidence_ = 1.0f;
  resultScore_ = 1.0f;
  targetValid_ = true;
  resultConfirmed_ = true;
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

  if (useTracker) {
    if (!(trackBox_.width > 0.0f)) {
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

  if (useDetector && (!detectOnlyWhenLost || !trackSucceeded_)) {
    detector_->detect(currentFrame_);  // a failed detection leaves no clusters
    detectorRan_ = true;
  }

  fuseResults();

  const float w = static_cast<float>(currentFrame_.width()), h = static_cast<float>(currentFrame_.height());
  if (trackBox_.x - kLearningMargin > 0.0f && trackBox_.y - kLearningMargin > 0.0f &&
      trackBox_.x + trackBox_.width + kLearningMargin < w && trackBox_.y + trackBox_.height + kLearningMargin < h)
    learnFrame();
  return true;
}

// A box from the detector alone never confirms the target: confirmation
// needs the tracker's box with enough conservative confidence, rated against
// the earlier half of the positives. Rated against all of them, a box that
// drifts onto something else confirms itself with the patches of it that it
// has just taught the classifier, and goes on learning from it.
void TLD::fuseResults() {
  const bool haveTracker = trackSucceeded_ && trackBox_.width > 0.0f && trackBox_.height > 0.0f;
  const DetectionResult& result = detector_->result;
  const TrackBox* detected = result.clusterCount == 1 ? result.detectorBox.get() : nullptr;

  resultBox_.reset();
  resultConfidence_ = 0.0f;
  resultScore_ = 0.0f;
  targetValid_ = false;
  bool fromTracker = false;
  const float detectorConfidence = detected ? nn_->classifyBox(currentFrame_, *detected) : 0.0f;

  if (haveTracker) {
    const float trackerConfidence = nn_->classifyBox(currentFrame_, trackBox_);
    if (detected && detectorConfidence > trackerConfidence && boxOverlap(trackBox_, *detected) < 0.5f) {
      resultBox_ = copyBox(*detected);
      resultConfidence_ = detectorConfidence;
    } else {
      resultBox_ = copyBox(trackBox_);
      resultConfidence_ = trackerConfidence;
      fromTracker = true;
      PatchExample trackPatch;
      const float conservative = boxPatch(currentFrame_, trackBox_, trackPatch, nn_->extent)
                                     ? nn_->conservativeSimilarity(trackPatch)
                                     : 0.0f;
      targetValid_ = conservative > nn_->thresholdPositive ||
                     (targetWasValid_ && conservative > nn_->thresholdNegative);
    }
  } else if (detected) {
    resultBox_ = copyBox(*detected);
    resultConfidence_ = detectorConfidence;
  }
  // A confirmed box stays confirmed while the tracker carries it on; a box
  // from the detector, or none, waits for its own confirmation.
  resultConfirmed_ = targetValid_ || (fromTracker && resultConfirmed_);
  PatchExample patch;
  if (resultBox_ && boxPatch(currentFrame_, *resultBox_, patch, nn_->extent))
    resultScore_ = nn_->markedSimilarity(patch);
}

void TLD::learnFrame() {
  if (!(useLearning && targetValid_ && useDetector) || !resultBox_) return;
  CascadeDetector& detector = *detector_;
  if (!detectorRan_) detector.detect(currentFrame_);
  PatchExample positive;
  std::vector<float> overlaps;
  std::vector<std::pair<int, float>> positives;
  if (!collectPositives(positive, overlaps, positives)) return;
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
