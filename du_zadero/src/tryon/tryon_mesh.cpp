/*
 * Turns one detected face into vertex buffers for the try-on renderers. Each build() call grows
 * the live point list in a fixed order, collapses closed eyes and mouth, and uploads it as
 * positions and as frame texture coordinates. The first dense face also supplies the ring
 * triangles for the static buffers, which are written once and then kept. Live and standard points
 * are paired by index, so the two lists must keep the same order and, for a dense face, the same
 * length.
 */
#include "tryon/tryon_mesh.h"

#include <cmath>

#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "makeup/dense_mesh_points.h"
#include "makeup/live_face_points.h"
#include "makeup/mesh_vec.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr int kExtraPoints = 134;
// Both eyes use the row that starts 12 points into their block; the second block starts 22 points
// after the first.
constexpr int kLashRow = kEyeRegionFirst + 12;  // row 13 of the first eye
constexpr int kSecondEye = kEyeRegionFirst + 22;

template <typename T>
int64_t Bytes(const std::vector<T>& v) {
  return static_cast<int64_t>(v.size()) * static_cast<int64_t>(sizeof(T));
}

}  // namespace

TryOnMesh::TryOnMesh() {
  for (int i = 0; i < 6; ++i) buffers_.push_back(std::make_shared<GXGLBufferObj>());
}

// Of the lists the standard record fills, just the points and the dense triangles are handed back;
// the others are dropped on return.
bool TryOnMesh::readStandardRecord(std::vector<float>& points, std::vector<uint16_t>& triangles) {
  std::vector<float> first, eyeball;
  std::vector<uint16_t> normal, denseA, eyeballTriangles;
  return getFaceKeypoints(first, points, normal, denseA, triangles, eyeball, eyeballTriangles);
}

void TryOnMesh::upload(TryOnBuffer which, const std::vector<float>& data) {
  GXGLBufferObj& buffer = *buffers_[which];
  // Rewritten in place while the size holds; a list of another length (a face
  // of another layout) gets a new buffer.
  if (buffer.getId() != 0 && static_cast<int64_t>(buffer.getSize()) == Bytes(data))
    buffer.update(Bytes(data), data.data());
  else
    buffer.create(GL_ARRAY_BUFFER, Bytes(data), data.data(), GL_DYNAMIC_DRAW);
}

// ready_ stays false on each early return, so the next dense face tries again from the start.
void TryOnMesh::buildStatic(const std::vector<uint16_t>& ringTriangles) {
  std::vector<float> points;
  std::vector<uint16_t> triangles;
  if (!readStandardRecord(points, triangles)) DZ_LOGE("tryon get face key points error.");
  // Only a record that fits the dense layout is drawn: any other would index
  // past the vertex buffers.
  bool fits = points.size() == 2 * static_cast<size_t>(kMakeupBasePoints) && !triangles.empty() &&
              triangles.size() % 3 == 0 && ringTriangles.size() % 3 == 0;
  // Ring and record indices share one vertex list, so both are held below the dense point count,
  // not the smaller base count the record itself has.
  for (const MeshIndices* list : {static_cast<const MeshIndices*>(&triangles), &ringTriangles})
    for (uint16_t i : *list) fits = fits && i < kMakeupDensePoints;
  if (!fits) {
    DZ_LOGE("2DFaceKeyPoints does not fit the try-on mesh; nothing is drawn");
    return;
  }
  // The ring triangles go in front of the record's, so they come first in the draw order.
  triangles.insert(triangles.begin(), ringTriangles.begin(), ringTriangles.end());
  const float size[2] = {kStandardFaceWidth, kStandardFaceHeight};
  std::vector<float> plain = points, lash = points;
  // The two variants start from the same points and differ in the last flag alone; both have to
  // reach the full dense count to pair with the live list.
  prepareStandardPoints(plain, size, true, false);
  prepareStandardPoints(lash, size, true, true);
  if (plain.size() != 2 * static_cast<size_t>(kMakeupDensePoints) || lash.size() != plain.size()) {
    DZ_LOGE("try-on standard list has %zu points; nothing is drawn", plain.size() / 2);
    return;
  }
  buffers_[TRYON_BUF_INDEX]->create(GL_ELEMENT_ARRAY_BUFFER, Bytes(triangles), triangles.data(),
                                    GL_STATIC_DRAW);
  buffers_[TRYON_BUF_STANDARD]->create(GL_ARRAY_BUFFER, Bytes(plain), plain.data(), GL_STATIC_DRAW);
  buffers_[TRYON_BUF_STANDARD_LASH]->create(GL_ARRAY_BUFFER, Bytes(lash), lash.data(),
                                            GL_STATIC_DRAW);
  ready_ = true;
}

