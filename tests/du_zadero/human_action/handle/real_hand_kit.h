// Hand pictures for the real hand package's tests: labelled hands loaded
// from the held-out label files, their variants (turned on a canvas,
// mirrored, halved, cut by an edge) with the labels carried along, and one
// run of a variant through the exported detect call, judged against the
// labels.
#ifndef DZ_TESTS_HUMAN_ACTION_REAL_HAND_KIT_H_
#define DZ_TESTS_HUMAN_ACTION_REAL_HAND_KIT_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_reference.h"

namespace real_hand_test {

constexpr uint64_t kSkeleton = DU_ZADERO_HAND_SKELETON_KEYPOINTS | DU_ZADERO_HAND_SKELETON_KEYPOINTS_3D;
constexpr const char* kDocData = "/usr/share/doc/opencv-doc/opencv4/html/";

std::string Slurp(const std::string& path);

using Point = std::array<double, 2>;

// The skeleton's fingertips, thumb to little finger.
constexpr int kTipIndex[5] = {4, 8, 12, 16, 20};

// The hand's size: the largest distance between two labelled tips.
double HandSize(const std::array<Point, 5>& tips);

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

// The picture turned clockwise by `turns` quarter turns in a grey margin of
// `margin` pixels, and where a point of the picture lands on it.
Frame Turned(const model_convert::RgbImage& im, int turns, int margin);
Point TurnedPoint(Point p, int w, int h, int turns, int margin);

// The picture turned clockwise by `degrees` about its centre, which lands
// on the centre of a `side` x `side` grey canvas (bilinear; what the turn
// brings in from outside the picture is grey). `Map` gives where a point of
// the picture lands, `Unmap` where a point of the canvas comes from.
struct TurnedFrame {
  Frame frame;
  double cos_a = 1, sin_a = 0, cx = 0, cy = 0, canvas_cx = 0, canvas_cy = 0;
  Point Map(Point p) const {
    const double x = p[0] - cx, y = p[1] - cy;
    return {canvas_cx + cos_a * x - sin_a * y, canvas_cy + sin_a * x + cos_a * y};
  }
  Point Unmap(Point q) const {
    const double u = q[0] - canvas_cx, v = q[1] - canvas_cy;
    return {cx + cos_a * u + sin_a * v, cy - sin_a * u + cos_a * v};
  }
};

// A `width` x `height` canvas (a square `side` when height is 0); the
// picture's centre lands `shift` from the canvas's.
TurnedFrame TurnedOnCanvas(const model_convert::RgbImage& im, double degrees, int side, int height = 0,
                           Point shift = {0, 0});

// The picture turned clockwise by `degrees` on a canvas just holding it,
// widened by a grey `margin` on every side.
TurnedFrame TurnedInMargin(const model_convert::RgbImage& im, int degrees, int margin);

using Box = std::array<double, 4>;  // left, top, right, bottom

// A held-out hand picture cut to its crop, with its labels in the crop's
// pixels.
struct HeldOutHand {
  std::string name;
  model_convert::RgbImage image;
  std::array<Point, 5> tips{};
  Point wrist{};
  // Tips that are judged (a hidden finger is not); with none, the wrist is.
  std::array<bool, 5> judged{{true, true, true, true, true}};
  // The hand's size, when the tips do not give it (0: the largest distance
  // between two tips).
  double size = 0;
  int side = 1;  // left_right as shipped: 1 a left hand, 2 a right one, 0 not judged
  bool has_hand = true;
  Box box{};  // the whole visible hand, where labelled
  std::vector<Box> not_hand;  // regions that hold no hand
  std::vector<Box*> Boxes() {
    std::vector<Box*> all{&box};
    for (Box& b : not_hand) all.push_back(&b);
    return all;
  }
};

// The pictures of a label file in tests/data; an empty list when the file,
// a picture or a crop is wrong. A picture's source is opencv-doc (where the
// package installs its pages) unless it names tests/data.
std::vector<HeldOutHand> LoadHeldOutHands(const std::string& label_file);

// Mirrored left to right; halved (2 x 2 means); cut by one edge (0 left, 1
// top, 2 right, 3 bottom) `depth` pixels in: each with the labels alike, a
// tip the cut leaves outside no longer judged.
HeldOutHand Mirrored(const HeldOutHand& in);
HeldOutHand Halved(const HeldOutHand& in);
HeldOutHand Cut(const HeldOutHand& in, int edge, int depth);

struct SweepOutcome {
  bool found = false, side_right = false;
  double error = 0;  // the farthest judged point from its label, over the hand's size
  double extent_error = 0;  // the same over the hand's extent, labelled tips and wrist
  int false_hands = 0;  // reported hands centred in a region that holds none
};

// One frame in image mode, or a fresh track over two frames in video mode,
// handed in with `rotate`: the reported hand nearest the labels.
SweepOutcome RunHand(du_zadero_handle_t h, bool video, const TurnedFrame& t, const HeldOutHand& pic,
                     int left_right, int rotate = 0);

}  // namespace real_hand_test

#endif  // DZ_TESTS_HUMAN_ACTION_REAL_HAND_KIT_H_
