/*
 * Builds the synthetic faces, images, textures and frames the makeup tests render, and predicts on
 * the CPU what the GPU should have drawn. A test fills a Faces, seals it with finish, makes a
 * module with MakeLayer and renders a Frame. CompareWithMesh then sorts each frame pixel by the
 * drawn triangles and asks the test's formula for the colours well inside them. Those formulas are
 * built from Placed, the samplers and Blend. Pixels that rounding could tip either way are left
 * out of the comparison.
 */
#include "makeup_pass_kit.h"

#include <algorithm>
#include <cstdlib>

#include "effect/module/json_read.h"
#include "makeup_kit_standard.h"

namespace makeup_kit {

// Coordinates outside the image take the nearest border texel, which the samplers below rely on.
// The image must have at least one texel.
Rgba Image::at(int x, int y) const {
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Image SmoothImage(int width, int height, int seed, uint8_t alpha) {
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
      // The last term is (10 * seed) % 40, so seed 3 adds 30 and red runs from 70 to 220. For
      // seeds of 0 or more the sum peaks at 220 and fits the byte.
      p[0] = static_cast<uint8_t>(40 + (150 * x) / std::max(1, width - 1) + 10 * seed % 40);
      p[1] = static_cast<uint8_t>(30 + (160 * y) / std::max(1, height - 1));
      p[2] = static_cast<uint8_t>(200 - 37 * seed % 120);
      p[3] = alpha;
    }
  return image;
}

Image FromBytes(const std::vector<uint8_t>& bytes, int width, int height) {
  return Image{width, height, bytes};
}

// A coordinate of exactly 1 floors to index width, and at() pulls it back to the last texel.
Rgba SampleNearest(const Image& image, float u, float v) {
  return image.at(static_cast<int>(std::floor(u * image.width)),
                  static_cast<int>(std::floor(v * image.height)));
}

Rgba SampleLinear(const Image& image, float u, float v) {
  // Texel centres lie at half coordinates, hence the 0.5. With width 4, u = 0.5 gives x = 1.5, an
  // even mix of texels 1 and 2; u = 0 gives -0.5, where both neighbours clamp to texel 0.
  const float x = u * image.width - 0.5f, y = v * image.height - 0.5f;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const Rgba a = image.at(x0, y0), b = image.at(x0 + 1, y0), c = image.at(x0, y0 + 1),
             d = image.at(x0 + 1, y0 + 1);
  Rgba out;
  for (int k = 0; k < 4; ++k)
    out[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
  return out;
}

// Points 0 to 105 go into the face itself and 106 to 239 into a parallel entry of extras. No
// pointer is set yet, because a later add may reallocate either vector.
void Faces::add(int id, float scale, float x0, float y0, bool withExtras) {
  du_zadero_face_t face{};
  const std::vector<float>& px = StandardPixels240();
  for (int i = 0; i < 106; ++i) {
    face.face106.points_array[i] = {x0 + px[2 * i] * scale, y0 + px[2 * i + 1] * scale};
    face.face106.visibility_array[i] = 1.0f;
  }
  face.face106.ID = id;
  std::vector<gx_pointf_t> points;
  if (withExtras) {
    for (int i = 106; i < 240; ++i) points.push_back({x0 + px[2 * i] * scale, y0 + px[2 * i + 1] * scale});
    face.extra_face_points_count = 134;
  }
  faces.push_back(face);
  extras.push_back(std::move(points));
}

// Call after the last add: result points into this object's own vectors, so another add can leave
// it dangling. Edits to an element of faces made afterwards still show through result.
void Faces::finish() {
  for (size_t k = 0; k < faces.size(); ++k)
    faces[k].p_extra_face_points = extras[k].empty() ? nullptr : extras[k].data();
  result = du_zadero_human_action_t{};
  result.p_face = faces.data();
  result.face_count = static_cast<int>(faces.size());
}

std::unique_ptr<dovoradad::MakeupModule> MakeLayer(const std::string& json, const Image& image,
                                                   const du_zadero_human_action_t& faces) {
  auto module = std::make_unique<dovoradad::MakeupModule>(nullptr, nullptr);
  EXPECT_EQ(module->parseJson(dovoradad::ar::effect::Json::parse(json), "1.0"), 0) << json;
  EXPECT_EQ(module->setResourceImage(image.pixels.data(), image.width, image.height), 0);
  module->updateInstances(&faces);
  return module;
}

namespace {

// A mesh triangle's screen geometry, worked out once per mesh: every pixel of
// the frame is tested against every triangle, and the per-pixel work is then
// only the three edge functions. The values are those of the direct
// computation (same operations, same order), so the classification is too.
struct PassKitTriangle {
  int v[3];
  float x[3], y[3];
  float ex[3], ey[3];  // edge i -> i+1
  float len[3];        // edge length, at least 1e-6
  // sign is the winding, +1 or -1. signedArea is area times sign, so it is positive: twice the
  // triangle's area in square pixels.
  float sign, signedArea;
};

std::vector<PassKitTriangle> PassKitTriangles(const MeshRaster& mesh) {
  std::vector<PassKitTriangle> out;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    PassKitTriangle tri;
    for (int k = 0; k < 3; ++k) {
      tri.v[k] = mesh.indices[t + k];
      // NDC -1 to 1 becomes 0 to kW, and y is not flipped, so NDC -1 is row 0.
      tri.x[k] = (mesh.positions[3 * tri.v[k]] + 1.0f) * 0.5f * kW;
      tri.y[k] = (mesh.positions[3 * tri.v[k] + 1] + 1.0f) * 0.5f * kH;
    }
    const float area = (tri.x[1] - tri.x[0]) * (tri.y[2] - tri.y[0]) -
                       (tri.y[1] - tri.y[0]) * (tri.x[2] - tri.x[0]);
    // A collapsed triangle covers no pixel, and its area would be a divisor near zero in the
    // weights.
    if (std::fabs(area) < 1e-6f) continue;
    tri.sign = area > 0 ? 1.0f : -1.0f;
    tri.signedArea = tri.sign * area;
    for (int e = 0; e < 3; ++e) {
      const int j = (e + 1) % 3;
      tri.ex[e] = tri.x[j] - tri.x[e];
      tri.ey[e] = tri.y[j] - tri.y[e];
      tri.len[e] = std::max(std::hypot(tri.ex[e], tri.ey[e]), 1e-6f);
    }
    out.push_back(tri);
  }
  return out;
}

// Returns 1 for a pixel at least 1 px inside some triangle, -1 for one near an edge only, 0 for
// one clear of the mesh. Only 1 fills out. Where triangles overlap, the first in index order
// supplies the values.
int PassKitClassify(const MeshRaster& mesh, const std::vector<PassKitTriangle>& triangles, int px,
                    int py, Fragment& out) {
  const float x = px + 0.5f, y = py + 0.5f;
  bool near = false;
  for (const PassKitTriangle& tri : triangles) {
    float minDist = 1e9f;
    bool inside = true, far = false;
    float w[3];
    for (int e = 0; e < 3 && !far; ++e) {
      const float cross = tri.ex[e] * (y - tri.y[e]) - tri.ey[e] * (x - tri.x[e]);
      // Distance to the edge in pixels, positive inside for either winding. For (0,0), (4,0),
      // (0,4) and the point (1,2), the first edge gives cross 8 and length 4, so d = 2.
      const float d = tri.sign * cross / tri.len[e];
      // 1 px or more outside one edge: neither inside nor near this triangle.
      far = d <= -1.0f;
      minDist = d < minDist ? d : minDist;
      if (d < 0) inside = false;
      // Edge e weighs the corner opposite it. In the same triangle the area term is 16, so corner
      // 2 gets 8 / 16 = 0.5.
      w[(e + 2) % 3] = tri.sign * cross / tri.signedArea;
    }
    // The edge loop may have stopped early, leaving w partly unset.
    if (far) continue;
    if (inside && minDist >= 1.0f) {
      const int* v = tri.v;
      auto mix = [&](const std::vector<float>& a, int c) {
        return w[0] * a[2 * v[0] + c] + w[1] * a[2 * v[1] + c] + w[2] * a[2 * v[2] + c];
      };
      const bool std = !mesh.standard.empty();
      // The last value is not interpolated: it is the first corner's z times ten, rounded, so 0.3
      // gives 3.
      out = {mix(mesh.screen, 0), mix(mesh.screen, 1), std ? mix(mesh.standard, 0) : 0.0f,
             std ? mix(mesh.standard, 1) : 0.0f,
             static_cast<int>(std::floor(mesh.positions[3 * v[0] + 2] * 10.0f + 0.5f))};
      return 1;
    }
    // Keep searching, since a later triangle may hold the pixel well inside.
    if (minDist > -1.0f) near = true;
  }
  return near ? -1 : 0;
}

}  // namespace

// Rebuilds the triangle table on each call; CompareWithMesh builds it once for the whole frame.
int MeshRaster::classify(int px, int py, Fragment& out) const {
  return PassKitClassify(*this, PassKitTriangles(*this), px, py, out);
}

MeshRaster NormalPassMesh(const dovoradad::FaceMorphRenderer& r) {
  return MeshRaster{r.passPositions, r.passScreenTexCoords, r.passStdTexCoords, r.passIndices};
}

// Outside the mesh the frame must equal source exactly; tolerance applies only inside. The count
// returned leaves out pixels that expected declined, so callers can require a minimum and not pass
// on an empty comparison.
int CompareWithMesh(const MeshRaster& mesh, const std::vector<uint8_t>& actual, const Image& source,
                    const std::function<bool(const Fragment&, Rgba&)>& expected, int tolerance) {
  int checked = 0, failures = 0;
  const std::vector<PassKitTriangle> triangles = PassKitTriangles(mesh);
  for (int py = 0; py < kH; ++py)
    for (int px = 0; px < kW; ++px) {
      Fragment f{};
      const int kind = PassKitClassify(mesh, triangles, px, py, f);
      const uint8_t* a = &actual[(static_cast<size_t>(py) * kW + px) * 4];
      if (kind == 0) {
        const uint8_t* s = &source.pixels[(static_cast<size_t>(py) * kW + px) * 4];
        // All mismatches count towards the final check, but only the first five print.
        for (int c = 0; c < 4; ++c)
          if (a[c] != s[c] && failures++ < 5)
            ADD_FAILURE() << "outside pixel " << px << "," << py << " channel " << c << ": "
                          << int(a[c]) << " != source " << int(s[c]);
        continue;
      }
      if (kind < 0) continue;
      Rgba want;
      if (!expected(f, want)) continue;
      ++checked;
      for (int c = 0; c < 4; ++c) {
        const int w = static_cast<int>(std::lround(std::clamp(want[c], 0.0f, 1.0f) * 255.0f));
        if (std::abs(w - a[c]) > tolerance && failures++ < 5)
          ADD_FAILURE() << "pixel " << px << "," << py << " channel " << c << ": " << int(a[c])
                        << " expected " << w << " (std " << f.sx << "," << f.sy << ")";
      }
    }
  EXPECT_EQ(failures, 0);
  return checked;
}

float Lum(const float* c) { return c[0] * 0.3f + c[1] * 0.59f + c[2] * 0.11f; }

namespace {

float SoftLight(float b, float s) {
  if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
  // Both forms give 0.5 at b = 0.25, so the curve has no jump there.
  const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
  return b + (2 * s - 1) * (d - b);
}

}  // namespace

// s is the layer, b the backdrop and o the opacity; alpha is left to the caller. Modes other than
// 1, 3 and 13 use the layer colour as it is. In mode 3, s = 0.5, b = 0.8 and o = 0.5 give 0.8 +
// (0.4 - 0.8) * 0.5 = 0.6.
std::array<float, 3> Blend(int mode, const Rgba& s, const Rgba& b, float o) {
  std::array<float, 3> out;
  for (int k = 0; k < 3; ++k) {
    float f = s[k];
    if (mode == 1) f = b[k] + s[k] - b[k] * s[k];
    if (mode == 3) f = b[k] * s[k];
    if (mode == 13) f = SoftLight(b[k], s[k]);
    out[k] = b[k] + (f - b[k]) * o;
  }
  return out;
}

Image SourceImage() {
  Image image{kW, kH, std::vector<uint8_t>(kW * kH * 4)};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = static_cast<uint8_t>(150 + x / 2);
      p[1] = static_cast<uint8_t>(140 + y / 2);
      p[2] = 220;
      p[3] = 255;
    }
  return image;
}

