/*
 * Builds the triangle meshes that carry makeup pictures from a standard face onto the live faces,
 * and uploads them to GL buffers. buildFaceMesh runs once per face, in order from 0: face 0 clears
 * the pass arrays, the calls append positions, texture coordinates and shifted indices, and the
 * last one uploads them through finishPass. The standard face's points and triangles come from
 * loadStandardData and are reused while the variant, normal or dense, stays the same. One failing
 * face sets passFailed_, and the pass is then not uploaded.
 */
#include "makeup/face_morph_renderer.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "face_geometry/delaunay.h"
#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "makeup/dense_mesh_points.h"
#include "makeup/extra_layer_meshes.h"
#include "makeup/live_face_points.h"
#include "makeup/mesh_adjustments.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr float kStandardSize[2] = {kStandardFaceWidth, kStandardFaceHeight};
// The 38 contour points are followed by the two eye centres, at 38 and 39.
constexpr int kEyeballPoints = 40, kEyeballContour = 38;
// Offsets for appendScreenCoords: k = 45 pairs point 151 with 157, and k = 63 pairs 169 with 175.
constexpr int kBrowPairs[12] = {45, 46, 47, 48, 49, 50, 58, 59, 60, 61, 62, 63};

// Exactly the tracker's 134 points, as everywhere else a list of another
// length is not the dense layout.
bool HasExtraPoints(const du_zadero_face_t& face) {
  return face.p_extra_face_points && face.extra_face_points_count == kDenseExtraPoints;
}

bool IsMustacheBlush(const MakeupMeshLayer* layer) {
  return layer && layer->tag == MAKEUP_TAG_BLUSH && layer->blushType == "mustache";
}

template <typename T>
int64_t Bytes(const std::vector<T>& v) {
  return static_cast<int64_t>(v.size() * sizeof(T));
}

template <typename T>
void Upload(GXGLBufferObj& buffer, GLenum target, const std::vector<T>& data, GLenum usage) {
  buffer.create(target, Bytes(data), data.data(), usage);
}

// An empty list, or one that is not made of whole triangles, fails. With skipLipBlock, indices
// from kMakeupBasePoints up to but not including kDenseFirstLipPoint + 40 fail too, even when they
// are under limit.
bool IndicesWithin(const std::vector<uint16_t>& list, int limit, bool skipLipBlock) {
  if (list.empty() || list.size() % 3 != 0) return false;
  for (uint16_t i : list) {
    if (i >= limit) return false;
    if (skipLipBlock && i >= kMakeupBasePoints && i < kDenseFirstLipPoint + 40) return false;
  }
  return true;
}

// Shifts a face's indices to its own block: with 40 points per face, index 5 of the third face
// becomes 85. The cast to 16 bits relies on the size check in buildFaceMesh.
void AppendOffset(std::vector<uint16_t>& to, const std::vector<uint16_t>& from, size_t count,
                  int offset) {
  for (size_t k = 0; k < count && k < from.size(); ++k)
    to.push_back(static_cast<uint16_t>(from[k] + offset));
}

// Maps -1..1 to 0..1 on both axes: -1 gives 0, and 0 gives 0.5.
std::vector<float> ScreenCoords(const DensePoints& points) {
  std::vector<float> out(points.size());
  for (size_t i = 0; i < points.size(); ++i) out[i] = points[i] * 0.5f + 0.5f;
  return out;
}

}  // namespace

// One face without the extra points makes the whole pass normal, since its faces share one set of
// vertex and index buffers. A mustache blush takes the normal mesh even when the points are there.
bool FaceMorphRenderer::PassIsDense(const MakeupMeshLayer* layer, const du_zadero_face_t* faces,
                                    int count) {
  if (!faces || count <= 0 || IsMustacheBlush(layer)) return false;
  for (int i = 0; i < count; ++i)
    if (!HasExtraPoints(faces[i])) return false;
  return true;
}

// The full qualification picks the free function; the bare name would find this member and
// recurse.
void FaceMorphRenderer::prepareStandardPoints(std::vector<float>& points, const float size[2],
                                              bool dense) const {
  ::dovoradad::prepareStandardPoints(points, size, dense);
}

