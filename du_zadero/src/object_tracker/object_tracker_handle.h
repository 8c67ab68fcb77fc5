// The handle behind the exported object-tracker family: one tracker per
// marked target on a grey frame reduced to at most 320 pixels on its longer
// side with a 14-pixel mirrored border, a tracking step every 1, 2 or 3
// frames and interpolated boxes in between.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "du_zadero_object_tracker.h"
#include "object_tracker/colour_frame.h"
#include "object_tracker/colour_histogram.h"
#include "object_tracker/exposure.h"
#include "object_tracker/tld.h"
#include "object_tracker/track_box.h"
#include "utils/fair_mutex.h"

namespace dovoradad {

class ObjectTrackerHandle {
 public:
  static constexpr int kBorder = tld::kFrameBorder;
  // Scores at or below it report the target lost.
  static constexpr float kLostScore = 0.5f;
  // An unconfirmed box's rating, at most kLostScore, scaled by this: at most
  // 0.45, and still higher the more the box looks like the target.
  static constexpr float kGuessScale = 0.9f;
  // Off the target's track, a box whose relative similarity is at or below
  // this (it is nearer a learned background view than any view of the
  // target, by a margin) is not reported. The tracker's held-box rule
  // measures "rated as background" with the same value.
  static constexpr float kBackgroundRating = tld::kHeldBackgroundRating;
  // Such a box is shown all the same when the colours of the box reported
  // for it have at least this share in common with the marked box's, both
  // weighed by the marked box's surroundings (colour frames only).
  static constexpr float kShownColourLikeness = 0.7f;
  // And a box shown by its rating is not, when its colours have less than
  // this in common with the marked box's, unless it is narrower than
  // kColourMinWidth of the marked box. On the track, such a box the tracker
  // does not confirm loses the target.
  static constexpr float kOtherColourLikeness = 0.3f;
  static constexpr float kColourMinWidth = 0.6f;
  // What a frame's result box tells the caller. kLost: no box, and whatever
  // the tracker follows next must confirm itself again; kHidden: no box in
  // this frame, while the tracker goes on following it.
  enum class Report { kBox, kLost, kHidden };
  // A box the tracker is sure of scores above kLostScore only while the
  // histogram of the colours it shows has a Bhattacharyya coefficient of at
  // least this with the marked box's, both weighed by the marked box's
  // surroundings (colour frames; the tracker itself sees grey);
  // otherwise it scores as a guess.
  static constexpr float kColourFloor = 0.55f;
  // A marked box whose pixels and surroundings' are at least this share grey
  // (GreyShare) is a grey picture: no colours are kept for it.
  static constexpr float kGreyPictureShare = 0.99f;
  // confirmed: the tracker confirms the box in this frame (sure of it, or
  // taking it to learn from); colours: the weighed colour likeness of the
  // box reported, or a negative value where the frame has no colours to
  // compare; width: the result box's width over the marked box's.
  static Report judgeResult(bool onTrack, bool confirmed, float marked, float relative, float colours,
                            float width);
  // The shorter side, in pixels, the shrunk frame keeps (see setTarget).
  static constexpr int32_t kMinShorterSide = 32;
  // The most a tracked frame's levels are raised or lowered by to meet the
  // marked frame's brightness: a scene four times darker is still read,
  // while the noise of a nearly black one is not raised into texture.
  static constexpr float kMaxExposureFactor = 4.0f;
  // The detector's smallest scan step and window side for an object
  // tracked whole (see setTarget).
  static constexpr int32_t kWholeMinScaleStep = -6;
  static constexpr int32_t kWholeMinWindowSide = 16;

  ObjectTrackerHandle() = default;
  ~ObjectTrackerHandle();
  ObjectTrackerHandle(const ObjectTrackerHandle&) = delete;
  ObjectTrackerHandle& operator=(const ObjectTrackerHandle&) = delete;

  int setTarget(const unsigned char* image, int pixel_format, int width, int height, int stride,
                gx_rect_t* target);
  int track(const unsigned char* image, int pixel_format, int width, int height, int stride,
            gx_rect_t* result, float* score);
  void setTrackInterval(int value);
  void reset();

