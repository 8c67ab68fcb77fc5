#include "object_tracker/object_tracker_handle.h"

#include <algorithm>
#include <cmath>

#include "CopyMakeBorder.h"
#include "dz/saturate.h"
#include "object_tracker/colour_histogram.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

tld::TrackBox BlendBoxes(const tld::TrackBox& a, float wa, const tld::TrackBox& b, float wb,
                         float divisor) {
  tld::TrackBox out;
  out.x = (wa * a.x + wb * b.x) / divisor;
  out.y = (wa * a.y + wb * b.y) / divisor;
  out.width = (wa * a.width + wb * b.width) / divisor;
  out.height = (wa * a.height + wb * b.height) / divisor;
  return out;
}

// Grey and 4:2:0 frames hand their first plane over as it is, read at its
// stride, and later frames keep set_target's stride; colour frames are
// packed first, so their stride may change.
int KeptStride(int pixel_format, int width, int stride) {
  return pixel_format >= GX_PIX_FMT_GRAY8 && pixel_format <= GX_PIX_FMT_NV21 ? stride : width;
}

}  // namespace

ObjectTrackerHandle::~ObjectTrackerHandle() {
  std::lock_guard<FairRecursiveMutex> hold(lock);
  dropTarget();
}

void ObjectTrackerHandle::dropTarget() {
  tld.reset();  // joins the tracker's workers
  lastBox = tld::TrackBox{};
  lastScore = 0.0f;
  frameCount = 0;
  pendingBoxes.clear();
  lastOutput = gx_rect_t{0, 0, 0, 0};
  scheduleInterval = 0;
  scheduleStart = 0;
  targetWidth = 0;
  targetHeight = 0;
  markedShiftX_ = 0.0f;
  markedShiftY_ = 0.0f;
  markedColours_.clear();
  markedFineColours_.clear();
  markedColoursAtFactor_.clear();
  markedFactors_ = ColourFactors();
  colourWeights_.clear();
}

int ObjectTrackerHandle::prepareFrame(const unsigned char* image, int pixel_format, int width,
                                      int height, int stride, float frameScale, bool marked,
                                      ColourFrame& colours) {
  gx_image_t grey{};
  const int rc = ConvertImageToGray(image, pixel_format, width, height, stride, &grey, frameScale);
  if (rc != 0) return rc;
  const int64_t w = int64_t{grey.width} + 2 * kBorder;
  const int64_t h = int64_t{grey.height} + 2 * kBorder;
  int result = 0;
  if (w * h > INT32_MAX) {
    DZ_LOGE("object tracker frame %d x %d (stride %d) is too large to track: its bordered grey copy "
            "would be %lld x %lld",
            width, height, stride, static_cast<long long>(w), static_cast<long long>(h));
    result = -1;
  } else {
    padded_.resize(static_cast<size_t>(w * h));
    imgbase::CImageRef<unsigned char> src(grey.data, grey.width, grey.height, grey.stride);
    imgbase::CImageRef<unsigned char> dst(padded_.data(), static_cast<int>(w),
                                          static_cast<int>(h));
    if (!imgbase::CopyMakeBorder(src, dst, kBorder, kBorder, kBorder, kBorder,
                                 imgbase::BORDER_TYPE_REFLECT)) {
      result = -1;
    }
    paddedWidth_ = static_cast<int>(w);
    paddedHeight_ = static_cast<int>(h);
  }
  if (result == 0) {
    if (marked) {
      exposure_.restart(grey.data, grey.width, grey.height, grey.stride);
      exposureFactor_ = 1.0f;
    } else {
      const float gain = exposure_.update(grey.data, grey.width, grey.height, grey.stride);
      exposureFactor_ = std::min(std::max(1.0f / gain, 1.0f / kMaxExposureFactor), kMaxExposureFactor);
    }
    if (exposureFactor_ != 1.0f) {
      uint8_t levels[256];
      ScaledLevels(exposureFactor_, levels);
      for (uint8_t& v : padded_) v = levels[v];
    }
    updateColourFactors(colours, frameScale, marked);
  }
  if (grey.data != image) delete[] grey.data;
  return result;
}

