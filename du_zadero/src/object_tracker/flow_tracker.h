// Median-flow box tracking: an 8 x 8 grid of points on the object is tracked
// forward and back with pyramidal Lucas-Kanade flow; the half that moved most
// consistently and looked most alike shifts and scales the box by the medians
// of what they did. The per-point flow runs on three worker threads.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "object_tracker/matrix.h"
#include "object_tracker/track_box.h"
#include "object_tracker/worker_pool.h"

namespace dovoradad {
namespace tld {

constexpr int kPyramidLevels = 5;
constexpr int kGridSide = 8;
constexpr int kGridPoints = kGridSide * kGridSide;
constexpr int kFlowWorkers = 3;

// A point's flow reads the pixels from kSampleBefore before it to
// kSampleAfter after it on each axis: its 5 x 5 comparison window and the
// bilinear neighbour. Points nearer a level's edge are not sampled.
constexpr int kSampleBefore = 2;
constexpr int kSampleAfter = 3;

struct FlowPoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct FlowPyramid {
  std::array<Matrix, kPyramidLevels> images;
  std::array<Matrix, kPyramidLevels> gradX;
  std::array<Matrix, kPyramidLevels> gradY;
};

// One box's flow: its grid points from the previous pyramid into the current
// one (start -> forward) and back (forward -> backward).
struct FlowTask {
  const FlowPyramid* previous = nullptr;
  const FlowPyramid* current = nullptr;
  const FlowPoint* start = nullptr;
  FlowPoint* forward = nullptr;
  FlowPoint* backward = nullptr;
  int8_t* status = nullptr;
  std::deque<IndexRange>* queue = nullptr;
  std::mutex* lock = nullptr;
};

// Median of the values (each replaced by its square root when `roots`); an
// even count gives the mean of the middle two; an empty list gives 0. The
// list is reordered.
float median(std::vector<float>& values, bool roots);

// Builds the five levels of a frame with their Scharr gradients.
void buildFlowPyramid(const Matrix& frame, FlowPyramid& pyramid);

// Tracks points [begin, end) of `in` from one pyramid into another at one
// level, on the calling thread: a point's estimate in `out` starts at its
// place in `in` on the coarsest level and at the level above's estimate on
// the finer ones (status: 1 alive, 0 lost; lost stays lost). Called for
// every level, coarsest first.
void flowPoints(const FlowPyramid& from, const FlowPyramid& to, const FlowPoint* in, FlowPoint* out,
                int8_t* status, int begin, int end, int level);

class FlowTracker {
 public:
  FlowTracker();
  ~FlowTracker();
  FlowTracker(const FlowTracker&) = delete;
  FlowTracker& operator=(const FlowTracker&) = delete;

  // The frame size every later frame must have.
  void setFrameSize(int w, int h) {
    width = w;
    height = h;
  }
  // Stores the frame's pyramid as the previous one; false for a frame of
  // another size.
  bool buildPyramid(const Matrix& frame);
  bool buildPyramidFromBytes(const uint8_t* grey);
  // Moves the box into the frame from the previous pyramid; on failure the
  // box is unchanged. Frames of another size are refused.
  bool track(const Matrix& frame, TrackBox& box);
  bool trackFrom(const Matrix& previousFrame, const Matrix& frame, TrackBox& box);
  // The shared core: one status bit per box, cleared for the boxes that fail.
  void trackBoxes(const Matrix& frame, std::vector<TrackBox>& boxes, std::vector<bool>& status);

  bool hasPrevious() const { return previous_ != nullptr; }
  // Of the points flow followed both ways in the last box tracked, the share
  // whose own step lies more than a pixel (kOwnStep, flow_tracker.cpp) from
  // their median step: a part of the box that moved apart from the rest (0
  // with none followed).
  float ownMotionShare() const { return ownMotionShare_; }

  int32_t width = 0;
  int32_t height = 0;
  // The object's part of every box: the point grid covers the middle 70 % of
  // that part. Median flow moves the box with the majority of its points;
  // spread over the background beside a narrow object they follow the
  // background, which does not move.
  ObjectExtent extent;
  // The width of the mirrored border about the frame's own pixels. Where the
  // grid's span reaches past them (an object half out of the frame), the
  // grid covers the span's part whose points read the frame's own pixels
  // alone (see kSampleBefore): points in the border see the object's
  // reflection move the other way and points past the padded frame cannot
  // be sampled, so of a grid half out a few points survived, and flow lost
  // the object on its way out.
  float frameMargin = 0.0f;

 private:
  bool sizeMatches(const Matrix& frame) const;
  std::unique_ptr<FlowPyramid> pyramidOf(const Matrix& frame);
  bool trackBox(const FlowPyramid& current, const Matrix& frame, TrackBox& box);
  // Both passes of every grid point, on the workers: each takes ranges of
  // points through all levels forward, then back.
  void flowBothWays(const FlowPyramid& current, const FlowPoint* start, FlowPoint* forward,
                    FlowPoint* backward, int8_t* status);
  static bool flowChunk(void* task);

  WorkerPool pool_;
  std::array<FlowTask, kFlowWorkers> tasks_;
  std::mutex lock_;
  std::deque<IndexRange> queue_;
  std::unique_ptr<FlowPyramid> previous_;
  // The pyramid before last, reused for the next frame's levels.
  std::unique_ptr<FlowPyramid> spare_;
  float ownMotionShare_ = 0.0f;
};

}  // namespace tld
}  // namespace dovoradad