// Mind the order: here points2 follows denseA, in getFaceKeypoints it follows points directly.
// Lists of the same type can be swapped without a compile error.
bool FaceMorphRenderer::readStandardRecord(std::vector<float>& points,
                                           std::vector<uint16_t>& normal,
                                           std::vector<uint16_t>& denseA,
                                           std::vector<float>& points2,
                                           std::vector<uint16_t>& denseB,
                                           std::vector<float>& eyeball,
                                           std::vector<uint16_t>& eyeballTriangles) {
  return getFaceKeypoints(points, points2, normal, denseA, denseB, eyeball, eyeballTriangles);
}

// Returns false with the lists cleared when the record does not fit, and buildFaceMesh then loads
// again on the next face. ringTriangles must not be empty, because IndicesWithin refuses an empty
// list.
bool FaceMorphRenderer::loadStandardData(bool dense, const std::vector<uint16_t>& ringTriangles) {
  lastDense = dense;
  for (auto* v : {&stdPoints1, &stdPoints2, &stdEyeballPoints}) v->clear();
  for (auto* v : {&stdIndices, &denseIndicesA, &denseIndicesB, &stdEyeballIndices}) v->clear();
  // A failed read is only logged here; lists that stay empty are refused by the checks below.
  if (!readStandardRecord(stdPoints1, stdIndices, denseIndicesA, stdPoints2, denseIndicesB,
                          stdEyeballPoints, stdEyeballIndices))
    DZ_LOGE("getFaceKeypoints failed.");
  // A record that does not fit the mesh layout would index past the lists.
  const bool fits = stdPoints1.size() == 2 * kMakeupBasePoints &&
                    stdPoints2.size() == 2 * kMakeupBasePoints &&
                    stdEyeballPoints.size() == 2 * kEyeballPoints &&
                    IndicesWithin(stdIndices, kMakeupNormalPoints, false) &&
                    IndicesWithin(denseIndicesA, kMakeupDensePoints, true) &&
                    IndicesWithin(denseIndicesB, kMakeupDensePoints, true) &&
                    IndicesWithin(stdEyeballIndices, kEyeballPoints, false) &&
                    IndicesWithin(ringTriangles, dense ? kMakeupDensePoints : kMakeupNormalPoints,
                                  false);
  if (!fits) {
    DZ_LOGE("2DFaceKeyPoints does not fit the makeup mesh; nothing is drawn");
    for (auto* v : {&stdPoints1, &stdPoints2, &stdEyeballPoints}) v->clear();
    for (auto* v : {&stdIndices, &denseIndicesA, &denseIndicesB, &stdEyeballIndices}) v->clear();
    return false;
  }
  // Only the requested variant gets the ring triangles, so a change of variant has to reload. They
  // go to the front and are therefore drawn before the record's own triangles.
  if (dense) {
    denseIndicesA.insert(denseIndicesA.begin(), ringTriangles.begin(), ringTriangles.end());
    denseIndicesB.insert(denseIndicesB.begin(), ringTriangles.begin(), ringTriangles.end());
    denseIndexCountA = static_cast<int>(denseIndicesA.size());
    denseIndexCountB = static_cast<int>(denseIndicesB.size());
  } else {
    stdIndices.insert(stdIndices.begin(), ringTriangles.begin(), ringTriangles.end());
    indexCount = static_cast<int>(stdIndices.size());
  }
  // Has to follow the size check, which expects the bare base points.
  prepareStandardPoints(stdPoints1, kStandardSize, dense);
  prepareStandardPoints(stdPoints2, kStandardSize, dense);
  // Built once and kept over reloads. In the normal variant the mesh comes out empty, so the
  // buffer stays without an id and a later dense load can still fill it.
  if (eyePaintStdBuffer.getId() == 0) {
    DensePoints paint;
    buildEyePaintingMesh(stdPoints2, paint, static_cast<int>(kStandardFaceWidth),
                         static_cast<int>(kStandardFaceHeight), dense, true);
    if (!paint.empty()) Upload(eyePaintStdBuffer, GL_ARRAY_BUFFER, paint, GL_STATIC_DRAW);
  }
  // Turns pixels of the standard picture into fractions of its width and height, as texture
  // coordinates need.
  for (size_t i = 0; i < stdEyeballPoints.size(); i += 2) {
    stdEyeballPoints[i] /= kStandardFaceWidth;
    stdEyeballPoints[i + 1] /= kStandardFaceHeight;
  }
  eyeballIndexCount = static_cast<int>(stdEyeballIndices.size());
  return true;
}

