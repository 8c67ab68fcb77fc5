/*
 * Builds test frames by warping a photograph, and measures found landmarks against the positions
 * the warp predicts. Place makes a map from photograph to frame, but rendering needs the opposite
 * direction, so RenderMany inverts its maps and RenderInverse asks for a source position for each
 * output pixel. RenderTurnedCard feeds the same sampler a perspective mapping instead. MotionPath
 * yields one map per frame, and Convert packs a rendered frame into a given pixel layout.
 */
#include "face_motion.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "face_reference.h"

namespace face_motion {

Photo LoadPhoto() {
  Photo photo;
  try {
    model_convert::RgbImage png = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
    photo.width = png.width;
    photo.height = png.height;
    photo.rgb = std::move(png.rgb);
  } catch (const std::exception&) {
    // A fresh object is returned, not the one being filled, so a failed load never hands out a
    // partly set photo.
    return Photo();
  }
  return photo;
}

Affine Affine::Inverse() const {
  // Must not be zero. For maps from Place its size is the scale squared, so a scale of 0 has no
  // inverse.
  const double det = a * e - b * d;
  Affine r;
  r.a = e / det;
  r.b = -b / det;
  r.d = -d / det;
  r.e = a / det;
  // The inverse offset is the inverted linear part applied to (c, f) and negated, so a, b, d and e
  // must be set first. A scale of 2 with c = 10 gives r.a = 0.5 and r.c = -5, which takes 10 back
  // to 0.
  r.c = -(r.a * c + r.b * f);
  r.f = -(r.d * c + r.e * f);
  return r;
}

Affine Place(const Photo& photo, double px, double py, double fx, double fy, double s, double degrees,
             bool mirror) {
  const double t = degrees * M_PI / 180.0, cs = s * std::cos(t), sn = s * std::sin(t);
  // The mirror reflects x about the photograph's centre line: x -> (W - 1) - x.
  const double m = mirror ? -1.0 : 1.0, mx = mirror ? photo.width - 1.0 : 0.0;
  Affine r;
  r.a = cs * m;
  r.b = -sn;
  r.d = sn * m;
  r.e = cs;
  // (px, py) after the reflection, rotated and scaled, lands on (fx, fy).
  const double qx = m * px + mx;
  // The linear part leaves out the mirror offset mx that qx contains, so it is added back here.
  // With W = 512, px = 100, scale 1, no rotation and a mirror, qx is 411 and c is fx + 100; then
  // -100 + c gives fx.
  r.c = fx - (cs * qx - sn * py) + cs * mx;
  r.f = fy - (sn * qx + cs * py) + sn * mx;
  return r;
}

Frame Render(const Photo& photo, const Affine& map, int width, int height) {
  return RenderMany(photo, {map}, width, height);
}

Frame RenderMany(const Photo& photo, const std::vector<Affine>& maps, int width, int height) {
  std::vector<Affine> inverses;
  for (const Affine& m : maps) inverses.push_back(m.Inverse());
  Frame frame = RenderInverse(
      photo,
      [&](double x, double y) {
        std::array<double, 2> p{-1.0, -1.0};
        // The first map whose inverse falls inside the photograph wins, so earlier copies cover
        // later ones. If none does, the last position lies outside and the pixel becomes
        // background; with no maps, (-1, -1) does the same.
        for (const Affine& inv : inverses) {
          p = inv.Apply(x, y);
          if (p[0] >= 0.0 && p[1] >= 0.0 && p[0] <= photo.width - 1.0 && p[1] <= photo.height - 1.0) break;
        }
        return p;
      },
      width, height);
  // Only the first map is kept in the frame, so positions on the other copies have to be worked
  // out from their own maps.
  if (!maps.empty()) frame.map = maps.front();
  return frame;
}

Frame RenderInverse(const Photo& photo, const std::function<std::array<double, 2>(double, double)>& inverse,
                    int width, int height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &frame.rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Soft diagonal stripes: texture for the detector to reject, no face.
      const double stripe = 0.5 + 0.5 * std::sin((x + 0.6 * y) * 0.05);
      const uint8_t bg[3] = {static_cast<uint8_t>(70 + 40 * stripe), static_cast<uint8_t>(90 + 30 * stripe),
                             static_cast<uint8_t>(110 - 20 * stripe)};
      const auto p = inverse(x, y);
      const double sx = p[0], sy = p[1];
      // Written as a negated test so that a NaN position, which fails every comparison, also ends
      // up as background.
      if (!(sx >= 0.0 && sy >= 0.0 && sx <= photo.width - 1.0 && sy <= photo.height - 1.0)) {
        std::copy_n(bg, 3, out);
        continue;
      }
      // Capped one short of the last column so the right-hand neighbour exists. At width 512, sx =
      // 511 gives x0 = 510 and fx = 1, which takes the last column in full. The photograph must be
      // at least 2 x 2.
      const int x0 = std::min(static_cast<int>(sx), photo.width - 2);
      const int y0 = std::min(static_cast<int>(sy), photo.height - 2);
      const double fx = sx - x0, fy = sy - y0;
      const uint8_t* p00 = &photo.rgb[(static_cast<size_t>(y0) * photo.width + x0) * 3];
      const uint8_t* p10 = p00 + 3;
      const uint8_t* p01 = p00 + static_cast<size_t>(photo.width) * 3;
      const uint8_t* p11 = p01 + 3;
      for (int c = 0; c < 3; ++c) {
        const double v = (1 - fy) * ((1 - fx) * p00[c] + fx * p10[c]) + fy * ((1 - fx) * p01[c] + fx * p11[c]);
        out[c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
      }
    }
  }
  return frame;
}