void ObjectTrackerHandle::updateColourFactors(ColourFrame& colours, float frameScale, bool marked) {
  if (marked) colourFactors_ = ColourFactors();
  const ColourLayout layout = ColourLayoutOf(colours.format());
  if (layout.bytes == 0) return;
  const unsigned char* image = colours.pixels();
  const int width = colours.width(), height = colours.height(), stride = colours.stride();
  // Each channel is estimated as the grey frame is, on about as many of the
  // frame's pixels as the shrunk grey frame has.
  const int step = std::max(1, static_cast<int>(std::lround(1.0f / frameScale)));
  const int offsets[3] = {layout.blue, layout.green, layout.red};
  float factors[3] = {1.0f, 1.0f, 1.0f};
  for (int c = 0; c < 3; ++c) {
    if (marked) {
      channelExposure_[c].restart(image + offsets[c], width, height, stride, layout.bytes, step);
    } else {
      const float gain = channelExposure_[c].update(image + offsets[c], width, height, stride, layout.bytes, step);
      factors[c] = std::min(std::max(1.0f / gain, 1.0f / kMaxExposureFactor), kMaxExposureFactor);
    }
  }
  colourFactors_ = ColourFactors(factors[0], factors[1], factors[2]);
}

int ObjectTrackerHandle::setTarget(const unsigned char* image, int pixel_format, int width,
                                   int height, int stride, gx_rect_t* target) {
  if (image == nullptr || target == nullptr) {
    DZ_LOGE("object tracker target set without %s", image == nullptr ? "a frame" : "a rectangle");
    return -1;
  }
  const gx_rect_t r = *target;
  if (r.left < 0 || r.left >= r.right || r.right > width || r.top < 0 || r.top >= r.bottom ||
      r.bottom > height) {
    DZ_LOGE("object tracker target (%d, %d)-(%d, %d) is empty or outside the %d x %d frame", r.left,
            r.top, r.right, r.bottom, width, height);
    return -1;
  }
  // A frame the grey conversion refuses leaves the current target in place.
  if (CheckImageForGray(image, pixel_format, width, height, stride) != 0) return -1;
  std::lock_guard<FairRecursiveMutex> hold(lock);
  const int longer = std::max(width, height);
  const int shorter = std::min(width, height);
  // The tracker works on the frame shrunk to a longer side of 320 pixels,
  // but no further than keeps its shorter side at kMinShorterSide: a strip
  // far wider than tall (or the reverse) came down to a row or two there (a
  // 4096 x 32 frame to 320 x 2, 8192 x 16 to none) and every box with it.
  // Frames up to 10:1 are shrunk as before. Small frames are used as they
  // are (never enlarged), so their boxes keep their size too.
  const float frameScale = std::min(std::max(320.0f / static_cast<float>(longer),
                                             static_cast<float>(kMinShorterSide) / static_cast<float>(shorter)),
                                    1.0f);
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  const double half = static_cast<double>(static_cast<float>(longer) / 10.0f) * 0.5;
  const gx_rect_t square{dz::saturate_f64_to_i32(cx - half), dz::saturate_f64_to_i32(cy - half),
                         dz::saturate_f64_to_i32(half + cx), dz::saturate_f64_to_i32(half + cy)};
  const int side = square.right - square.left, tall = square.bottom - square.top;
  // An object that covers the square is tracked as marked, whole: the
  // square on its middle is a patch of texture that changes with every
  // turn and blurs away when the object comes back far off, while the
  // whole object's outline against the background still shows there.
  const bool whole = side > 0 && r.right - r.left >= side && r.bottom - r.top >= tall;
  const gx_rect_t tracked = whole ? r : square;
  tld::TrackBox start;
  start.x = static_cast<float>(tracked.left) * frameScale;
  start.y = static_cast<float>(tracked.top) * frameScale;
  start.width = static_cast<float>(tracked.right - tracked.left) * frameScale;
  start.height = static_cast<float>(tracked.bottom - tracked.top) * frameScale;
  // A start box under one pixel cannot be learned, and a frame shrunk to no
  // row or column cannot be converted: both are known before the current
  // target is dropped, and leave it (and the caller's rectangle) as they
  // were. On a 2 x 2 frame the rectangle came back as (0, 0)-(0, 0) and the
  // target before was gone.
  if (!(start.width >= 1.0f && start.height >= 1.0f)) {
    DZ_LOGE("object tracker target (%d, %d)-(%d, %d) in the %d x %d frame gives a start box under one pixel",
            r.left, r.top, r.right, r.bottom, width, height);
    return -4;
  }
  ColourFrame colours(image, pixel_format, width, height, stride);
  int rc = prepareFrame(image, pixel_format, width, height, stride, frameScale, true, colours);
  if (rc != 0) return rc;
  dropTarget();
  lost = false;
  scale = frameScale;
  targetWidth = r.right - r.left;
  targetHeight = r.bottom - r.top;
  targetPaddedWidth_ = paddedWidth_;
  targetPaddedHeight_ = paddedHeight_;
  targetFrameWidth_ = width;
  targetFrameHeight_ = height;
  targetKeptStride_ = KeptStride(pixel_format, width, stride);
  // A grey picture in a colour format has no colours to tell objects
  // apart by, only the grey the tracker compares already: it is marked and
  // followed as a grey frame is. Weighed by their surroundings, its grey
  // levels rated confirmed boxes on a dark mug beside another as unlike
  // the marked one on 79 of 150 frames (dlib's example frames, sent as
  // BGR), which then scored as guesses; sent as grey, on none.
  const unsigned char* colourPixels = colours.pixels();
  const int colourFormat = colours.format(), colourStride = colours.stride();
  if (!(GreyShare(colourPixels, colourFormat, width, height, colourStride, r) >= kGreyPictureShare)) {
    markedColours_ = BoxColours(colourPixels, colourFormat, width, height, colourStride, r);
    markedFineColours_ = FineBoxColours(colourPixels, colourFormat, width, height, colourStride, r);
    colourWeights_ = BackgroundWeights(SurroundColours(colourPixels, colourFormat, width, height, colourStride, r));
  }
  // The square's integer centre lies half a pixel above and left of an
  // odd-sized marked box's: the reports keep the marked box's own centre.
  markedShiftX_ = (static_cast<float>(r.left) + static_cast<float>(r.right) - static_cast<float>(tracked.left) -
                   static_cast<float>(tracked.right)) * 0.5f;
  markedShiftY_ = (static_cast<float>(r.top) + static_cast<float>(r.bottom) - static_cast<float>(tracked.top) -
                   static_cast<float>(tracked.bottom)) * 0.5f;
  lastBox = start;
  start.x += kBorder;
  start.y += kBorder;
  start.tag = 1;
  tld.reset(new tld::TLD());
  tld->seed = trackerSeed;
  tld->setFrameGeometry(paddedWidth_, paddedHeight_);
  // The marked rectangle's share of the square, where it is narrower or
  // shorter than the square.
  tld::ObjectExtent extent;
  if (!whole) extent.width = static_cast<float>(targetWidth) / static_cast<float>(side);
  if (!whole) extent.height = static_cast<float>(targetHeight) / static_cast<float>(tall);
  tld->setObjectExtent(extent);
  if (whole) {
    // A whole object keeps its outline in small windows: it is searched
    // for down to a third of its marked size.
    tld->detector().minScaleStep = kWholeMinScaleStep;
    tld->detector().minWindowSide = kWholeMinWindowSide;
    tld->freshWarpNoise = false;
  }
  if (!tld->initTarget(padded_.data(), start, paddedWidth_, paddedHeight_)) {
    DZ_LOGE("fail to set_targetrect\n");
    dropTarget();
    lost = true;
    return -4;
  }
  // The marked frame's box scores 1.
  pendingBoxes.push_back({start, 1.0f});
  lastBox = start;
  lastScore = 1.0f;
  frameCount = 2;
  *target = square;
  return 0;
}