// Writes u and v even when it returns false, since callers pass them on to NearImageEdge. With
// position 200, scale 3 and image width 120, standard x 380 gives (380 - 200) / 3 / 120 = 0.5.
bool Placed(const dovoradad::MakeupModule& m, const Fragment& f, float& u, float& v) {
  const float scale = 1.0f / m.imageScale();
  u = (f.sx * 750.0f - m.position()[0]) * scale / m.imageSize()[0];
  v = (f.sy * 1334.0f - m.position()[1]) * scale / m.imageSize()[1];
  return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

// The band reaches 2 / size to both sides of 0 and 1, where a rounding difference could flip
// Placed's answer.
bool NearImageEdge(const dovoradad::MakeupModule& m, float u, float v) {
  const float du = 2.0f / m.imageSize()[0], dv = 2.0f / m.imageSize()[1];
  auto near = [](float a, float d) { return std::fabs(a) < d || std::fabs(a - 1) < d; };
  return near(u, du) || near(v, dv);
}

void MakeupPassTest::SetUp() {
  GLTest::SetUp();
  source_ = SourceImage();
  sourceTex_ = dz_test::RawTexture(kW, kH, source_.pixels.data());
  for (GLuint& t : targets_) t = dz_test::RawTexture(kW, kH, nullptr);
}

void MakeupPassTest::TearDown() {
  glDeleteTextures(1, &sourceTex_);
  glDeleteTextures(3, targets_);
  GLTest::TearDown();
}

dovoradad::FaceMorphFrame MakeupPassTest::Frame(const du_zadero_human_action_t& faces, GLuint source,
                                                GLuint target) {
  dovoradad::FaceMorphFrame frame;
  // Each frame gets a new stamp, even when the same faces are drawn again.
  frame.stamp = ++stamp_;
  frame.source = source;
  frame.target = target;
  frame.width = kW;
  frame.height = kH;
  // Only the address is kept, so faces must outlive the frame.
  frame.detection = &faces;
  return frame;
}

}  // namespace makeup_kit
