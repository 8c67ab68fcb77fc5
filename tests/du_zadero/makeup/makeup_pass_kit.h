// Test kit of the makeup passes: synthetic faces in a 128 x 128 frame, layer
// modules over caller images, CPU sampling, and a CPU rasteriser that finds,
// for a pixel 1 px inside a mesh triangle, the interpolated frame and
// standard-face coordinates a fragment of that pixel receives.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "gl_test_fixture.h"
#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"

namespace makeup_kit {

constexpr int kW = 128, kH = 128;

using Rgba = std::array<float, 4>;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Rgba at(int x, int y) const;
};

// Smooth RGBA content (no edges), seed varying the colours.
Image SmoothImage(int width, int height, int seed, uint8_t alpha);
Image FromBytes(const std::vector<uint8_t>& bytes, int width, int height);

Rgba SampleNearest(const Image& image, float u, float v);
// GL_LINEAR with clamp-to-edge.
Rgba SampleLinear(const Image& image, float u, float v);

// Faces: the standard face scaled by `scale` (frame pixels per standard
// pixel) with its top-left corner at (x0, y0); every key point visible.
// With extras, the face also carries its 134 extra points (dense mesh).
struct Faces {
  std::vector<du_zadero_face_t> faces;
  std::vector<std::vector<gx_pointf_t>> extras;
  du_zadero_human_action_t result{};
  void add(int id, float scale, float x0, float y0, bool withExtras = false);
  // Points the result and the extra-point arrays at the stored faces.
  void finish();
};

// A layer module over a caller image (the module's resource image).
std::unique_ptr<dovoradad::MakeupModule> MakeLayer(const std::string& json, const Image& image,
                                                   const du_zadero_human_action_t& faces);

// A fragment's inputs at the centre of a pixel.
struct Fragment {
  float fx, fy;  // frame texture coordinate
  float sx, sy;  // standard-face coordinate
  int face;      // from z
};

// The pass's mesh as drawn (positions, screen and standard coordinates,
// triangles). For each pixel: a fragment when the pixel centre is at least
// 1 px inside a triangle; `outside` when it is at least 1 px away from every
// triangle; neither near edges.
struct MeshRaster {
  std::vector<float> positions;  // x, y, z per point
  std::vector<float> screen;     // 2 per point
  std::vector<float> standard;   // 2 per point
  std::vector<uint16_t> indices;
  // 0 outside, 1 inside (fragment filled), -1 undecided.
  int classify(int px, int py, Fragment& out) const;
};
MeshRaster NormalPassMesh(const dovoradad::FaceMorphRenderer& renderer);

// Compares a read-back frame against expectations: inside pixels against
// expected(fragment) within tolerance/255, outside pixels exactly equal to
// the source. Returns the number of pixels checked inside.
int CompareWithMesh(const MeshRaster& mesh, const std::vector<uint8_t>& actual, const Image& source,
                    const std::function<bool(const Fragment&, Rgba&)>& expected, int tolerance);

// CPU blend functions of the built-in "blendMode" text for NORMAL, SCREEN,
// MULTIPLY and SOFTLIGHT: f(layer, below, opacity).
std::array<float, 3> Blend(int mode, const Rgba& layer, const Rgba& below, float opacity);
float Lum(const float* c);

// A GL buffer's contents as an array of T.
template <typename T>
std::vector<T> Mapped(const dovoradad::GXGLBufferObj& buffer, GLenum target) {
  const std::vector<uint8_t> bytes = dz_test::ReadBuffer(target, buffer.getId(), buffer.getSize());
  std::vector<T> out(bytes.size() / sizeof(T));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

// The frame: a bright linear gradient, so every smoothing tap is exact.
Image SourceImage();

// A layer's placement: q = (std * standard - offset) * uScale / size.
bool Placed(const dovoradad::MakeupModule& m, const Fragment& f, float& u, float& v);
// Pixels whose layer coordinate lies within 2 texels of the image's edge
// depend on which side of it the fragment falls: not checked.
bool NearImageEdge(const dovoradad::MakeupModule& m, float u, float v);

// The pass tests' GL fixture: the source frame as a texture and three
// frame-size targets.
class MakeupPassTest : public dz_test::GLTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  dovoradad::FaceMorphFrame Frame(const du_zadero_human_action_t& faces, GLuint source, GLuint target);
  Image source_;
  GLuint sourceTex_ = 0;
  GLuint targets_[3] = {0, 0, 0};
  uint32_t stamp_ = 0;
};

}  // namespace makeup_kit
