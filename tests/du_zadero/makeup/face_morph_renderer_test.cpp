/*
 * Feeds synthetic faces to FaceMorphRenderer::buildFaceMesh and compares the returned points, the
 * CPU arrays and the GL buffers read back from them. A pass calls the method once per face, in
 * order; the arrays grow face by face, and passReady turns true after the last one. Faces use
 * either a normal mesh of 360 points or a dense one of 462, and a pass needs one variant for all
 * of its faces. Other tests cover layers that change the mesh or bring their own, and standard
 * records that cannot be used.
 */
#include "makeup/face_morph_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "gl_test_fixture.h"
#include "makeup/dense_mesh_points.h"
#include "makeup/extra_layer_meshes.h"
#include "makeup/mesh_adjustments.h"
#include "makeup_pass_kit.h"
#include "mesh_kit.h"

namespace {

using namespace mesh_kit;
using dovoradad::FaceMorphRenderer;
using dovoradad::MakeupMeshLayer;

// Half of 128 is 64, so the expected NDC values below are written as (pixel - 64) / 64, on both
// axes and without a vertical flip.
constexpr int kW = 128, kH = 128;

// The standard face shrunk into a 128 x 128 frame, shifted by `dx` pixels.
struct TestFace {
  // The face record points into these vectors. A copy of face is usable while its TestFace lives
  // and the vectors are not resized, but a copied TestFace would still refer to the vectors of the
  // first.
  std::vector<gx_pointf_t> extras, eyeContour, eyeCentres;
  du_zadero_face_t face{};
  TestFace(bool withExtras, float dx = 0, bool withEyeballs = false) {
    const std::vector<float> px = StandardPixels();
    // The axes are scaled separately, by 128 / 750 and 128 / 1334, so the face is squeezed rather
    // than kept in proportion. A standard point at x = 375 lands at 64 + dx.
    auto at = [&](int i) { return gx_pointf_t{px[2 * i] * kW / 750.0f + dx, px[2 * i + 1] * kH / 1334.0f}; };
    for (int i = 0; i < 106; ++i) face.face106.points_array[i] = at(i);
    // Points 106 to 239 make 134 extras. They are filled in any case but attached to the record
    // only on request, which is what separates a dense face from a normal one.
    for (int i = 106; i < 240; ++i) extras.push_back(at(i));
    if (withExtras) {
      face.p_extra_face_points = extras.data();
      face.extra_face_points_count = 134;
    }
    if (withEyeballs) {
      for (int e = 0; e < 2; ++e) {
        const gx_pointf_t c = at(104 + e);
        eyeCentres.push_back(c);
        // The 19 contour points lie to one side of the centre, 2 to 3.8 pixels right and 1 up in
        // pixel rows, so measuring from the wrong centre gives a visibly different result. Two
        // contours and two centres make 40 points per face.
        for (int k = 0; k < 19; ++k) eyeContour.push_back({c.x + 2 + k * 0.1f, c.y - 1});
      }
      face.p_eyeball_contour = eyeContour.data();
      face.eyeball_contour_points_count = 38;
      face.p_eyeball_center = eyeCentres.data();
      face.eyeball_center_points_count = 2;
    }
  }
};

using makeup_kit::Mapped;

class FaceMeshTest : public dz_test::GLTest {};

TEST_F(FaceMeshTest, NormalFaceListsBuffersAndScreenCoordinates) {
  FaceMorphRenderer r;
  TestFace f(false);
  // A single face is both first and last in its pass, so the pass is complete after this call. The
  // 360 points are 240 key points, 8 caller points from 240, 40 lip points from 248, 17 forehead
  // points from 288 and 55 ring points from 305.
  const DensePoints live = r.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, nullptr);
  ASSERT_TRUE(r.passReady());
  ASSERT_EQ(live.size(), 2u * 360);
  EXPECT_EQ(r.verticesPerFace, 360);
  // Key points in NDC; the caller block is zero.
  EXPECT_FLOAT_EQ(live[0], (f.face.face106.points_array[0].x - 64) / 64);
  for (int i = 240; i < 248; ++i) EXPECT_POINT_NEAR(At(live, i), 0, 0, 0);
  ASSERT_EQ(r.passScreenTexCoords.size(), live.size());
  // Maps NDC from -1..1 to texture coordinates 0..1; the comparison is exact, so the same formula
  // must be used.
  for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(r.passScreenTexCoords[i], live[i] * 0.5f + 0.5f) << i;
  ASSERT_EQ(r.passPositions.size(), 3u * 360);
  for (int i = 0; i < 360; ++i) {
    ASSERT_EQ(r.passPositions[3 * i], live[2 * i]);
    ASSERT_EQ(r.passPositions[3 * i + 2], 0.0f);
  }
  // Standard list: the record divided by the standard size, then the border.
  const std::vector<float> px = StandardPixels();
  ASSERT_EQ(r.passStdTexCoords.size(), 2u * 360);
  for (int i = 0; i < 240; ++i) {
    ASSERT_EQ(r.passStdTexCoords[2 * i], px[2 * i] / 750.0f) << i;
    ASSERT_EQ(r.passStdTexCoords[2 * i + 1], px[2 * i + 1] / 1334.0f) << i;
  }
  // Eight points around the edge of the texture, as x, y pairs. They fill the caller block at 240
  // to 247 in the standard list, while the live list has zeros there.
  const float border[16] = {0, 0, 0, 0.5f, 0, 1, 0.5f, 1, 1, 1, 1, 0.5f, 1, 0, 0.5f, 0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(r.passStdTexCoords[480 + k], border[k]);
  // Ring triangles in front of the record's list.
  std::vector<uint16_t> expected;
  // The ring is computed from the 305 points in front of it, so the chain is cut there before the
  // helper is called again. Its triangles go into expected first because their order in the index
  // list decides the drawing order.
  DensePoints chain(live.begin(), live.begin() + 2 * 305);
  dovoradad::append_face_outer_ring(chain, &expected, 0, kW, kH, 1, 0.5f);
  std::vector<float> points;
  std::vector<uint16_t> record, unused;
  ASSERT_TRUE(dovoradad::getFaceKeypoints(points, record, unused));
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(r.passIndices, expected);
  EXPECT_EQ(r.indexCount, static_cast<int>(expected.size()));
  // Buffers hold what the arrays hold.
  EXPECT_EQ(Mapped<float>(r.positionBuffer, GL_ARRAY_BUFFER), r.passPositions);
  EXPECT_EQ(Mapped<float>(r.faceTexCoordBuffer, GL_ARRAY_BUFFER), r.passScreenTexCoords);
  EXPECT_EQ(Mapped<float>(r.standardTexCoordBuffer, GL_ARRAY_BUFFER), r.passStdTexCoords);
  EXPECT_EQ(Mapped<uint16_t>(r.indexBuffer, GL_ELEMENT_ARRAY_BUFFER), r.passIndices);
  EXPECT_EQ(r.positionBuffer.getUsage(), static_cast<GLenum>(GL_STREAM_DRAW));
  EXPECT_EQ(r.standardTexCoordBuffer.getUsage(), static_cast<GLenum>(GL_STATIC_DRAW));
  EXPECT_EQ(r.eyeballPositionBuffer.getUsage(), static_cast<GLenum>(GL_DYNAMIC_DRAW));
  EXPECT_EQ(r.indexExtraBuffer.getId(), 0u);  // the dense buffers are not touched
}

TEST_F(FaceMeshTest, TwoDenseFacesShareOneSetOfArrays) {
  FaceMorphRenderer r;
  TestFace a(true, 0, true), b(true, 5);  // the second face has no eyeball points
  const du_zadero_face_t faces[2] = {a.face, b.face};
  // The variant is settled over both faces before the first is built, and handed to each call.
  // Missing eyeball points on the second face do not prevent a dense pass.
  const int dense = FaceMorphRenderer::PassIsDense(nullptr, faces, 2);
  ASSERT_EQ(dense, 1);
  const DensePoints first = r.buildFaceMesh(nullptr, a.face, kW, kH, 0, 2, nullptr, dense);
  EXPECT_FALSE(r.passReady());
  const DensePoints second = r.buildFaceMesh(nullptr, b.face, kW, kH, 1, 2, nullptr, dense);
  ASSERT_TRUE(r.passReady());
  ASSERT_EQ(first.size(), 2u * 462);
  ASSERT_EQ(second.size(), 2u * 462);
  EXPECT_EQ(r.verticesPerFace, 462);
  const size_t nA = r.denseIndicesA.size(), nB = r.denseIndicesB.size(), nE = r.stdEyeballIndices.size();
  ASSERT_EQ(r.passDenseIndicesA.size(), 2 * nA);
  ASSERT_EQ(r.passDenseIndicesB.size(), 2 * nB);
  // Both faces share one vertex array, so the second face's indices are moved up by the 462 points
  // of the first. Eyeball points have an array of their own, where the step is 40.
  for (size_t k = 0; k < nA; ++k) ASSERT_EQ(r.passDenseIndicesA[nA + k], r.passDenseIndicesA[k] + 462);
  for (size_t k = 0; k < nB; ++k) ASSERT_EQ(r.passDenseIndicesB[nB + k], r.passDenseIndicesB[k] + 462);
  ASSERT_EQ(r.passEyeballIndices.size(), 2 * nE);
  for (size_t k = 0; k < nE; ++k) ASSERT_EQ(r.passEyeballIndices[nE + k], r.passEyeballIndices[k] + 40);
  for (uint16_t i : r.passDenseIndicesA) ASSERT_LT(i, 2 * 462);
  EXPECT_EQ(r.passDenseTexCoords1.size(), 2u * 2 * 462);
  EXPECT_EQ(r.passDenseTexCoords2.size(), 2u * 2 * 462);
  EXPECT_EQ(r.passEyeballTexCoords.size(), 2u * 2 * 40);
  // Second face: z = 0.1 and its own points.
  ASSERT_EQ(r.passPositions.size(), 3u * 2 * 462);
  // Entry 3 * 462 is the x of the second face's first vertex and + 2 its z. The first face has z
  // 0.
  EXPECT_EQ(r.passPositions[3 * 462 + 2], 0.1f);
  EXPECT_EQ(r.passPositions[3 * 462], second[0]);
  // Eyeball blocks: 40 points per face, the missing ones at zero; contour
  // points pushed 10 % away from their centre.
  ASSERT_EQ(r.passEyeballPositions.size(), 3u * 80);
  // This field counts points, 2 faces of 40, whereas the position array holds 240 floats for them.
  EXPECT_EQ(r.eyeballFloatCount, 80);
  // Each eye's 19 points from that eye's own centre.
  for (int k = 0; k < 38; ++k) {
    const float cx = (a.eyeCentres[k < 19 ? 0 : 1].x - 64) / 64, px = (a.eyeContour[k].x - 64) / 64;
    // For example, the first contour point is 2 pixels right of its centre, 0.03125 in NDC, so it
    // moves outward by a further 0.003125.
    EXPECT_NEAR(r.passEyeballPositions[3 * k], px + 0.1f * (px - cx), 1e-6) << k;
  }
  // A face without eyeball points still occupies its 40 places, otherwise the fixed index step of
  // 40 would point at the wrong vertices. Its depth is set as for the other points.
  for (int k = 40; k < 80; ++k) {
    EXPECT_EQ(r.passEyeballPositions[3 * k], 0.0f);
    EXPECT_EQ(r.passEyeballPositions[3 * k + 2], 0.1f);
  }
  EXPECT_EQ(Mapped<float>(r.standardTexCoordExtraBuffer, GL_ARRAY_BUFFER), r.passDenseTexCoords1);
  EXPECT_EQ(Mapped<float>(r.standardTexCoordFullBuffer, GL_ARRAY_BUFFER), r.passDenseTexCoords2);
  EXPECT_EQ(Mapped<uint16_t>(r.indexExtraBuffer, GL_ELEMENT_ARRAY_BUFFER), r.passDenseIndicesA);
  EXPECT_EQ(Mapped<uint16_t>(r.indexFullBuffer, GL_ELEMENT_ARRAY_BUFFER), r.passDenseIndicesB);
  EXPECT_EQ(Mapped<float>(r.eyeballTexCoordBuffer, GL_ARRAY_BUFFER), r.passEyeballTexCoords);
  EXPECT_EQ(Mapped<uint16_t>(r.eyeballIndexBuffer, GL_ELEMENT_ARRAY_BUFFER), r.passEyeballIndices);
  EXPECT_EQ(Mapped<float>(r.eyeballPositionBuffer, GL_ARRAY_BUFFER), r.passEyeballPositions);
  EXPECT_EQ(Mapped<float>(r.positionBuffer, GL_ARRAY_BUFFER), r.passPositions);
}

TEST_F(FaceMeshTest, MixedPassesTakeOneVariant) {
  TestFace withExtras(true), without(false, 3);
  const du_zadero_face_t faces[2] = {withExtras.face, without.face};
  // The pass's variant, decided over all faces: both normal.
  FaceMorphRenderer r;
  // One face without extra points is enough to make the whole pass normal, even for the face that
  // has them.
  const int dense = FaceMorphRenderer::PassIsDense(nullptr, faces, 2);
  EXPECT_EQ(dense, 0);
  EXPECT_EQ(r.buildFaceMesh(nullptr, faces[0], kW, kH, 0, 2, nullptr, dense).size(), 2u * 360);
  EXPECT_EQ(r.buildFaceMesh(nullptr, faces[1], kW, kH, 1, 2, nullptr, dense).size(), 2u * 360);
  EXPECT_TRUE(r.passReady());
  EXPECT_EQ(r.passIndices.size(), 2u * r.stdIndices.size());
  EXPECT_EQ(Mapped<uint16_t>(r.indexBuffer, GL_ELEMENT_ARRAY_BUFFER), r.passIndices);
  // Without it the first face sets a dense pass the second cannot take:
  // nothing is drawn.
  FaceMorphRenderer q;
  // With no variant given, the first face has extras and starts a dense pass. The second cannot
  // supply 462 points, so the pass does not become ready.
  q.buildFaceMesh(nullptr, faces[0], kW, kH, 0, 2, nullptr);
  q.buildFaceMesh(nullptr, faces[1], kW, kH, 1, 2, nullptr);
  EXPECT_FALSE(q.passReady());
  // A mustache blush always takes the normal mesh.
  MakeupMeshLayer mustache;
  mustache.tag = dovoradad::MAKEUP_TAG_BLUSH;
  mustache.blushType = "mustache";
  // This face has extra points and would otherwise get 462. Starting again at position 0 also
  // shows that the failed pass before it leaves nothing that blocks a new one.
  EXPECT_EQ(q.buildFaceMesh(&mustache, faces[0], kW, kH, 0, 1, nullptr).size(), 2u * 360);
  EXPECT_TRUE(q.passReady());
  // Bad frame sizes or face positions draw nothing.
  EXPECT_TRUE(q.buildFaceMesh(nullptr, faces[0], 0, kH, 0, 1, nullptr).empty());
  EXPECT_FALSE(q.passReady());
  // Positions count from 0, so position 1 is outside a pass of one face.
  EXPECT_TRUE(q.buildFaceMesh(nullptr, faces[0], kW, kH, 1, 1, nullptr).empty());
}

TEST_F(FaceMeshTest, StandardDataReloadsOnlyWhenTheVariantChanges) {
  FaceMorphRenderer r;
  TestFace normal(false), dense(true);
  r.buildFaceMesh(nullptr, normal.face, kW, kH, 0, 1, nullptr);
  ASSERT_EQ(r.stdPoints1.size(), 2u * 360);
  // The marker surviving the next call proves that the standard data was kept, and its arrival in
  // passStdTexCoords proves that the kept data was used.
  r.stdPoints1[0] = 42.0f;  // a marker a reload would overwrite
  r.buildFaceMesh(nullptr, normal.face, kW, kH, 0, 1, nullptr);
  EXPECT_EQ(r.stdPoints1[0], 42.0f);
  EXPECT_EQ(r.passStdTexCoords[0], 42.0f);
  r.buildFaceMesh(nullptr, dense.face, kW, kH, 0, 1, nullptr);
  ASSERT_EQ(r.stdPoints1.size(), 2u * 462);
  EXPECT_NE(r.stdPoints1[0], 42.0f);
  EXPECT_TRUE(r.lastDense);
  r.stdPoints1[0] = 43.0f;
  r.buildFaceMesh(nullptr, dense.face, kW, kH, 0, 1, nullptr);
  EXPECT_EQ(r.stdPoints1[0], 43.0f);
  // Back to normal: the normal index buffer exists, but the variant changed.
  r.buildFaceMesh(nullptr, normal.face, kW, kH, 0, 1, nullptr);
  EXPECT_EQ(r.stdPoints1.size(), 2u * 360);
  EXPECT_FALSE(r.lastDense);
}

TEST_F(FaceMeshTest, BrowLayerWidensScreenCoordinatesAndReshapesPositionsOnly) {
  TestFace f(true);
  // The same face goes through both renderers, so plain supplies the untouched coordinates that
  // the brow result is measured against.
  FaceMorphRenderer plain, brow;
  const DensePoints live = plain.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, nullptr);
  MakeupMeshLayer layer;
  layer.tag = dovoradad::MAKEUP_TAG_EYE_BROW;
  layer.browShape = "thick";
  const DensePoints shaped = brow.buildFaceMesh(&layer, f.face, kW, kH, 0, 1, nullptr);
  for (int k : {45, 50, 58, 63}) {
    // A and B are the two points of one pair, six apart in the list. In screen coordinates each
    // moves outward by 5 % of their distance: a gap of 0.20 becomes 0.22.
    const int A = 106 + k, B = 112 + k;
    const gx_pointf_t a = At(plain.passScreenTexCoords, A), b = At(plain.passScreenTexCoords, B);
    EXPECT_POINT_NEAR(At(brow.passScreenTexCoords, A), a.x + 0.05f * (a.x - b.x), a.y + 0.05f * (a.y - b.y), 1e-6);
    EXPECT_POINT_NEAR(At(brow.passScreenTexCoords, B), b.x - 0.05f * (a.x - b.x), b.y - 0.05f * (a.y - b.y), 1e-6);
    // "thick" moved the live points 10 % apart; the positions follow them.
    const gx_pointf_t la = At(live, A), lb = At(live, B);
    // The live points move further, by 10 % of the gap at A. Positions and screen coordinates
    // therefore differ on purpose, and the screen coordinates come from the points before "thick"
    // is applied.
    EXPECT_POINT_NEAR(At(shaped, A), la.x + 0.1f * (la.x - lb.x), la.y + 0.1f * (la.y - lb.y), 1e-5);
    EXPECT_EQ(brow.passPositions[3 * A + 1], shaped[2 * A + 1]);
  }
  // A brow layer of strength 0 is no brow layer.
  FaceMorphRenderer faint;
  layer.strength = 0.0f;
  faint.buildFaceMesh(&layer, f.face, kW, kH, 0, 1, nullptr);
  EXPECT_EQ(faint.passScreenTexCoords, plain.passScreenTexCoords);
  // In the batch pass the layers present count.
  FaceMorphRenderer batch;
  layer.strength = 1.0f;
  // No layer is passed to the call in batch mode; the renderer finds the brow layer through its
  // tag in layerInstances, and the result must equal that of the single layer.
  batch.layerInstances[dovoradad::MAKEUP_TAG_EYE_BROW] = layer;
  batch.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, nullptr);
  EXPECT_EQ(batch.passScreenTexCoords, brow.passScreenTexCoords);
  EXPECT_EQ(batch.passPositions, brow.passPositions);
}