namespace {

// To the nearest pixel, halves upward, alike on both sides of the frame's
// left and top edges: truncated toward zero, a corner one float step short
// of its pixel (182 divided back from 0.8 as 181.99998) fell a whole pixel
// short, and a corner left of the frame moved the other way.
int32_t NearestPixel(float v) { return dz::saturate_f32_to_i32(std::floor(v + 0.5f)); }

}  // namespace

gx_rect_t ObjectTrackerHandle::toFrame(const tld::TrackBox& b) const {
  const float k = static_cast<float>(kBorder);
  return gx_rect_t{NearestPixel((b.x - k) / scale), NearestPixel((b.y - k) / scale),
                   NearestPixel((b.x + b.width - k) / scale),
                   NearestPixel((b.y + b.height - k) / scale)};
}

// A box with nothing of the marked object in it (no positive correlation
// with it) is no sign of the target: it is lost, and whatever the tracker
// follows next must confirm itself again. On the target's track, followed
// frame by frame from the marked box, it is the object whose look has turned
// away from the marked view.
// Off the track (flow carrying a box the detector put in place), a box the
// learned views rate at or below kBackgroundRating looks more like the
// background than the target, and is more often on something else (another
// walker, the background) than on it. It is not shown; the tracker's state
// is left as it is, so that it goes on following the box, which is shown
// again once it rates higher. (Off the track no box is confirmed.)
// Unless its colours are the marked box's: the grey views rate a target
// that has turned or come back among look-alikes as background, as they
// rated the man in the dark coat found again among walkers in dark clothes
// in vtest.avi (0.35-0.45 for 32 frames on him, while TLD followed him).
// Over every target of the benchmark's sets at ten fern and shuffle seeds,
// such boxes were on the target about as often as off it (2,206 against
// 2,071) where their colours agreed at kShownColourLikeness or more, and
// 426 against 2,651 where they agreed less.
// Nor is a box shown whose colours are plainly another object's (less than
// kOtherColourLikeness in common), however it rates. Colours are compared on
// a box of the marked size about the result's centre, which holds more than
// the object where the result box is much narrower: the detector found
// parts of a title card grown past the frame at 0.32-0.50 of the marked
// width, and all 239 of those boxes on the card had colours under the
// floor. Of the boxes shown off the track at kColourMinWidth or wider with
// such colours, 1 was on the target and 1,464 off it (a champagne flute's
// box on a man's face while the flute is out of the shot, walkers in other
// clothes).
// On the track, a box the tracker does not confirm with such colours is
// where flow slid off the target, onto someone passing in front of it or
// the ground behind it, and stayed: in vtest.avi, at some fern and shuffle
// seeds, the box on the man in the red and navy jacket went onto the blonde
// woman passing him (565-570), then sat on the lawn for the 225 frames
// left, shown at 0.30-0.43 while he walked up the road, and the detector
// never looked for him away from it (a box on the track keeps the narrow
// search). Over every target of the benchmark's sets at ten fern and
// shuffle seeds, such boxes were on the target 39 times (30 of them a
// champagne flute's box lagging half off the glass) and off it 4,774
// times. The target is lost there: the box leaves the track, and the
// detector searches widely.
ObjectTrackerHandle::Report ObjectTrackerHandle::judgeResult(bool onTrack, bool confirmed, float marked,
                                                             float relative, float colours, float width) {
  const bool otherColours = colours >= 0.0f && colours < kOtherColourLikeness && width >= kColourMinWidth;
  if (onTrack) return confirmed || !otherColours ? Report::kBox : Report::kLost;
  if (!(marked > kLostScore)) return Report::kLost;
  if (!(relative > kBackgroundRating) && !(colours >= kShownColourLikeness)) return Report::kHidden;
  if (otherColours) return Report::kHidden;
  return Report::kBox;
}

