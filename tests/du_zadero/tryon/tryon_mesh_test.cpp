#include "tryon/tryon_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gl_test_fixture.h"
#include "tryon_test_kit.h"

namespace {

using namespace mesh_kit;
using dovoradad::DensePointCount;
using dovoradad::TryOnMesh;

constexpr int kW = tryon_kit::kSize, kH = tryon_kit::kSize;
using tryon_kit::DenseFace;

std::vector<float> Floats(const dovoradad::GXGLBufferObj& buffer) {
  const std::vector<uint8_t> bytes = dz_test::ReadBuffer(GL_ARRAY_BUFFER, buffer.getId(), buffer.getSize());
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

class TryOnMeshTest : public dz_test::GLTest {};

TEST_F(TryOnMeshTest, DenseFaceFillsTheSixBuffers) {
  TryOnMesh mesh;
  DenseFace f;
  const DensePoints live = mesh.build(false, f.face, kW, kH, nullptr);
  ASSERT_TRUE(mesh.ready());
  ASSERT_EQ(DensePointCount(live), 462u);
  const auto& b = mesh.buffers();
  EXPECT_EQ(Floats(*b[0]), live);
  const std::vector<float> screen = Floats(*b[1]);
  ASSERT_EQ(screen.size(), live.size());
  for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(screen[i], live[i] * 0.5f + 0.5f);
  EXPECT_EQ(b[3]->getSize(), 462u * 8);
  EXPECT_EQ(b[5]->getSize(), 462u * 8);
  EXPECT_EQ(b[4]->getId(), 0u);  // eyelash parts only
  const std::vector<uint8_t> idx = dz_test::ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, b[2]->getId(), b[2]->getSize());
  ASSERT_GT(idx.size(), 0u);
  for (size_t i = 0; i + 1 < idx.size(); i += 2) {
    uint16_t v;
    std::memcpy(&v, &idx[i], 2);
    ASSERT_LT(v, 462);
  }
  // The standard lists differ only in the eyelash rows 13-21 of each eye.
  const std::vector<float> plain = Floats(*b[3]), lash = Floats(*b[5]);
  for (int i = 0; i < 462; ++i) {
    const bool row = (i >= 430 && i <= 438) || (i >= 452 && i <= 460);
    EXPECT_EQ(At(plain, i).x == At(lash, i).x && At(plain, i).y == At(lash, i).y, !row) << i;
  }
  // A later face rewrites the dynamic buffers in place.
  const GLuint name = b[0]->getId();
  f.face.face106.points_array[0].x += 3.0f;
  const DensePoints moved = mesh.build(false, f.face, kW, kH, nullptr);
  EXPECT_EQ(b[0]->getId(), name);
  EXPECT_EQ(Floats(*b[0]), moved);
}

// A reshaped record is taken only when the frame has just one: of several,
// none can be told to be this face's.
TEST_F(TryOnMeshTest, OnlyASingleReshapedRecordMovesTheForehead) {
  TryOnMesh mesh;
  DenseFace f;
  const DensePoints plain = mesh.build(false, f.face, kW, kH, nullptr);
  dovoradad::ExtraFacePoints entry;
  entry.forehead.assign(17, gx_pointf_t{5.0f, 5.0f});
  const std::vector<dovoradad::ExtraFacePoints> one = {entry}, two = {entry, entry};
  EXPECT_NE(mesh.build(false, f.face, kW, kH, &one), plain);
  EXPECT_EQ(mesh.build(false, f.face, kW, kH, &two), plain);
}

TEST_F(TryOnMeshTest, EyelashVariantAndCopy) {
  TryOnMesh mesh;
  DenseFace f;
  const DensePoints plain = mesh.build(false, f.face, kW, kH, nullptr);
  const DensePoints lash = mesh.build(true, f.face, kW, kH, nullptr);
  ASSERT_EQ(lash.size(), plain.size());
  int changed = 0;
  for (int i = 430; i <= 438; ++i) changed += At(lash, i).x != At(plain, i).x || At(lash, i).y != At(plain, i).y;
  EXPECT_GT(changed, 0);
  EXPECT_EQ(At(lash, 439).x, At(plain, 439).x);  // row 22 stays
  // An open eye: the copy equals the live list.
  EXPECT_EQ(Floats(*mesh.buffers()[4]), lash);

  // A closed first eye: rows 13-21 move 0.36 ... 0.48 eye widths along the nose.
  f.extra(122) = f.extra(110);
  const DensePoints closed = mesh.build(true, f.face, kW, kH, nullptr);
  const DensePoints copy = TryOnMesh::EyelashCopy(closed);
  EXPECT_EQ(Floats(*mesh.buffers()[4]), copy);
  const gx_pointf_t a = At(closed, 117), b = At(closed, 116);
  const float w = std::hypot(a.x - b.x, a.y - b.y);
  const gx_pointf_t n43 = At(closed, 43), n49 = At(closed, 49);
  const float nl = std::hypot(n49.x - n43.x, n49.y - n43.y);
  const gx_pointf_t V = {(n49.x - n43.x) / nl, (n49.y - n43.y) / nl};
  const float factors[9] = {0.9f, 1.0f, 1.1f, 1.2f, 1.2f, 1.2f, 1.1f, 1.0f, 1.0f};
  for (int k = 0; k < 9; ++k) {
    const gx_pointf_t p = At(closed, 430 + k), q = At(copy, 430 + k);
    EXPECT_NEAR(q.x - p.x, 0.4f * factors[k] * w * V.x, 1e-5) << k;
    EXPECT_NEAR(q.y - p.y, 0.4f * factors[k] * w * V.y, 1e-5) << k;
  }
  for (int i = 452; i <= 460; ++i) EXPECT_EQ(At(copy, i).y, At(closed, i).y);  // second eye open
  // Lids 0.155 eye widths apart, just under the 0.16 of an open eye: the rows
  // move by 2.5 times the shortfall, 0.0125 widths.
  DensePoints nearlyClosed = closed;
  nearlyClosed[2 * 122] = nearlyClosed[2 * 110] + 0.155f * w;
  nearlyClosed[2 * 122 + 1] = nearlyClosed[2 * 110 + 1];
  const DensePoints nearlyCopy = TryOnMesh::EyelashCopy(nearlyClosed);
  for (int k = 0; k < 9; ++k) {
    const gx_pointf_t p = At(nearlyClosed, 430 + k), q = At(nearlyCopy, 430 + k);
    EXPECT_NEAR(q.x - p.x, 0.0125f * factors[k] * w * V.x, 1e-4f * w) << k;
    EXPECT_NEAR(q.y - p.y, 0.0125f * factors[k] * w * V.y, 1e-4f * w) << k;
  }
  // Both eyes closed: the second eye's rows move by its own width (139-138).
  f.extra(144) = f.extra(132);
  const DensePoints both = mesh.build(true, f.face, kW, kH, nullptr);
  const DensePoints bothCopy = TryOnMesh::EyelashCopy(both);
  const gx_pointf_t c = At(both, 139), d = At(both, 138);
  const float w2 = std::hypot(c.x - d.x, c.y - d.y);
  ASSERT_GT(w2, 0.0f);
  for (int k = 0; k < 9; ++k) {
    const gx_pointf_t p = At(both, 452 + k), q = At(bothCopy, 452 + k);
    EXPECT_NEAR(q.x - p.x, 0.4f * factors[k] * w2 * V.x, 1e-5) << k;
    EXPECT_NEAR(q.y - p.y, 0.4f * factors[k] * w2 * V.y, 1e-5) << k;
  }
}

// A record that does not fit the layout builds no static buffers; the next
// build reads it again.
class ScriptedMesh : public TryOnMesh {
 public:
  int reads = 0;
  bool broken = true;