TEST_F(FaceMeshTest, ReshapedPointsReplaceComputedOnes) {
  TestFace f(false);
  FaceMorphRenderer r;
  std::vector<dovoradad::ExtraFacePoints> info(1);
  // The lengths 17, 40 and 55 are those of the forehead, lip and ring blocks. The points are in
  // pixels and are converted to NDC like the face's own.
  for (int k = 0; k < 17; ++k) info[0].forehead.push_back({10.0f + k, 20.0f});
  for (int k = 0; k < 40; ++k) info[0].lips.push_back({64.0f, 90.0f + k * 0.1f});
  for (int k = 0; k < 55; ++k) info[0].ring.push_back({1.0f * k, 127.0f});
  const DensePoints live = r.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, &info);
  ASSERT_EQ(live.size(), 2u * 360);
  EXPECT_POINT_NEAR(At(live, 288), (10.0f - 64) / 64, (20.0f - 64) / 64, 1e-6);
  // The last lip point: y is 90 + 39 * 0.1 = 93.9, and x = 64 is the middle of the frame, hence 0.
  // Checking the end of a block shows that the whole list was taken.
  EXPECT_POINT_NEAR(At(live, 248 + 39), 0, (93.9f - 64) / 64, 1e-5);
  EXPECT_POINT_NEAR(At(live, 305 + 54), (54.0f - 64) / 64, (127.0f - 64) / 64, 1e-6);
  // Lists of other lengths, or two records, leave the computed points.
  info[0].forehead.pop_back();
  const DensePoints computed = r.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, nullptr);
  EXPECT_EQ(At(r.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, &info), 288).x, At(computed, 288).x);
  // Two records do not match the single face of the pass, so the result must equal the computed
  // points throughout.
  info.push_back(info[0]);
  EXPECT_EQ(r.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, &info), computed);
}

