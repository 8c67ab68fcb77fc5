// Synthetic camera frames made from the bundled photograph: the photograph
// moved, scaled, rotated (and optionally mirrored) over a textured
// background, with the exact map of every frame, so tracked points can be
// measured against the hand-labelled features carried through that map.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace face_motion {

struct Photo {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows packed, 3 bytes per pixel
};

// tests/data/astronaut.png; empty when missing or unreadable.
Photo LoadPhoto();

// Photograph pixel (x, y) -> frame pixel (a x + b y + c, d x + e y + f);
// pixel centres at whole coordinates in both.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  std::array<double, 2> Apply(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
  Affine Inverse() const;
};

// Scale s and rotation by `degrees` (x right, y down: positive turns
// clockwise as seen) about the photograph point (px, py), which lands on the
// frame point (fx, fy), mirrored or not;
// `mirror` first reflects the photograph about its vertical centre line.
Affine Place(const Photo& photo, double px, double py, double fx, double fy, double s, double degrees,
             bool mirror = false);

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Affine map;  // photograph -> frame
};

// The photograph drawn through `map` (bilinear) over a background of soft
// diagonal stripes; photograph pixels outside it show the background.
Frame Render(const Photo& photo, const Affine& map, int width, int height);

// Several copies of the photograph, the first map's copy on top; `map` is
// the first.
Frame RenderMany(const Photo& photo, const std::vector<Affine>& maps, int width, int height);

// The photograph drawn through any map, given as its inverse (frame pixel ->
// photograph pixel); `map` is only recorded.
Frame RenderInverse(const Photo& photo, const std::function<std::array<double, 2>(double, double)>& inverse,
                    int width, int height);

// The photograph as a flat card before a pinhole camera: turned by `yaw`
// degrees about the vertical axis through the photograph point (px, py) and
// by `pitch` about the horizontal one (positive yaw turns the card to face
// the image's left, positive pitch to face down), `distance` pixels from the
// camera, whose focal length is the same (an unturned card keeps its size),
// with (px, py) on the frame point (fx, fy). Seen this close, the turn reads
// as a head turn to the face networks.
Frame RenderTurnedCard(const Photo& photo, double px, double py, double fx, double fy, double yaw, double pitch,
                       double distance, int width, int height);

// The frame in another layout: "bgr", "rgba", "bgra", "grey" or "nv21"
// (4:2:0 chroma from the top-left pixel of each 2 x 2 block).
std::vector<uint8_t> Convert(const Frame& frame, const std::string& layout);

// A hand-labelled feature of the photograph with its 106-point index.
struct Feature {
  std::string name;
  int index;
  double x, y;
};

// The labelled features (pupils, mouth corners, nose tip, chin) from
// tests/data/astronaut_face_labels.json, and the labelled face box
// (left, top, right, bottom).
std::vector<Feature> LoadFeatures(std::array<double, 4>* face_box = nullptr);

// A 15-frame path of the face about the frame's centre: 100 pixels to the
// right, 14 up and down, a zoom of 0.92 - 1.08 and a roll swinging within
// +-10 degrees; each step at most about 9 pixels and 5 degrees, a brisk head
// movement at 30 frames a second.
std::vector<Affine> MotionPath(const Photo& photo, int width, int height, int frames = 15);

// Mean distance of the 106 points (x, y pairs, frame pixels) at the
// features' indices from the features carried through `map`.
double MeanFeatureError(const std::vector<Feature>& features, const Affine& map, const float* xy106);

}  // namespace face_motion