  std::unique_ptr<tld::TLD> tld;
  float scale = 0.5f;
  bool lost = true;
  tld::TrackBox lastBox;
  int32_t frameCount = 0;
  std::atomic<int32_t> interval{1};
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  gx_rect_t lastOutput{0, 0, 0, 0};
  // A box waiting to be reported between tracking steps, with the score it
  // earned on its own frame: a box reported interval - 1 frames late is
  // confirmed only where the step it comes from confirmed it.
  struct PendingBox {
    tld::TrackBox box;
    float score = 0.0f;
  };
  std::deque<PendingBox> pendingBoxes;
  float lastScore = 0.0f;  // lastBox's score
  // The interval the steps and pendingBoxes are laid out for (0 before the
  // first track call) and the frame count the layout counts its frames
  // from.
  int32_t scheduleInterval = 0;
  int64_t scheduleStart = 0;
  // The seed of each target's tracker (tld::TLD::seed); the interface
  // always uses 1, tests and the benchmark others.
  uint32_t trackerSeed = 1;
  // Serves waiting threads in turn: a setter waits for the frame in
  // progress, never for a tracking loop.
  FairRecursiveMutex lock;

 private:
  // The padded grey frame of a caller frame, shrunk by frameScale, in
  // padded_; 0 or the preparation's code.
  // The marked frame restarts the exposure estimate, a tracked frame
  // updates it and is brought back to the marked frame's brightness.
  int prepareFrame(const unsigned char* image, int pixel_format, int width, int height,
                   int stride, float frameScale, bool marked, ColourFrame& colours);
  // The marked frame restarts each colour channel's estimate, a tracked
  // colour frame updates them: a change of white balance (a warm lamp
  // switched on, the camera's own balance) moves the channels apart, and
  // colours are binned at a factor each. Grey frames have no
  // colours to bin and leave the estimates as they were.
  void updateColourFactors(ColourFrame& colours, float frameScale, bool marked);
  void dropTarget();
  // Maps a box of the padded scaled frame to frame pixels.
  gx_rect_t toFrame(const tld::TrackBox& box) const;
  void report(const tld::TrackBox* box, gx_rect_t* result) const;
  // The box reported for a result box: the marked size, about its centre.
  gx_rect_t markedSizeBox(const gx_rect_t& box) const;
  // The score of a box the tracker's latest step reported, on that step's
  // frame: its rating where the step confirmed it and its colours agree,
  // else a guess's.
  float stepScore(ColourFrame& colours, const gx_rect_t& box);
  // The weighed colour likeness of a frame box with the marked box; -1 when
  // either has no colours (grey frames, a box outside).
  float colourLikeness(ColourFrame& colours, const gx_rect_t& box) const;
  // Whether a box's colour likeness allows it to score as sure: yes when
  // there are no colours to compare.
  static bool colourAgrees(float likeness);

  std::vector<uint8_t> padded_;
  // The scene's brightness since the marked frame, and the factor the
  // working frame and the colours are brought back to it by.
  ExposureEstimate exposure_;
  float exposureFactor_ = 1.0f;
  // Each colour channel's (blue, green, red), and the factors colours are
  // binned at.
  ExposureEstimate channelExposure_[3];
  ColourFactors colourFactors_;
  int paddedWidth_ = 0;
  int paddedHeight_ = 0;
  int targetPaddedWidth_ = 0;
  int targetPaddedHeight_ = 0;
  // set_target's frame: every tracked frame must match it.
  int targetFrameWidth_ = 0;
  int targetFrameHeight_ = 0;
  int targetKeptStride_ = 0;
  // The marked box's centre less the tracked box's on the marked frame, in
  // frame pixels (0 or 0.5; 0 for a box tracked whole).
  float markedShiftX_ = 0.0f;
  float markedShiftY_ = 0.0f;
  // The marked box's colours (BoxColours); empty for a grey frame
  // and for a grey picture in a colour format.
  std::vector<float> markedColours_;
  // The marked box's fine colours (FineBoxColours), and its colours at the
  // factors they were last drawn for (ColoursAtExposure).
  std::vector<float> markedFineColours_;
  mutable std::vector<float> markedColoursAtFactor_;
  mutable ColourFactors markedFactors_;
  // The weights of its surroundings' colours (BackgroundWeights); empty
  // where there are none.
  std::vector<float> colourWeights_;
};

}  // namespace dovoradad