void ObjectTrackerHandle::report(const tld::TrackBox* box, gx_rect_t* result) const {
  if (box != nullptr && box->width > 1.0f) *result = toFrame(*box);
}

int ObjectTrackerHandle::track(const unsigned char* image, int pixel_format, int width,
                               int height, int stride, gx_rect_t* result, float* score) {
  if (image == nullptr || result == nullptr || score == nullptr) {
    DZ_LOGE("object tracker frame tracked without %s",
            image == nullptr ? "a frame" : "a place for the result and score");
    return -1;
  }
  std::lock_guard<FairRecursiveMutex> hold(lock);
  if (!tld) {
    DZ_LOGE("please set target rect firstly\n");
    return -4;
  }
  // Every frame is checked, also those between tracking steps that are
  // never converted: a refused frame changes nothing and writes nothing.
  if (CheckImageForGray(image, pixel_format, width, height, stride) != 0 ||
      width != targetFrameWidth_ || height != targetFrameHeight_ ||
      KeptStride(pixel_format, width, stride) != targetKeptStride_) {
    DZ_LOGE("object tracker frame %dx%d (format %d, stride %d) is not one of the target's %dx%d frames",
            width, height, pixel_format, stride, targetFrameWidth_, targetFrameHeight_);
    return -1;
  }
  ColourFrame frameColours(image, pixel_format, width, height, stride);
  const int iv = interval.load(std::memory_order_relaxed);
  // The boxes waiting between the steps of one interval are laid out for
  // it: taken on at another, a switch from 1 back to 3 showed boxes from
  // before the switch, and a switch between 2 and 3 at some frames left two
  // boxes too many waiting, so that every box after it trailed the object
  // by two frames more. A changed interval starts its steps afresh with a
  // step on this frame, from the latest result. (7 counts as a step at
  // intervals 2 and 3.)
  if (scheduleInterval != 0 && iv != scheduleInterval) {
    pendingBoxes.clear();
    scheduleStart = int64_t{frameCount} - 7;
  }
  scheduleInterval = iv;
  const int64_t k = int64_t{frameCount} - scheduleStart;
  const bool step = iv == 1 || (iv == 2 && k % 2 == 1) || (iv == 3 && (k - 1) % 3 == 0);
  const tld::TrackBox* r = nullptr;
  if (step) {
    const int rc = prepareFrame(image, pixel_format, width, height, stride, scale, false, frameColours);
    if (rc != 0) return rc;
    // The tracker was built for set_target's frame size.
    if (paddedWidth_ != targetPaddedWidth_ || paddedHeight_ != targetPaddedHeight_) {
      DZ_LOGE("object tracker frame %dx%d differs from the target's frame", width, height);
      return -1;
    }
    tld->processFrame(padded_.data(), paddedWidth_, paddedHeight_);
    r = tld->resultBox();
    Report judged = Report::kLost;
    if (r != nullptr) {
      const bool onTrack = tld->resultOnTrack();
      const bool confirmed = tld->resultConfirmed() || tld->targetValid();
      // On a frame whose colours moved unlike a light's (a cut, a frame a
      // decoder damaged) a box's colours say nothing of the object's. The
      // near lamp of Megamind_bugy.avi, shaken by a pixel, had its box on the
      // track dropped for the damaged frame 100's colours and was followed
      // on 8 of its 55 frames.
      const bool unlikeColours =
          channelExposure_[0].unlike() || channelExposure_[1].unlike() || channelExposure_[2].unlike();
      const float colours = onTrack && (confirmed || unlikeColours)
                                ? -1.0f
                                : colourLikeness(frameColours, markedSizeBox(toFrame(*r)));
      const float relativeWidth = r->width / static_cast<float>(std::max(1, tld->detector().targetWidth));
      judged = judgeResult(onTrack, confirmed, tld->resultMarked(), tld->resultConfidence(), colours,
                           relativeWidth);
    }
    if (judged != Report::kBox) r = nullptr;
    if (judged == Report::kLost) tld->dropConfirmation();
  }
  // The frame was taken: from here on the outputs are written (a refused
  // call leaves them as they were).
  *result = gx_rect_t{0, 0, 0, 0};
  *score = 0.0f;
  // A box reported between steps keeps the score of the step it comes
  // from; one spaced between two steps' boxes is no surer than either. Given
  // the latest step's score instead, a guess on a woman's neckline while the
  // man marked was out of the shot was reported two frames late above 0.5,
  // after a later step had confirmed a box.
  const float rScore = r != nullptr ? stepScore(frameColours, markedSizeBox(toFrame(*r))) : 0.0f;
  float reportedScore = 0.0f;
  const PendingBox zero;
  const auto reportPending = [&]() {
    if (pendingBoxes.empty()) return;
    report(&pendingBoxes.front().box, result);
    reportedScore = pendingBoxes.front().score;
    pendingBoxes.pop_front();
  };
  if (iv == 3) {
    if (step) {
      if (r != nullptr && !lost) {
        const float between = std::min(lastScore, rScore);
        pendingBoxes.push_back({BlendBoxes(lastBox, 2.0f, *r, 1.0f, 3.0f), between});
        pendingBoxes.push_back({BlendBoxes(*r, 2.0f, lastBox, 1.0f, 3.0f), between});
        pendingBoxes.push_back({*r, rScore});
      } else if (r != nullptr) {
        pendingBoxes.insert(pendingBoxes.end(), {zero, zero, {*r, rScore}});
        lost = false;
      } else {
        pendingBoxes.insert(pendingBoxes.end(), {zero, zero, zero});
        lost = true;
      }
      if (r != nullptr) {
        lastBox = *r;
        lastScore = rScore;
      }
    }
    if (k >= 3) {
      reportPending();
    } else {
      report(&lastBox, result);
      reportedScore = lastScore;
    }
  } else if (iv == 2) {
    if (step) {
      if (r != nullptr && !lost) {
        pendingBoxes.push_back({BlendBoxes(lastBox, 0.5f, *r, 0.5f, 1.0f), std::min(lastScore, rScore)});
        pendingBoxes.push_back({*r, rScore});
      } else if (r != nullptr) {
        pendingBoxes.insert(pendingBoxes.end(), {zero, {*r, rScore}});
        lost = false;
      } else {
        pendingBoxes.insert(pendingBoxes.end(), {zero, zero});
        lost = true;
      }
      if (r != nullptr) {
        lastBox = *r;
        lastScore = rScore;
      }
    }
    reportPending();
  } else if (r != nullptr) {
    *result = toFrame(*r);
    lastBox = *r;
    lastScore = rScore;
    lost = false;
  } else {
    *result = lastOutput;
    lost = true;
  }
  // The rectangle a lost target reports once more at interval 1 is the one
  // this call shows, at whichever interval it ran: kept at interval 1 only,
  // a switch from 2 or 3 back to 1 on a frame that lost the target showed
  // the box of the last frame run at 1, however far the object had moved
  // since, or none.
  lastOutput = iv == 1 && r == nullptr ? gx_rect_t{0, 0, 0, 0} : *result;
  if (std::abs(int64_t{result->right} - result->left) >= 1) {
    // A box the tracker has not confirmed since the target was last lost or
    // re-found is a guess: its score stays below 0.5, so that a caller who
    // keeps boxes at 0.5 or more never takes one (a confirmed box scores
    // above 0.5).
    *result = markedSizeBox(*result);
    // At interval 1 a step's own box is scored once, as rScore.
    *score = iv != 1 ? reportedScore : r != nullptr ? rScore : stepScore(frameColours, *result);
  }
  if (frameCount < INT32_MAX) ++frameCount;
  return 0;
}

