// The dense face point array: one face's x, y float pairs in a fixed index
// layout that the face meshes of beautify, makeup and the geometry effects
// refer to.
//
//   0-105    the 106 key points          106-239  the 134 extra points
//   240-247  eight caller points         248-287  densified lip chains
//   288-304  forehead curve              305-     rings (face_rings.h)
//
// Coordinates are relative to a W x H frame, in one of two forms: centred
// (form 1: ((x - W/2)/(W/2), (y - H/2)/(H/2))) or unit (form 0: (x/W, y/H)).
#pragma once

#include <cstddef>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/polyline.h"

namespace dovoradad {

using DensePoints = std::vector<float>;

constexpr int kDenseKeyPoints = 106;
constexpr int kDenseExtraPoints = 134;
constexpr int kDenseEyeballPoints = 40;
constexpr int kDenseFirstLipPoint = 248;
constexpr int kDenseStandardChainPoints = 305;

// Maps between the array's form and pixels of the frame, in float.
class FrameForm {
 public:
  FrameForm(int width, int height, int form)
      : w_(static_cast<float>(width)), h_(static_cast<float>(height)), centred_(form != 0) {}
  gx_pointf_t ToPixels(float x, float y) const;
  gx_pointf_t FromPixels(gx_pointf_t p) const;

 private:
  float w_, h_;
  bool centred_;
};

inline size_t DensePointCount(const DensePoints& a) { return a.size() / 2; }
inline gx_pointf_t DensePoint(const DensePoints& a, size_t i) { return {a[2 * i], a[2 * i + 1]}; }
inline void SetDensePoint(DensePoints& a, size_t i, gx_pointf_t p) {
  a[2 * i] = p.x;
  a[2 * i + 1] = p.y;
}
inline void AppendDensePoint(DensePoints& a, gx_pointf_t p) {
  a.push_back(p.x);
  a.push_back(p.y);
}

// True when the array holds at least `needed` points; otherwise logs which
// operation could not run.
bool DenseHasPoints(const DensePoints& a, size_t needed, const char* operation);

// out := 240 zero points, then the key points and the extra points (at most
// 134; a null array or a negative count gives none) in centred form.
void face_points_to_ndc(const du_zadero_face_t& face, int W, int H, DensePoints& out);
// out := 40 zero points, then the eyeball contour points followed by the
// eyeball centre points in centred form; points beyond 40 are left out.
void eyeball_points_to_ndc(const du_zadero_face_t& face, int W, int H, DensePoints& out);

// Appends the 40 densified lip points (layout 248-287).
void append_lip_contour_points(DensePoints& array);
// Appends the 17 forehead points (layout 288-304).
void append_forehead_points(DensePoints& array, int W, int H, int form);
// Lays the lids of closed eyes and the lips of a closed mouth onto each other:
// an eye opening under 4 pixels, a mouth opening under 8, both for a face
// whose pupils (104, 105) are 190 pixels apart or more, and as much less as
// a smaller face's pupils are closer. mode bit 0: the array holds the extra points (and the two 15-point mouth
// lists at 388 and 403); lipBlock: the lip chains start at 248 (1) or 240 (0).
void collapse_closed_eyes_mouth(DensePoints& array, int mode, int W, int H, int lipBlock);

// Centred form to pixels, n = in.size() / 2 points into out.
void ndc_points_to_pixels(const DensePoints& in, float W, float H, float* out);
// Width, height and centre of the points' box; untouched for no points.
void points_bounding_box(const DensePoints& points, float* width, float* height, float centre[2]);

// 2*(N - 1) points: at 0.4 and 0.8 of each gap along an interpolating
// B-spline of degree min(N - 1, 3) through P. Empty for fewer than 2 points.
Polyline densify_points_by_spline(const Polyline& P);

}  // namespace dovoradad