TEST_F(FaceMeshTest, LayerMeshesOfTheirOwn) {
  TestFace f(true);
  FaceMorphRenderer r;
  // Small blush: 22 positions returned and uploaded with its 66 indices.
  MakeupMeshLayer blush;
  blush.tag = dovoradad::MAKEUP_TAG_BLUSH;
  blush.blushType = "small";
  // Here the return value is the layer's own mesh, 22 points as 44 floats, and not the face's
  // point list.
  const DensePoints mesh = r.buildFaceMesh(&blush, f.face, kW, kH, 0, 1, nullptr);
  ASSERT_EQ(mesh.size(), 44u);
  EXPECT_EQ(r.smallBlushIndexCount, 66);
  EXPECT_EQ(Mapped<float>(r.smallBlushPositionBuffer, GL_ARRAY_BUFFER), mesh);
  EXPECT_EQ(Mapped<uint16_t>(r.smallBlushIndexBuffer, GL_ELEMENT_ARRAY_BUFFER),
            std::vector<uint16_t>(dovoradad::kSmallBlushIndices, dovoradad::kSmallBlushIndices + 66));
  // The texture coordinates come from the same builder run on the standard points, with the live
  // face's pitch, so that both meshes widen together and keep matching vertices.
  EXPECT_EQ(Mapped<float>(r.smallBlushStdTexCoordBuffer, GL_ARRAY_BUFFER),
            dovoradad::buildSmallBlushMesh(r.stdPoints2, f.face.face106.pitch));
  // Eyelash: the anchor copy of the live list.
  MakeupMeshLayer lash;
  lash.tag = dovoradad::MAKEUP_TAG_EYE_LASH;
  // Unlike the small blush, an eyelash layer gets the face's live list back; its anchor points are
  // derived from that list and kept in a buffer of their own.
  const DensePoints live = r.buildFaceMesh(&lash, f.face, kW, kH, 0, 1, nullptr);
  EXPECT_EQ(r.eyeLashPoints, dovoradad::EyeLashAnchorPoints(live));
  EXPECT_EQ(Mapped<float>(r.eyeLashPositionBuffer, GL_ARRAY_BUFFER), r.eyeLashPoints);
  // Eye painting: 185 points, triangles made once over all of them; the
  // standard mesh was made with the dense standard data.
  MakeupMeshLayer paint;
  paint.tag = dovoradad::MAKEUP_TAG_EYE_PAINTING;
  const DensePoints paintLive = r.buildFaceMesh(&paint, f.face, kW, kH, 0, 1, nullptr);
  DensePoints expected;
  dovoradad::buildEyePaintingMesh(paintLive, expected, kW, kH, true, false);
  EXPECT_EQ(Mapped<float>(r.eyePaintPositionBuffer, GL_ARRAY_BUFFER), expected);
  EXPECT_EQ(r.eyePaintStdBuffer.getSize(), 185u * 2 * sizeof(float));
  const std::vector<uint16_t> triangles = Mapped<uint16_t>(r.eyePaintIndexBuffer, GL_ELEMENT_ARRAY_BUFFER);
  ASSERT_EQ(static_cast<int>(triangles.size()), r.eyePaintIndexCount);
  std::vector<bool> used(185, false);
  // The call to at throws for an index of 185 or more, so this loop checks the range as well. The
  // count below then requires each of the 185 points to belong to some triangle.
  for (uint16_t i : triangles) used.at(i) = true;
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

TEST_F(FaceMeshTest, ClosedEyeTriangulationIsNotKept) {
  TestFace f(true);
  // Every extra point of both eyes on one spot: their painting points coincide.
  for (int i = 106; i < 150; ++i) f.extras[i - 106] = f.extras[0];
  FaceMorphRenderer r;
  MakeupMeshLayer paint;
  paint.tag = dovoradad::MAKEUP_TAG_EYE_PAINTING;
  r.buildFaceMesh(&paint, f.face, kW, kH, 0, 1, nullptr);
  // The positions are uploaded even so, but no index buffer is created. Triangles made from
  // coinciding points would otherwise be reused for later faces, because the triangulation is made
  // once.
  EXPECT_NE(r.eyePaintPositionBuffer.getId(), 0u);
  EXPECT_EQ(r.eyePaintIndexBuffer.getId(), 0u);
  TestFace open(true);
  // The same renderer tries again with an open eye, which shows that the failed attempt was not
  // remembered as done.
  r.buildFaceMesh(&paint, open.face, kW, kH, 0, 1, nullptr);
  EXPECT_NE(r.eyePaintIndexBuffer.getId(), 0u);
}

// A renderer whose record is what the test says.
class ScriptedRecordRenderer : public FaceMorphRenderer {
 public:
  std::function<void(std::vector<float>&, std::vector<uint16_t>&, std::vector<uint16_t>&,
                     std::vector<float>&, std::vector<uint16_t>&, std::vector<float>&,
                     std::vector<uint16_t>&)>
      edit;
  bool ok = true;
  int reads = 0;

 protected:
  // Reads the real record first, then lets the test spoil it and choose the return value, so each
  // case differs from good data in one known respect. The count of reads shows whether the
  // renderer asked again.
  bool readStandardRecord(std::vector<float>& points, std::vector<uint16_t>& normal,
                          std::vector<uint16_t>& denseA, std::vector<float>& points2,
                          std::vector<uint16_t>& denseB, std::vector<float>& eyeball,
                          std::vector<uint16_t>& eyeballTriangles) override {
    ++reads;
    FaceMorphRenderer::readStandardRecord(points, normal, denseA, points2, denseB, eyeball, eyeballTriangles);
    if (edit) edit(points, normal, denseA, points2, denseB, eyeball, eyeballTriangles);
    return ok;
  }
};

TEST_F(FaceMeshTest, UnusableRecordsDrawNothingAndAreReadAgain) {
  using F = std::vector<float>;
  using I = std::vector<uint16_t>;
  // Several rows sit right on a limit: index 462 is the first past 462 points, index 40 the first
  // past 40 eyeball points, and 78 floats are 39 eyeball points, one too few. The two lip rows
  // show that dense triangles may not use the lip block, up to and including its last point. Apart
  // from the first, these rows still return true, so the renderer must check the contents itself.
  const struct {
    const char* name;
    bool ok;
    std::function<void(F&, I&, I&, F&, I&, F&, I&)> edit;
  } cases[] = {
      {"missing record", false, [](F& p, I& n, I& a, F& p2, I& b, F& e, I& t) {
         for (auto* v : {&p, &p2, &e}) v->clear();
         for (auto* v : {&n, &a, &b, &t}) v->clear();
       }},
      {"read stopped after two sections", false, [](F&, I&, I& a, F& p2, I& b, F& e, I& t) {
         a.clear(), p2.clear(), b.clear(), e.clear(), t.clear();
       }},
      {"short point list", true, [](F& p, I&, I&, F&, I&, F&, I&) { p.resize(400); }},
      {"dense index in the lip block", true, [](F&, I&, I& a, F&, I&, F&, I&) { a[0] = 250; }},
      {"dense index on the lip block's last point", true,
       [](F&, I&, I& a, F&, I&, F&, I&) { a[0] = dovoradad::kDenseFirstLipPoint + 39; }},
      {"open-mouth index past the list", true, [](F&, I&, I&, F&, I& b, F&, I&) { b[1] = 462; }},
      {"eyeball index past its points", true, [](F&, I&, I&, F&, I&, F&, I& t) { t[2] = 40; }},
      {"too few eyeball points", true, [](F&, I&, I&, F&, I&, F& e, I&) { e.resize(78); }},
  };
  TestFace f(true);
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    ScriptedRecordRenderer r;
    r.ok = t.ok;
    r.edit = t.edit;
    // The live points come from the face and not from the record, so the full list is returned
    // although nothing can be drawn.
    EXPECT_EQ(r.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, nullptr).size(), 2u * 462);
    EXPECT_FALSE(r.passReady());
    EXPECT_TRUE(r.passDenseIndicesA.empty());
    EXPECT_EQ(r.indexExtraBuffer.getId(), 0u);
    // Read again on the next pass; a good record then draws.
    r.edit = nullptr;
    r.ok = true;
    r.buildFaceMesh(nullptr, f.face, kW, kH, 0, 1, nullptr);
    // One read for the bad record and one for the good one: a refused record must not count as
    // loaded, or the renderer would stay without a mesh.
    EXPECT_EQ(r.reads, 2);
    EXPECT_TRUE(r.passReady());
  }
}

}  // namespace