 protected:
  bool readStandardRecord(std::vector<float>& points, std::vector<uint16_t>& triangles) override {
    ++reads;
    TryOnMesh::readStandardRecord(points, triangles);
    // One whole triangle that names the first point past the layout.
    if (broken) triangles.insert(triangles.end(), {0, 1, 462});
    return true;
  }
};

TEST_F(TryOnMeshTest, RecordThatDoesNotFitIsRetried) {
  ScriptedMesh mesh;
  DenseFace f;
  mesh.build(false, f.face, kW, kH, nullptr);
  EXPECT_FALSE(mesh.ready());
  EXPECT_EQ(mesh.buffers()[2]->getId(), 0u);
  mesh.broken = false;
  mesh.build(false, f.face, kW, kH, nullptr);
  EXPECT_TRUE(mesh.ready());
  mesh.build(false, f.face, kW, kH, nullptr);
  EXPECT_EQ(mesh.reads, 2);
  // A face without extra points is meshed (another length, a new buffer) but
  // keeps the static buffers.
  du_zadero_face_t plain = f.face;
  plain.p_extra_face_points = nullptr;
  plain.extra_face_points_count = 0;
  const DensePoints live = mesh.build(false, plain, kW, kH, nullptr);
  EXPECT_EQ(mesh.buffers()[0]->getSize(), live.size() * 4);
  EXPECT_TRUE(mesh.ready());
}

}  // namespace