// Texture coordinates are repeated for each face because one index selects all attributes of a
// vertex. Face 0 goes in unshifted; later faces are shifted by the points before them, which is i
// * n for the dense lists and i * 40 for the eyeballs.
void FaceMorphRenderer::accumulateStandard(bool dense, int i, int n) {
  if (!dense) {
    if (i == 0) {
      passStdTexCoords = stdPoints1;
      passIndices = stdIndices;
      return;
    }
    passStdTexCoords.insert(passStdTexCoords.end(), stdPoints1.begin(), stdPoints1.end());
    AppendOffset(passIndices, stdIndices, static_cast<size_t>(indexCount),
                 i * static_cast<int>(stdPoints1.size() / 2));
    return;
  }
  if (i == 0) {
    passDenseTexCoords1 = stdPoints1;
    passDenseTexCoords2 = stdPoints2;
    passDenseIndicesA = denseIndicesA;
    passDenseIndicesB = denseIndicesB;
    passEyeballTexCoords = stdEyeballPoints;
    passEyeballIndices = stdEyeballIndices;
    return;
  }
  passDenseTexCoords1.insert(passDenseTexCoords1.end(), stdPoints1.begin(), stdPoints1.end());
  passDenseTexCoords2.insert(passDenseTexCoords2.end(), stdPoints2.begin(), stdPoints2.end());
  passEyeballTexCoords.insert(passEyeballTexCoords.end(), stdEyeballPoints.begin(),
                              stdEyeballPoints.end());
  AppendOffset(passDenseIndicesB, denseIndicesB, static_cast<size_t>(denseIndexCountB), i * n);
  AppendOffset(passDenseIndicesA, denseIndicesA, static_cast<size_t>(denseIndexCountA), i * n);
  AppendOffset(passEyeballIndices, stdEyeballIndices, static_cast<size_t>(eyeballIndexCount),
               i * static_cast<int>(stdEyeballPoints.size() / 2));
}

// The Full buffers take point list 2 with index list B, the Extra buffers list 1 with A, and these
// pairs must stay together. Filling indexBuffer or indexExtraBuffer also gives it the id that
// buildFaceMesh tests before it reloads.
void FaceMorphRenderer::uploadStandard(bool dense) {
  if (!dense) {
    Upload(indexBuffer, GL_ELEMENT_ARRAY_BUFFER, passIndices, GL_STATIC_DRAW);
    Upload(standardTexCoordBuffer, GL_ARRAY_BUFFER, passStdTexCoords, GL_STATIC_DRAW);
    return;
  }
  Upload(standardTexCoordFullBuffer, GL_ARRAY_BUFFER, passDenseTexCoords2, GL_STATIC_DRAW);
  Upload(indexFullBuffer, GL_ELEMENT_ARRAY_BUFFER, passDenseIndicesB, GL_STATIC_DRAW);
  Upload(indexExtraBuffer, GL_ELEMENT_ARRAY_BUFFER, passDenseIndicesA, GL_STATIC_DRAW);
  Upload(eyeballTexCoordBuffer, GL_ARRAY_BUFFER, passEyeballTexCoords, GL_STATIC_DRAW);
  Upload(eyeballIndexBuffer, GL_ELEMENT_ARRAY_BUFFER, passEyeballIndices, GL_STATIC_DRAW);
  Upload(standardTexCoordExtraBuffer, GL_ARRAY_BUFFER, passDenseTexCoords1, GL_STATIC_DRAW);
}

void FaceMorphRenderer::appendScreenCoords(const DensePoints& live, bool browLayer) {
  std::vector<float> screen = ScreenCoords(live);
  if (browLayer && DensePointCount(live) >= static_cast<size_t>(kMakeupBasePoints)) {
    // Widen the brows' screen footprint: each pair moves 5 % of its distance apart.
    for (int k : kBrowPairs) {
      // Both points are read before either is written, so the move is symmetric: 0.50 and 0.40
      // become 0.505 and 0.395. Only the screen copy changes, not live.
      const int A = 106 + k, B = 112 + k;
      const gx_pointf_t a = DensePoint(screen, A), b = DensePoint(screen, B);
      const gx_pointf_t d = {a.x - b.x, a.y - b.y};
      SetDensePoint(screen, A, {a.x + 0.05f * d.x, a.y + 0.05f * d.y});
      SetDensePoint(screen, B, {b.x - 0.05f * d.x, b.y - 0.05f * d.y});
    }
  }
  passScreenTexCoords.insert(passScreenTexCoords.end(), screen.begin(), screen.end());
}

