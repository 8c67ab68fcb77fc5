// Shared pieces of the try-on renderer tests: a package with 128 x 128
// masks, modules parsed from it, a face, and a full-frame mesh whose
// standard-face coordinates cover one 128 x 128 mask exactly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../makeup/mesh_kit.h"
#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "tryon/tryon_mesh.h"
#include "tryon/tryon_module.h"

namespace tryon_kit {

constexpr int kSize = 128;

// "pkg": lip/ and mat/ hold the 128 x 128 pattern (red = x), fx/ a solid image.
inline dovoradad::ZipManager* Package() {
  static dovoradad::ZipManager* zip = [] {
    auto* z = new dovoradad::ZipManager();
    dz_test::Members members = {{"pkg/pkg.json", "{}"},
                                {"pkg/lip/m_000.png", dz_test::PatternPng(kSize, kSize)},
                                {"pkg/mat/a_000.png", dz_test::PatternPng(kSize, kSize)},
                                {"pkg/fx/e_000.png", dz_test::SolidPng(kSize, kSize)}};
    std::string name;
    z->LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), name, 1, -1.0f);
    return z;
  }();
  return zip;
}

// A module of the description with a visible state for face `faceId`.
inline std::unique_ptr<dovoradad::ar::effect::GXInsideTryOnModule> Module(const std::string& json,
                                                                          int faceId = 5) {
  auto m = std::make_unique<dovoradad::ar::effect::GXInsideTryOnModule>(Package(), nullptr, "pkg");
  m->setPackageName("pkg");
  m->parseJson(dovoradad::ar::effect::Json::parse(json), "1.0");
  std::vector<du_zadero_face_t> faces(1);
  faces[0].face106.ID = faceId;
  du_zadero_human_action_t result{};
  result.p_face = faces.data();
  result.face_count = 1;
  m->updateInstances(&result);
  return m;
}

// One face (id 5) with 134 extra points; key points 84-95 span `lipW` x `lipH`.
struct Face {
  std::vector<gx_pointf_t> extras = std::vector<gx_pointf_t>(134, gx_pointf_t{64, 64});
  du_zadero_face_t face{};
  du_zadero_human_action_t result{};
  explicit Face(float lipW = 40, float lipH = 20, bool withExtras = true) {
    face.face106.ID = 5;
    for (int i = 0; i < 106; ++i) face.face106.points_array[i] = {64, 64};
    face.face106.points_array[84] = {10, 30};
    face.face106.points_array[90] = {10 + lipW, 30 + lipH};
    if (withExtras) {
      face.p_extra_face_points = extras.data();
      face.extra_face_points_count = 134;
    }
    result.p_face = &face;
    result.face_count = 1;
  }
  Face(const Face&) = delete;  // the records point into it
  Face& operator=(const Face&) = delete;
};

// The standard face shrunk into the frame, with its 134 extra points.
struct DenseFace {
  std::vector<gx_pointf_t> extras;
  du_zadero_face_t face{};
  du_zadero_human_action_t result{};
  explicit DenseFace(int id = 5) {
    const std::vector<float> px = mesh_kit::StandardPixels();
    auto at = [&](int i) {
      return gx_pointf_t{px[2 * i] * kSize / 750.0f, px[2 * i + 1] * kSize / 1334.0f};
    };
    for (int i = 0; i < 106; ++i) face.face106.points_array[i] = at(i);
    for (int i = 106; i < 240; ++i) extras.push_back(at(i));
    face.p_extra_face_points = extras.data();
    face.extra_face_points_count = 134;
    face.face106.ID = id;
    result.p_face = &face;
    result.face_count = 1;
  }
  DenseFace(const DenseFace&) = delete;
  DenseFace& operator=(const DenseFace&) = delete;
  gx_pointf_t& extra(int i) { return extras[static_cast<size_t>(i - 106)]; }
};

// Two triangles over the frame; standard coordinates span the mask placed at
// (0, 0) with scale 1, so frame pixel (x, y) reads mask texel (x, y).
struct QuadMesh {
  dovoradad::TryOnBuffers buffers;
  QuadMesh() {
    for (int i = 0; i < 6; ++i) buffers.push_back(std::make_shared<dovoradad::GXGLBufferObj>());
    const float pos[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const float screen[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float sx = kSize / 750.0f, sy = kSize / 1334.0f;
    const float standard[8] = {0, 0, sx, 0, 0, sy, sx, sy};
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    for (int b : {0, 4}) buffers[b]->create(GL_ARRAY_BUFFER, sizeof(pos), pos, GL_STATIC_DRAW);
    buffers[1]->create(GL_ARRAY_BUFFER, sizeof(screen), screen, GL_STATIC_DRAW);
    for (int b : {3, 5}) buffers[b]->create(GL_ARRAY_BUFFER, sizeof(standard), standard, GL_STATIC_DRAW);
    buffers[2]->create(GL_ELEMENT_ARRAY_BUFFER, sizeof(idx), idx, GL_STATIC_DRAW);
  }
};

}  // namespace tryon_kit
