// Pedestrians of opencv-doc's vtest.avi with boxes labelled per frame
// (tests/data/vtest_targets.csv), and one pass over a target's frames that
// runs our tracker through its exported interface beside OpenCV's TLD and
// MedianFlow trackers, counting the frames on which each box's centre lies on
// the target.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "du_zadero_image.h"

namespace object_tracker_test {

// Where opencv-doc installs the videos.
extern const char* const kVtestPath;
extern const char* const kMegamindPath;
// Megamind.avi with decode damage: blocks and bands on every fifth frame.
extern const char* const kMegamindBugyPath;

struct VtestFrame {
  int frame = 0;
  cv::Rect box;          // frame pixels
  bool visible = false;  // false: hidden or out of the frame
};

struct VtestTarget {
  std::string name;
  std::vector<VtestFrame> frames;  // consecutive frames; the first marks the target
  std::string video = kVtestPath;
};

// All targets of the label file, in file order; empty when it is unreadable.
std::vector<VtestTarget> loadVtestTargets();
// The targets of a label file of tests/data in the same format, on `video`.
std::vector<VtestTarget> loadTargets(const char* file, const char* video);
// The targets chosen after the tracker was tuned on those of
// loadVtestTargets: vtest_new_targets.csv on vtest.avi, then
// megamind_targets.csv on Megamind.avi.
std::vector<VtestTarget> loadNewTargets();
// Targets kept apart from any tuning, chosen and labelled after the new
// ones: vtest_holdout_targets.csv on vtest.avi, then
// megamind_holdout_targets.csv on Megamind.avi.
std::vector<VtestTarget> loadHoldoutTargets();
// Targets that leave the frame and come back, or pass a look-alike, chosen
// and written down before any tracker ran on them (return_targets.csv: a
// video key first on every line). The minions and webcam clips come from
// the video cache scripts/setup-deps.sh fills ($DZ_VIDEO_CACHE, else
// ~/.cache/du_zadero/videos).
std::vector<VtestTarget> loadReturnTargets();
// Targets that change pose or size, are partly covered or are crossed by
// look-alikes, chosen and labelled after every rule of the tracker up to
// then and before it ran on them (fresh_targets.csv, keyed as
// return_targets.csv): a judge of those rules that none was tuned on.
std::vector<VtestTarget> loadFreshTargets();
// Walkers marked among look-alikes or leaving and coming back, chosen and
// labelled after the rule that keeps the detector within the target's
// reach, and before the tracker ran on them (crossing_targets.csv, keyed as
// return_targets.csv): the judge of that rule.
std::vector<VtestTarget> loadCrossingTargets();
// Targets passed close by look-alikes, changing size or pose, or cut away
// from and back, in the stretches of the videos no other list labels,
// chosen and labelled after the crossing set had judged the tracker and
// before it ran on them (reserve_targets.csv, keyed as return_targets.csv).
std::vector<VtestTarget> loadReserveTargets();
// Objects on a table circled by a hand-held camera: look-alikes side by
// side, objects half out of the frame and back, in dlib's example frames,
// chosen and written down after every rule of the tracker so far and before
// any tracker ran on them (table_targets.csv, keyed as return_targets.csv).
std::vector<VtestTarget> loadTableTargets();
// Objects hidden or out of the frame and back at the same size, larger or
// smaller, a beak that grows to fill the frame and two eyes side by side,
// in four camera videos no other list uses (box.mp4, cup.mp4, cockatoo.mp4
// and motion.mov of the video cache), chosen and written down after every
// rule of the tracker so far and before any tracker ran on them
// (unseen_targets.csv, keyed as return_targets.csv).
std::vector<VtestTarget> loadUnseenTargets();
// Cars and a motorcycle among others of their kind on a dual carriageway,
// each passed close by or followed by a look-alike and leaving the frame for
// good while look-alikes drive on into its place, in a still-camera video no
// other list uses (motorway.mp4 of the video cache), chosen and written
// down after every rule of the tracker so far and before any tracker ran on
// them (sixth_targets.csv, keyed as return_targets.csv).
std::vector<VtestTarget> loadSixthTargets();
// Heads, faces and flyers of an animated film's trailer, each leaving the
// picture at a cut, a fade or its edge, some back in a later shot smaller
// or larger and some crossed by look-alikes, in a video no other list uses
// (sintel_trailer.mp4 of the video cache), chosen and written down after
// every rule of the tracker so far and before any tracker ran on them
// (seventh_targets.csv, keyed as return_targets.csv).
std::vector<VtestTarget> loadSeventhTargets();
// Faces and objects of Megamind.avi whose runs cross the decode damage of
// Megamind_bugy.avi, written down before any tracker ran on the damaged
// file (bugy_targets.csv), on the damaged file.
std::vector<VtestTarget> loadBugyTargets();

// Intersection over union at which a box counts as overlapping the truth:
// ours (reported at the marked size) on an object grown to twice its size
// still does, a box a tenth of the truth's side inside it does not.
constexpr double kOverlapOn = 0.2;

// What one tracker did on one target (frames after the first).
struct FollowCount {
  int visible = 0;       // frames with the target in view
  int followed = 0;      // of these, frames whose box centre lies on it
  int hidden = 0;        // frames with the target out of view
  int hiddenLost = 0;    // of these, frames without a box
  int hiddenDeclaredLost = 0;  // ours: frames without a box or with a score of at most 0.5
  int wrongBox = 0;      // ours: frames in view with a box off the target
  int wrongSure = 0;     // of these, frames scoring above 0.5
  int hiddenSure = 0;    // ours: frames out of view with a box scoring above 0.5
  int returned = 0;          // frames in view after the target was first out of view
  int returnedFollowed = 0;  // of these, frames whose box centre lies on it
  // Frames in view whose box overlaps it by kOverlapOn or more (of all and of
  // those after the target was first out of view): a box centred on a large
  // object can hold a sliver of it.
  int overlapped = 0;
  int returnedOverlapped = 0;
  std::vector<float> onScores, offScores;  // our score where the box is on / off the target
};

struct Comparison {
  FollowCount ours, tld, medianFlow;
  std::vector<int> oursFollowedFrames;  // frame numbers, ascending
  std::vector<int> oursBoxFrames;       // frames on which we reported a box
  // Our result on every frame after the first, as drawn (clipped to the
  // frame); the peers' boxes below likewise.
  std::vector<cv::Rect> oursBoxes;
  std::vector<float> oursScores;        // and its score
  // The truth of every frame after the first, as the frame was shown (moved
  // with a shaken camera's frame).
  std::vector<VtestFrame> shownTruth;
  // With the peers, theirs on every frame after the first (an empty
  // rectangle where a peer reports failure).
  std::vector<cv::Rect> tldBoxes, medianFlowBoxes;
  double oursSeconds = 0, tldSeconds = 0;  // time in the track calls / TLD updates
};

// A box follows the target on a frame where its centre lies in the
// target's box.
bool centreOn(const cv::Rect& box, const cv::Rect& truth);

// Frames of a run shown black to every tracker, as through a covered lens;
// the target counts as out of view on them.
struct CoveredFrames {
  int from = 0;    // index of the first, in the target's frames
  int frames = 0;  // how many
};

// Frames of a run whose levels the camera has scaled (each channel times
// the gain, up to 255), as its automatic exposure or a light switched on or
// off does: from the frame at index `from` on, at `gain` at once or, with a
// ramp, stepping there evenly over `ramp` frames. A change of white balance
// (a warm lamp switched on, the camera's own balance) scales each channel
// by its own gain as well, in the same steps. The target stays in view.
struct ExposureChange {
  int from = -1;  // none
  float gain = 1.0f;
  int ramp = 0;
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  // The gain at index `i`, and a channel's there (the gain included).
  double at(size_t i) const;
  double channelAt(size_t i, float channelGain) const;
  // Scales a frame of index `i` (8-bit, three or four channels in blue,
  // green, red order, or red first with `rgb`) as the camera has.
  void apply(size_t i, cv::Mat* frame, bool rgb = false) const;
};

// What a camera in a dim room or a stream at a low bit rate does to the
// frames of a run, the target staying in view: fresh sensor noise on every
// frame from the frame at index `noiseFrom` on (each channel of each pixel
// plus a normal draw of deviation `sigma` levels, or one draw for all three
// with `grey`), and from `jpegFrom` on each frame through a JPEG round trip
// at `quality`, after the noise. The draw depends on the frame's index
// alone, so every tracker and every run sees the same grain.
struct CameraArtefacts {
  int noiseFrom = -1;  // none
  float sigma = 0.0f;
  bool grey = false;
  int jpegFrom = -1;  // none
  int quality = 0;
  // A hand-held camera's shake: every frame after the first moved by up to
  // `shake` pixels each way (a draw of the frame's index alone; the edge's
  // pixels repeated into what is uncovered), as the frame is shown, after
  // any turn; compareOnTarget moves the truth with it (cut to the frame;
  // out of view where nothing of it is left).
  int shake = 0;
  void apply(size_t i, cv::Mat* frame) const;
  cv::Point shakeAt(size_t i) const;
};

// A video seen turned: mirrored left to right first, then turned a quarter
// clockwise `quarters` times, as a phone held another way or a front camera
// shows it, and then at `scale` times its resolution, as a camera streaming
// a smaller or larger picture of the same scene gives it (each side rounded
// to a whole pixel; shrunk by area, enlarged bilinearly). `turnTarget`
// turns and scales a target's truth to match (false when its video cannot
// be read); compareOnTarget turns and scales the frames.
struct ViewTurn {
  int quarters = 0;
  bool mirror = false;
  float scale = 1.0f;
  void apply(cv::Mat* frame) const;
};
bool turnTarget(VtestTarget* target, ViewTurn turn);

// A target as a camera at a lower frame rate shows it: every `step`-th of
// its frames from the first (a step of 1 or less keeps them all).
// compareOnTarget reads past the frames a target skips.
void stepTarget(VtestTarget* target, int step);

// A target as a user marks it by hand: the first box grown about its centre
// by `grow` and moved by `dx` and `dy` of its width and height, then cut to
// the frame; the truth of later frames is unchanged. False when the video
// cannot be read or nothing of the box is left in the frame.
struct LooseMark {
  float grow = 1.0f;
  float dx = 0.0f, dy = 0.0f;
};
bool remarkTarget(VtestTarget* target, LooseMark mark);

// Decodes the target's frames and runs the trackers on them; `peers` false
// runs ours alone. `frames` > 0 stops after that many frames of the target.
// `seed` seeds our tracker's ferns and draws (the interface's is 1). Ours
// takes the frames in `pixelFormat` (grey, a packed colour layout, I420,
// NV12 or NV21: the decoded frames converted), the peers as decoded, and
// runs a tracking step every `trackInterval` frames (1-3; the boxes between
// steps judged against the frames they are reported for).
// False when the video cannot be read.
bool compareOnTarget(const VtestTarget& target, bool peers, Comparison* out, int frames = 0, uint32_t seed = 1,
                     int pixelFormat = GX_PIX_FMT_BGR888, CoveredFrames covered = {},
                     ExposureChange exposure = {}, CameraArtefacts artefacts = {}, ViewTurn turn = {},
                     int trackInterval = 1);

}  // namespace object_tracker_test