Frame RenderTurnedCard(const Photo& photo, double px, double py, double fx, double fy, double yaw, double pitch,
                       double distance, int width, int height) {
  // Card axes in camera space (x right, y down, z away from the camera):
  // R = Ry(yaw) Rx(pitch); its columns are the card's x, y and normal.
  const double a = yaw * M_PI / 180.0, b = pitch * M_PI / 180.0;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  const double R[3][3] = {{ca, sa * sb, sa * cb}, {0, cb, -sb}, {-sa, ca * sb, ca * cb}};
  const double D = distance;
  // Sets no map on the frame, since a perspective view has no single affine map.
  return RenderInverse(
      photo,
      [&](double x, double y) {
        // The ray through the frame pixel meets the card's plane through
        // (0, 0, D) at s (x, y, D); card coordinates are R^T of that point.
        const double rx = x - fx, ry = y - fy;
        const double dot = R[0][2] * rx + R[1][2] * ry + R[2][2] * D;
        // The ray runs almost parallel to the card and has no usable crossing, so the pixel is
        // sent to the background.
        if (std::fabs(dot) < 1e-9) return std::array<double, 2>{-1.0, -1.0};
        // Scales the ray to reach the plane. For an unturned card dot equals D and s is 1, so one
        // frame pixel is one photograph pixel; a smaller distance strengthens the perspective of a
        // turned card.
        const double s = R[2][2] * D / dot;
        const double P[3] = {s * rx, s * ry, s * D - D};
        const double u = R[0][0] * P[0] + R[1][0] * P[1] + R[2][0] * P[2];
        const double v = R[0][1] * P[0] + R[1][1] * P[1] + R[2][1] * P[2];
        return std::array<double, 2>{u + px, v + py};
      },
      width, height);
}

