// How bright the camera has made the scene since the marked frame: a
// camera's automatic exposure, a light switched on or off, a door opened
// brighten or darken the whole frame at once, while the tracker's flow, its
// detector's variance filter and the colours it judges boxes by all read
// pixel values as they stand.
//
// The estimate is made frame to frame on a grid of cells of the grey
// working frame: a change of exposure moves nearly every cell the same way,
// where objects moving or the camera panning move some cells up and others
// down. Only frames where at least kAgreeingShare of the usable cells moved
// by more than kLeastChange one way count, by the median cell's change. A
// frame is compared with the last one that counted, or that moved
// otherwise, so that a slow fade counts in steps of the least change. A
// change counted against a frame that moved otherwise is measured against
// the frame compared with before it where it counts against that one too,
// and as none where the median cell is as bright as there (where that frame
// says nothing, the one before it is asked): a frame or two unlike the rest
// (a damaged band, a flash) leave no change behind. So does one that
// counted at once: where a frame that moved otherwise against it, one of
// the kTakeBackFrames after it, is as bright as the frame the change was
// counted against, the change is taken back.
//
// A light or the camera scales the scene as it is: its cells keep their
// order from dark to bright, and most of them move by about the median's
// ratio. A cut to another shot, or a frame a decoder damaged, brightens or
// darkens most cells too, but unevenly and out of their order: such a frame
// is unlike the one before it, and its change is not counted. After a frame
// mostly dark, the frames that go on changing (a fade from black, a lens
// uncovered slowly) are each measured against the last frame lit before it:
// the same scene, scaled, counts by the change against it; another shot
// fading in leaves the estimate as it was before the dark.
#pragma once

#include <cstdint>
#include <vector>

namespace dovoradad {

// Each level 0-255 times `factor`, rounded, up to 255: how a frame (or a
// colour channel) is brought back to another exposure.
void ScaledLevels(float factor, uint8_t levels[256]);

class ExposureEstimate {
 public:
  static constexpr int kColumns = 8, kRows = 6;
  // A cell darker than this on average (on either frame) has too few levels
  // to tell a change by; a frame with fewer than half its cells lit leaves
  // the estimate as it was.
  static constexpr double kDarkestCell = 4.0;
  static constexpr double kLeastChange = 0.01;
  static constexpr double kAgreeingShare = 0.75;
  static constexpr int kTakeBackFrames = 2;
  // A change keeps the scene's pattern where at least kAlikeShare of the
  // usable cells moved within kAlikeSpread of the median cell's ratio, or
  // their levels rank alike on both frames (rank correlation kRankedAlike
  // or more: a light that clips to white moves bright cells less than dark
  // ones, but keeps their order).
  static constexpr double kAlikeShare = 0.5;
  static constexpr double kAlikeSpread = 0.1;
  static constexpr double kRankedAlike = 0.8;

  // The frames are grey, or one channel of a packed colour frame: a level
  // every `pixelBytes` bytes along a row (`grey` points at the first pixel's
  // channel). Each cell reads every `step`-th row and column from its first,
  // so that a full-size colour frame costs about what the shrunk grey does.

  // The marked frame: the estimate starts at 1.
  void restart(const uint8_t* grey, int width, int height, int stride, int pixelBytes = 1, int step = 1);
  // A later frame: its brightness relative to the marked frame's (kept
  // within 1/64 and 64).
  float update(const uint8_t* grey, int width, int height, int stride, int pixelBytes = 1, int step = 1);
  float gain() const { return gain_; }
  // The latest frame moved most cells one way against the frame compared
  // with, but not as a light does: a cut, a damaged frame. Its levels say
  // little of an object's as it was seen before.
  bool unlike() const { return unlike_; }

 private:
  // Each cell's mean level, row by row; empty for a frame with fewer pixels
  // than the grid has cells across or down.
  static std::vector<double> CellMeans(const uint8_t* grey, int width, int height, int stride, int pixelBytes,
                                       int step);
  // How a frame's cells compare with another's: a change counted, within
  // the least change, or moved otherwise, with the median cell's ratio
  // (neither measured where too few cells are lit in both to say).
  struct Change {
    enum Kind { kOtherwise, kCounted, kStill } kind = kOtherwise;
    bool measured = false;
    // Moved otherwise, though enough cells moved one way to count: the
    // scene's pattern did not keep.
    bool unlike = false;
    double ratio = 1.0;
    // The median cell is within the least change of the other frame's.
    bool asBright() const;
  };
  static Change Compare(const std::vector<double>& cells, const std::vector<double>& with);

  std::vector<double> cells_;
  // The frame compared with before the last one that moved otherwise, until
  // a change is counted.
  std::vector<double> before_;
  // The frame before_ replaced, while no change has been counted since.
  std::vector<double> earlier_;
  // The frame the last change was counted against, with the estimate
  // before it, for kTakeBackFrames frames after it.
  std::vector<double> counted_;
  float gainBeforeCount_ = 1.0f;
  int sinceCount_ = 0;
  float gain_ = 1.0f;
  bool unlike_ = false;
  // The last frame lit before a frame mostly dark, with the estimate then,
  // while the frames after the dark go on changing.
  std::vector<double> beforeDark_;
  float gainBeforeDark_ = 1.0f;
  bool dark_ = false;
};

}  // namespace dovoradad