float ObjectTrackerHandle::stepScore(ColourFrame& colours, const gx_rect_t& box) {
  const bool sure = tld->resultConfirmed() && colourAgrees(colourLikeness(colours, box));
  return sure ? tld->resultScore() : kGuessScale * std::min(tld->resultScore(), kLostScore);
}

// The tracker rates grey patches, and an object of another colour can
// pass for the target there: after the film cut away from a man in a blue
// turtleneck, a woman's purple neckline was found and followed at 0.67-0.68
// (0.02 of its colours in common with the marked box), where the man's
// collar came back at 0.73-0.76 (0.81). A thin walker's box is mostly
// road, and two walkers on one road shared up to 0.595 of their colours (a
// woman in red was followed for a man in black while he was away); with the
// colours of the marked box's surroundings weighed down, at most 0.499.
// Over every target of the benchmark's sets at ten fern and shuffle seeds,
// boxes off the target still scoring above 0.5 fell from 54 to 18 in whole
// runs (all 18 on a man dressed as the target, sharing 0.71-0.86) and from
// 533 to 358 in 50-frame runs; 1 of the 33,832 confirmed boxes on the
// target in whole runs fell below the floor (0.47; 0.53 unweighed).
bool ObjectTrackerHandle::colourAgrees(float likeness) { return !(likeness >= 0.0f) || likeness >= kColourFloor; }