// Shifts nine lash points per eye when the lid gap is under 0.16 of the eye width. With a width of
// 0.1 and a gap of 0.01 the ratio is 0.1, the base shift is 0.06 * 2.5 * 0.1 = 0.015, and the
// weights spread it from 0.0135 to 0.018. The shift is zero at a ratio of 0.16, so lashes do not
// jump as an eye closes.
DensePoints TryOnMesh::EyelashCopy(const DensePoints& live) {
  using namespace mesh_vec;
  DensePoints copy = live;
  // The fixed indices below are valid for the dense layout alone; a list of another length is
  // returned unchanged.
  if (DensePointCount(live) != static_cast<size_t>(kMakeupDensePoints)) return copy;
  static const float kWeights[9] = {0.9f, 1.0f, 1.1f, 1.2f, 1.2f, 1.2f, 1.1f, 1.0f, 1.0f};
  const gx_pointf_t V = Unit(Sub(P(live, 49), P(live, 43)));
  const struct {
    int a, b, lidA, lidB, first;
  } eyes[2] = {{117, 116, 122, 110, kLashRow}, {139, 138, 144, 132, kSecondEye + 12}};
  for (const auto& e : eyes) {
    const float w = Distance(P(live, e.a), P(live, e.b));
    // Written as a negated test so that a NaN width is skipped together with a zero one, before
    // the division.
    if (!(w > 0.0f)) continue;
    const float r = Distance(P(live, e.lidA), P(live, e.lidB)) / w;
    if (!(r < 0.16f)) continue;
    const gx_pointf_t D = Scale(V, (0.16f - r) * 2.5f * w);
    for (int k = 0; k < 9; ++k) Move(copy, e.first + k, kWeights[k], D);
  }
  return copy;
}

DensePoints TryOnMesh::build(bool eyelash, const du_zadero_face_t& face, int W, int H,
                             const std::vector<ExtraFacePoints>* reshaped) {
  if (W <= 0 || H <= 0) {
    DZ_LOGE("tryon face mesh: frame %d x %d", W, H);
    return {};
  }
  // Any extra point count other than 134 makes the face sparse: no mouth ring, eye region, eyelash
  // copy or static buffers.
  const bool dense = face.p_extra_face_points && face.extra_face_points_count == kExtraPoints;
  const ExtraFacePoints* entry = reshaped && reshaped->size() == 1 ? &reshaped->front() : nullptr;
  // 1-4. Base points, zero blocks, forehead; the outer ring, with its
  // triangles while the static buffers wait.
  DensePoints live;
  appendLiveFacePoints(live, face, W, H, dense, entry);
  // Decided before the ring is appended, because the ring triangles are collected in that same
  // call and buildStatic needs them afterwards.
  MeshIndices ring;
  const bool wantStatic = dense && !ready_;
  appendLiveOuterRing(live, wantStatic ? &ring : nullptr, dense, W, H, entry);
  // 5-6. Mouth ring and eye region; closed eyes and mouth.
  if (dense) {
    appendMouthRingPoints(live);
    appendEyeRegionPoints(live, W, H, eyelash);
  }
  collapse_closed_eyes_mouth(live, dense ? 1 : 0, W, H, 1);
  // 7. Static buffers, from the first dense face.
  if (wantStatic) buildStatic(ring);
  // 8-9. Dynamic buffers.
  if (eyelash && dense) upload(TRYON_BUF_EYELASH, EyelashCopy(live));
  upload(TRYON_BUF_POSITION, live);
  DensePoints screen(live.size());
  // Maps NDC -1..1 to 0..1, so -0.5 becomes 0.25; y is not flipped.
  for (size_t i = 0; i < live.size(); ++i) screen[i] = live[i] * 0.5f + 0.5f;
  upload(TRYON_BUF_SCREEN, screen);
  return live;
}

}  // namespace dovoradad