void FaceMorphRenderer::appendEyeball(const du_zadero_face_t& face, int W, int H, int i) {
  // The same formula as for the face mesh, so both carry the same z. It repeats after ten faces:
  // face 3 gets 0.3 and face 12 gets 0.2.
  const float z = 0.1f * static_cast<float>(i % 10);
  DensePoints ring(2 * kEyeballPoints, 0.0f);
  // Only the 38-point contour with both centres pairs with the standard
  // eyeball mesh; any other face keeps its block at zero so later faces'
  // blocks stay where their indices point.
  if (face.p_eyeball_contour && face.p_eyeball_center &&
      face.eyeball_contour_points_count == kEyeballContour && face.eyeball_center_points_count >= 2) {
    eyeball_points_to_ndc(face, W, H, ring);
    for (int k = 0; k < kEyeballContour; ++k) {
      // The first 19 contour points belong to the centre at 38, the rest to the one at 39. Each
      // point moves outward by a tenth of its distance, so a radius of 0.20 becomes 0.22.
      const gx_pointf_t c = DensePoint(ring, k < 19 ? 38 : 39), p = DensePoint(ring, k);
      SetDensePoint(ring, k, {p.x + 0.1f * (p.x - c.x), p.y + 0.1f * (p.y - c.y)});
    }
  }
  eyeballFloatCount = 2 * kEyeballPoints;
  for (size_t k = 0; k < ring.size(); k += 2) {
    passEyeballPositions.push_back(ring[k]);
    passEyeballPositions.push_back(ring[k + 1]);
    passEyeballPositions.push_back(z);
  }
}

// The live and the standard mesh are built with the same pitch, so their cheek radii widen alike
// and the points still correspond. The buffers hold one face, the one built last.
DensePoints FaceMorphRenderer::buildSmallBlush(const DensePoints& live, float pitch) {
  const DensePoints mesh = buildSmallBlushMesh(live, pitch);
  if (mesh.empty()) return mesh;
  Upload(smallBlushPositionBuffer, GL_ARRAY_BUFFER, mesh, GL_DYNAMIC_DRAW);
  Upload(smallBlushScreenTexCoordBuffer, GL_ARRAY_BUFFER, ScreenCoords(mesh), GL_DYNAMIC_DRAW);
  smallBlushIndexCount = kSmallBlushIndexCount;
  smallBlushIndexBuffer.create(GL_ELEMENT_ARRAY_BUFFER, sizeof(kSmallBlushIndices),
                               kSmallBlushIndices, GL_STATIC_DRAW);
  const DensePoints standard = buildSmallBlushMesh(stdPoints2, pitch);
  if (!standard.empty())
    Upload(smallBlushStdTexCoordBuffer, GL_ARRAY_BUFFER, standard, GL_DYNAMIC_DRAW);
  return mesh;
}

// Does nothing before the last face. A failed pass leaves the GL buffers with their earlier
// content and passReady_ false.
void FaceMorphRenderer::finishPass(int i, int count, int n) {
  if (i + 1 != count) return;
  passReady_ = !passFailed_;
  if (!passReady_) return;
  uploadStandard(passVariant_ == 1);
  Upload(faceTexCoordBuffer, GL_ARRAY_BUFFER, passScreenTexCoords, GL_STREAM_DRAW);
  Upload(positionBuffer, GL_ARRAY_BUFFER, passPositions, GL_STREAM_DRAW);
  verticesPerFace = n;
  Upload(eyeballPositionBuffer, GL_ARRAY_BUFFER, passEyeballPositions, GL_DYNAMIC_DRAW);
}

