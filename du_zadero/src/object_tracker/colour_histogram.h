// The colours of a box of a caller frame, for telling apart two objects
// whose grey looks alike (the tracker itself sees only grey): an 8 x 8 x 8
// histogram of the box's inner three fifths in blue, green, red order, and
// the Bhattacharyya coefficient of two such histograms, optionally with the
// colours of the marked box's surroundings weighed down.
#pragma once

#include <vector>

#include "du_zadero_human_action.h"  // gx_rect_t
#include "du_zadero_image.h"

namespace dovoradad {

// Bytes per pixel of a packed colour format and where blue, green and red
// lie in a pixel; 0 bytes for the formats without packed colour.
struct ColourLayout {
  int bytes = 0, blue = 0, green = 1, red = 0;
};
ColourLayout ColourLayoutOf(int pixel_format);

// What each channel is multiplied by (up to 255) to bring a frame the camera
// brightened, darkened or tinted back to another frame's colours: one
// factor for all three after a change of exposure, one each after a change
// of white balance.
struct ColourFactors {
  float blue = 1.0f, green = 1.0f, red = 1.0f;
  ColourFactors() = default;
  explicit ColourFactors(float all) : blue(all), green(all), red(all) {}
  ColourFactors(float b, float g, float r) : blue(b), green(g), red(r) {}
  bool operator==(const ColourFactors& o) const { return blue == o.blue && green == o.green && red == o.red; }
  bool operator!=(const ColourFactors& o) const { return !(*this == o); }
};

// Packed colour frames only (BGR, RGB, BGRA, RGBA): grey and 4:2:0 frames,
// a box that leaves no pixel in the frame and a bad record give an empty
// histogram. Otherwise 512 bins that sum to 1. Each channel is binned times
// its factor (up to 255).
std::vector<float> BoxColours(const unsigned char* image, int pixel_format, int width, int height, int stride,
                              const gx_rect_t& box, const ColourFactors& factors = ColourFactors());

// The box's colours as BoxColours takes them at 32 levels a channel
// (32 x 32 x 32 bins), empty as BoxColours: kept for ColoursAtExposure.
std::vector<float> FineBoxColours(const unsigned char* image, int pixel_format, int width, int height, int stride,
                                  const gx_rect_t& box);

// The 512 bins BoxColours at `factors` gives for a box whose fine colours
// are `fine` in a frame whose channels are 1 / their factor times as
// bright: each level scaled by 1 / its channel's factor, clipped at 255 as
// the camera clips it, then binned times the factor. A marked box's colours
// as a frame the camera brightened or tinted shows them, its highlights lost
// to white included; empty for a fine histogram of another size.
std::vector<float> ColoursAtExposure(const std::vector<float>& fine, const ColourFactors& factors);

// The share of colour the two histograms have in common, in [0, 1];
// -1 when either is empty or their sizes differ.
float ColourLikeness(const std::vector<float>& a, const std::vector<float>& b);

// The colours around a box: a ring of half its width left and right and
// half its height above and below (three times its area), clipped to the
// frame; the box itself is left out. Empty as for BoxColours, and where the
// box fills the frame.
std::vector<float> SurroundColours(const unsigned char* image, int pixel_format, int width, int height,
                                   int stride, const gx_rect_t& box);

// The share of the pixels of a box and its surroundings (the box with the
// ring SurroundColours takes, clipped to the frame) whose three channels lie
// within kGreySpread of each other; -1 for a frame without packed colour
// or a box that leaves nothing of that region in the frame. A grey
// picture in a colour format (a monochrome camera's, a black-and-white
// film's) is 1 everywhere, and the colour pictures of the tracker's sets at
// most 0.78 over their marked boxes.
constexpr int kGreySpread = 8;
float GreyShare(const unsigned char* image, int pixel_format, int width, int height, int stride,
                const gx_rect_t& box);

// A colour that covers more than this share of the surroundings weighs this
// share divided by its own; the others weigh 1.
constexpr float kBackgroundShare = 0.005f;
// Per bin weights from SurroundColours; empty for an empty histogram.
std::vector<float> BackgroundWeights(const std::vector<float>& surround);

// ColourLikeness of the two histograms each multiplied by the weights and
// brought back to a sum of 1: the share of the colours that set the object
// apart from its surroundings the two have in common. Without weights it is
// ColourLikeness.
float WeightedColourLikeness(const std::vector<float>& weights, const std::vector<float>& a,
                             const std::vector<float>& b);

}  // namespace dovoradad