float ObjectTrackerHandle::colourLikeness(ColourFrame& colours, const gx_rect_t& box) const {
  if (markedColours_.empty()) return -1.0f;
  // A frame the camera brightened, darkened or tinted is compared with the
  // marked box as that frame would show it: brightened, its highlights clip
  // to white in both.
  const bool unit = colourFactors_ == ColourFactors();
  if (!unit && colourFactors_ != markedFactors_) {
    markedColoursAtFactor_ = ColoursAtExposure(markedFineColours_, colourFactors_);
    markedFactors_ = colourFactors_;
  }
  const std::vector<float>& marked = unit ? markedColours_ : markedColoursAtFactor_;
  return WeightedColourLikeness(colourWeights_, marked,
                                BoxColours(colours.pixels(), colours.format(), colours.width(), colours.height(),
                                           colours.stride(), box, colourFactors_));
}

gx_rect_t ObjectTrackerHandle::markedSizeBox(const gx_rect_t& box) const {
  const float cx = (static_cast<float>(box.left) + static_cast<float>(box.right)) * 0.5f + markedShiftX_;
  const float cy = (static_cast<float>(box.top) + static_cast<float>(box.bottom)) * 0.5f + markedShiftY_;
  gx_rect_t out;
  out.left = NearestPixel(cx - static_cast<float>(targetWidth) * 0.5f);
  out.top = NearestPixel(cy - static_cast<float>(targetHeight) * 0.5f);
  out.right = out.left + targetWidth;
  out.bottom = out.top + targetHeight;
  return out;
}

void ObjectTrackerHandle::setTrackInterval(int value) {
  interval.store(std::min(std::max(value, 1), 3), std::memory_order_relaxed);
}

void ObjectTrackerHandle::reset() {
  std::lock_guard<FairRecursiveMutex> hold(lock);
  dropTarget();
  lost = true;
}

}  // namespace dovoradad