// Faces must come in order from 0, because blocks are appended as they arrive while indices are
// shifted by faceIndex. A passDense of 0 or more decides the variant; a negative one leaves it to
// the first face.
DensePoints FaceMorphRenderer::buildFaceMesh(const MakeupMeshLayer* layer,
                                             const du_zadero_face_t& face, int W, int H,
                                             int faceIndex, int faceCount,
                                             const std::vector<ExtraFacePoints>* extraInfo,
                                             int passDense) {
  const int i = faceIndex;
  if (i == 0) {
    for (auto* v : {&passStdTexCoords, &passDenseTexCoords1, &passDenseTexCoords2,
                    &passEyeballTexCoords, &passPositions, &passScreenTexCoords,
                    &passEyeballPositions})
      v->clear();
    for (auto* v : {&passIndices, &passDenseIndicesA, &passDenseIndicesB, &passEyeballIndices})
      v->clear();
    passFailed_ = false;
    passReady_ = false;
    passVariant_ = -1;
  }
  // A refused face fails the whole pass; the flag is reset only by face 0 of the next one.
  if (i < 0 || faceCount <= i || W <= 0 || H <= 0) {
    DZ_LOGE("buildFaceMesh: face %d of %d, frame %d x %d", faceIndex, faceCount, W, H);
    passFailed_ = true;
    passReady_ = false;
    return {};
  }

  // 1. The variant: the pass's when the caller decided it, else this face's.
  const bool hasExtras = HasExtraPoints(face);
  bool dense = passDense >= 0 ? passDense != 0 : hasExtras && !IsMustacheBlush(layer);
  // The first face settles the variant for the rest, since blocks of different lengths would not
  // match the index shifts.
  if (passVariant_ < 0) passVariant_ = dense ? 1 : 0;
  dense = passVariant_ == 1;
  if (dense && !hasExtras) {
    DZ_LOGE("buildFaceMesh: face %d lacks the extra points of the pass's dense mesh", i);
    passFailed_ = true;
  }
  // Reshaped points are used only when the list has exactly one entry; with none or several, entry
  // stays null.
  const ExtraFacePoints* entry = extraInfo && extraInfo->size() == 1 ? &extraInfo->front() : nullptr;

  // 2-3. Base points, caller points, lips, forehead.
  DensePoints live;
  appendLiveFacePoints(live, face, W, H, dense, entry);

  // 4-5. The outer ring (and its triangles when the standard data reloads).
  MeshIndices ring;
  const GXGLBufferObj& variantIndex = dense ? indexExtraBuffer : indexBuffer;
  // Until finishPass has uploaded this variant's index buffer once, each face loads the data
  // again. loadStandardData starts from empty lists, so the ring triangles do not pile up.
  const bool reload = !standardReady_ || variantIndex.getId() == 0 || stdEyeballPoints.empty() ||
                      stdEyeballIndices.empty() || lastDense != dense;
  appendLiveOuterRing(live, reload ? &ring : nullptr, dense, W, H, entry);

  // 6. Dense extension and closed eyes and mouth.
  if (dense) {
    // Points are addressed by their place in the list, so the mouth points must follow the outer
    // ring and precede the eye region.
    appendMouthRingPoints(live);
    appendEyeRegionPoints(live, W, H);
  }
  collapse_closed_eyes_mouth(live, dense ? 1 : 0, W, H, 1);

  // 7-8. Standard data.
  if (reload) standardReady_ = loadStandardData(dense, ring);
  // The index lists count on exactly this many points per face; one point too few would move all
  // later faces away from their indices.
  const int n = static_cast<int>(DensePointCount(live));
  if (!standardReady_ || n != (dense ? kMakeupDensePoints : kMakeupNormalPoints)) passFailed_ = true;
  // 16-bit indices reach 65535: the offsets of the last face must fit.
  if (static_cast<int64_t>(faceCount) * n > 65536) {
    // With 1000 points per face, 65 faces would pass and 66 would not. The test uses faceCount, so
    // an oversized pass already fails at face 0.
    DZ_LOGE("buildFaceMesh: %d faces of %d points do not fit 16-bit indices", faceCount, n);
    passFailed_ = true;
  }

  // 9. Pass arrays.
  if (!passFailed_) accumulateStandard(dense, i, n);

  // 10-13. Live adjustments and the screen coordinates.
  adjustContourForPitch(live, face.face106.pitch);
  // A given layer counts as a brow only above a strength of 0.001. Without a layer, an eyebrow
  // entry in layerInstances counts whatever its strength.
  const MakeupMeshLayer* brow = nullptr;
  if (layer) {
    if (layer->tag == MAKEUP_TAG_EYE_BROW && layer->strength > 0.001f) brow = layer;
  } else {
    auto it = layerInstances.find(MAKEUP_TAG_EYE_BROW);
    if (it != layerInstances.end()) brow = &it->second;
  }
  // Taken before applyBrowShape changes live, so the screen lookup keeps the unshaped brows while
  // the drawn positions get the new shape.
  appendScreenCoords(live, brow != nullptr);
  if (dense) {
    if (brow) applyBrowShape(live, brow->browShape);
    if (layer && layer->tag == MAKEUP_TAG_EYE_LASH) updateEyeLashPoints(live);
  }
  if (layer && layer->tag == MAKEUP_TAG_EYE_PAINTING) updateEyePaintingMesh(live, W, H, dense);

  // 14-15. Positions (z tells the merge pass the face) and the eyeball ring.
  const float z = 0.1f * static_cast<float>(i % 10);
  for (size_t k = 0; k + 1 < live.size(); k += 2) {
    passPositions.push_back(live[k]);
    passPositions.push_back(live[k + 1]);
    passPositions.push_back(z);
  }
  // Has to precede finishPass, which uploads the eyeball positions on the last face.
  appendEyeball(face, W, H, i);
  finishPass(i, faceCount, n);

  // 16. The small blush has a mesh of its own.
  if (layer && layer->tag == MAKEUP_TAG_BLUSH && layer->blushType == "small")
    return buildSmallBlush(live, face.face106.pitch);
  // Returned even when the pass has failed; passReady_ tells whether the buffers were uploaded.
  return live;
}