std::vector<uint8_t> Convert(const Frame& frame, const std::string& layout) {
  const size_t n = static_cast<size_t>(frame.width) * frame.height;
  if (layout == "nv21") {
    // Full-range BT.601: the luma plane, then V, U of each 2 x 2 block.
    std::vector<uint8_t> out(n + 2 * ((frame.width + 1) / 2) * ((frame.height + 1) / 2));
    auto at = [&](int x, int y) { return &frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3]; };
    auto clamp8 = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t* p = at(x, y);
        out[static_cast<size_t>(y) * frame.width + x] = clamp8(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
      }
    uint8_t* vu = &out[n];
    for (int y = 0; y < frame.height; y += 2)
      for (int x = 0; x < frame.width; x += 2) {
        // Chroma comes from the top-left pixel of each block, not from an average of the four.
        const uint8_t* p = at(x, y);
        *vu++ = clamp8(128 + 0.5 * p[0] - 0.4187 * p[1] - 0.0813 * p[2]);
        *vu++ = clamp8(128 - 0.1687 * p[0] - 0.3313 * p[1] + 0.5 * p[2]);
      }
    return out;
  }
  // A name that matches none of these comparisons falls through to three bytes in RGB order.
  const bool grey = layout == "grey", four = layout == "rgba" || layout == "bgra";
  const bool swap = layout == "bgr" || layout == "bgra";
  std::vector<uint8_t> out(n * (grey ? 1 : four ? 4 : 3));
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &frame.rgb[i * 3];
    if (grey) {
      // The weights add up to 256 and the 128 rounds, so white stays 255 after the shift.
      out[i] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
      continue;
    }
    uint8_t* q = &out[i * (four ? 4 : 3)];
    q[0] = swap ? p[2] : p[0];
    q[1] = p[1];
    q[2] = swap ? p[0] : p[2];
    if (four) q[3] = 255;
  }
  return out;
}

std::vector<Feature> LoadFeatures(std::array<double, 4>* face_box) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/astronaut_face_labels.json", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const nlohmann::json labels = nlohmann::json::parse(text, nullptr, false);
  std::vector<Feature> out;
  // Parsing runs without exceptions, and a missing file reads as empty text, so both bad and
  // absent labels end here with an empty list.
  if (labels.is_discarded()) return out;
  // The 106-point layout's indices of the labelled features.
  const std::pair<const char*, int> kIndices[] = {{"left_pupil", 104},       {"right_pupil", 105},
                                                  {"mouth_left_corner", 84}, {"mouth_right_corner", 90},
                                                  {"nose_tip", 46},          {"chin", 16}};
  for (const auto& [name, index] : kIndices) {
    // One missing feature empties the whole result, so a caller gets all of them or none. In that
    // case face_box is left unwritten too.
    if (!labels.contains(name)) return {};
    out.push_back({name, index, labels[name][0].get<double>(), labels[name][1].get<double>()});
  }
  if (face_box != nullptr && labels.contains("face_box")) {
    for (int i = 0; i < 4; ++i) (*face_box)[i] = labels["face_box"][i].get<double>();
  }
  return out;
}

std::vector<Affine> MotionPath(const Photo& photo, int width, int height, int frames) {
  // The face centre of the photograph (between the labelled box's sides).
  const double px = 224.0, py = 130.0;
  std::vector<Affine> path;
  for (int i = 0; i < frames; ++i) {
    // Runs from 0 to 1 inclusive; a single frame uses 0, which avoids dividing by zero.
    const double t = frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0;
    // The face crosses 100 pixels, centred in the frame. At t = 0.25 it is 25 left of centre, 14
    // lower and rolled by 10 degrees.
    const double fx = 0.5 * width + 100.0 * (t - 0.5);
    const double fy = 0.5 * height + 14.0 * std::sin(2.0 * M_PI * t);
    const double scale = 1.0 + 0.08 * std::sin(1.5 * M_PI * t);
    const double roll = 10.0 * std::sin(2.0 * M_PI * t);
    path.push_back(Place(photo, px, py, fx, fy, scale, roll));
  }
  return path;
}

double MeanFeatureError(const std::vector<Feature>& features, const Affine& map, const float* xy106) {
  // With nothing to compare, a huge error makes an upper-limit check fail instead of dividing by
  // zero.
  if (features.empty()) return 1e9;
  double sum = 0.0;
  for (const Feature& f : features) {
    const auto q = map.Apply(f.x, f.y);
    // Landmarks are x, y pairs in frame pixels, so index 105 reads floats 210 and 211.
    sum += std::hypot(xy106[2 * f.index] - q[0], xy106[2 * f.index + 1] - q[1]);
  }
  return sum / features.size();
}

}  // namespace face_motion