// Replaces the previous face's anchors, so list and buffer describe the latest face only.
void FaceMorphRenderer::updateEyeLashPoints(const DensePoints& points) {
  eyeLashPoints = EyeLashAnchorPoints(points);
  Upload(eyeLashPositionBuffer, GL_ARRAY_BUFFER, eyeLashPoints, GL_STATIC_DRAW);
}

void FaceMorphRenderer::updateEyePaintingMesh(const DensePoints& points, int W, int H,
                                              bool dense) {
  DensePoints mesh;
  buildEyePaintingMesh(points, mesh, W, H, dense, false);
  // An empty mesh, as in the normal variant, leaves the buffers of an earlier face in place.
  if (mesh.empty()) return;
  const std::vector<float> screen = ScreenCoords(mesh);
  using Target = std::pair<GXGLBufferObj*, const std::vector<float>*>;
  // The mesh has 185 points whenever it is not empty, so an existing buffer already has the right
  // size and is updated in place.
  for (const Target& pair : {Target{&eyePaintPositionBuffer, &mesh},
                             Target{&eyePaintScreenTexCoordBuffer, &screen}}) {
    if (pair.first->getId() != 0)
      pair.first->update(Bytes(*pair.second), pair.second->data());
    else
      Upload(*pair.first, GL_ARRAY_BUFFER, *pair.second, GL_DYNAMIC_DRAW);
  }
  if (eyePaintIndexBuffer.getId() != 0) return;
  // The triangles are made once, from the first usable face; a face whose
  // points coincide (a closed eye) leaves points out and is not kept.
  const std::vector<double> xy(mesh.begin(), mesh.end());
  std::vector<uint16_t> indices;
  try {
    const DelaunayTriangulation triangulation(xy);
    std::vector<bool> used(DensePointCount(mesh), false);
    for (size_t t : triangulation.triangles) {
      used[t] = true;
      indices.push_back(static_cast<uint16_t>(t));
    }
    // Each point must occur in some triangle, because this one list serves the later faces too.
    // Returning leaves the index buffer without an id, which is what makes the next face try
    // again.
    if (indices.empty() || std::find(used.begin(), used.end(), false) != used.end()) {
      DZ_LOGW("eye-painting triangles leave points out; tried again on the next face");
      return;
    }
  } catch (const std::exception& e) {
    // The exception ends here, so the rest of the face mesh is still built.
    DZ_LOGE("eye-painting triangulation failed: %s", e.what());
    return;
  }
  // Count and buffer are set together, and only for a triangulation that uses all points.
  eyePaintIndexCount = static_cast<int>(indices.size());
  Upload(eyePaintIndexBuffer, GL_ELEMENT_ARRAY_BUFFER, indices, GL_STATIC_DRAW);
}

}  // namespace dovoradad
