// The 3D renderer's GL passes against CPU models: quarter-turn copies, a
// mask of part of the frame placed over it, the sky blend through a mask,
// the head mask and its line, the anti-aliasing pass on a flat picture, and
// a turned face's mesh record drawn as the engine draws the face-mesh effect.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdlib>

#include "effect3d/face3d_modules.h"
#include "effect3d/render3d_passes.h"
#include "gl_test_fixture.h"
#include "gxrender/shader.h"

namespace {

using dovoradad::ar::effect::HeadMaskLine;
using dovoradad::ar::effect::Render3DPasses;
using Image = std::vector<uint8_t>;

class Render3DPassesGL : public dz_test::GLTest {
 protected:
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    dz_test::GLTest::TearDown();
  }
  GLuint Texture(int w, int h, const void* pixels) {
    textures_.push_back(dz_test::RawTexture(w, h, pixels));
    return textures_.back();
  }
  std::vector<GLuint> textures_;
};

TEST_F(Render3DPassesGL, QuarterTurnCopiesFollowTheRotatedQuad) {
  const int w = 8, h = 4;
  const Image source = dz_test::Pattern(w, h, 3);
  const GLuint src = Texture(w, h, source.data());
  Render3DPasses passes;
  for (int k = 0; k < 4; ++k) {
    const int dw = (k & 1) ? h : w, dh = (k & 1) ? w : h;
    const GLuint dst = Texture(dw, dh, nullptr);
    ASSERT_TRUE(passes.rotateCopy(src, dw, dh, k, dst));
    const Image got = dz_test::ReadTexture(dst, dw, dh);
    // Quad corner p carries texture coordinate (p + 1) / 2 and is turned by
    // -k quarter turns: a pixel at q samples R(k * 90) q.
    const double a = k * M_PI / 2.0;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        const double qx = (x + 0.5) / dw * 2 - 1, qy = (y + 0.5) / dh * 2 - 1;
        const double px = qx * std::cos(a) - qy * std::sin(a), py = qx * std::sin(a) + qy * std::cos(a);
        const int sx = int(std::floor((px + 1) / 2 * w)), sy = int(std::floor((py + 1) / 2 * h));
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(got[4 * (y * dw + x) + c], source[4 * (sy * w + sx) + c]) << "k " << k << " at " << x << "," << y;
      }
  }
  // A turn and its inverse give the picture back.
  const GLuint turned = Texture(h, w, nullptr), back = Texture(w, h, nullptr);
  ASSERT_TRUE(passes.rotateCopy(src, h, w, 1, turned));
  ASSERT_TRUE(passes.rotateCopy(turned, w, h, -1, back));
  EXPECT_EQ(dz_test::ReadTexture(back, w, h), source);
  EXPECT_FALSE(passes.rotateCopy(src, 0, 4, 0, back));
}

TEST_F(Render3DPassesGL, MaskBlendMixesSourceAndBlend) {
  const int n = 16;
  const Image a = dz_test::Pattern(n, n, 1), b = dz_test::Pattern(n, n, 2), m = dz_test::Pattern(n, n, 5);
  const GLuint dst = Texture(n, n, nullptr);
  Render3DPasses passes;
  ASSERT_TRUE(passes.blendWithMask(dst, Texture(n, n, a.data()), Texture(n, n, b.data()),
                                   Texture(n, n, m.data()), n, n));
  const Image got = dz_test::ReadTexture(dst, n, n);
  for (int i = 0; i < n * n; ++i) {
    const double t = m[4 * i] / 255.0;
    for (int c = 0; c < 3; ++c) {
      const double want = a[4 * i + c] * (1 - t) + b[4 * i + c] * t;
      ASSERT_LE(std::abs(got[4 * i + c] - want), 1.0) << i;
    }
    ASSERT_EQ(got[4 * i + 3], 255);
  }
}

// A caller may come with a vertex buffer bound and goes on drawing to its own
// framebuffer: the passes read their quads from client memory, return to
// framebuffer 0 and leave no texture on the units they used. A picture one
// texel wide or high is still a picture.
TEST_F(Render3DPassesGL, PassesIgnoreABoundBufferAndLeaveTheDefaultState) {
  const std::vector<uint8_t> zeros(256, 0);
  const GLuint buffer = dz_test::RawBuffer(GL_ARRAY_BUFFER, GLsizeiptr(zeros.size()), zeros.data());
  Render3DPasses passes;
  for (const auto& size : {std::pair<int, int>{1, 4}, std::pair<int, int>{4, 1}}) {
    const int w = size.first, h = size.second;
    const Image source = dz_test::Pattern(w, h, 11);
    const GLuint src = Texture(w, h, source.data()), dst = Texture(w, h, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    ASSERT_TRUE(passes.rotateCopy(src, w, h, 0, dst)) << w << "x" << h;
    EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(dz_test::ReadTexture(dst, w, h), source) << w << "x" << h;
    // A white mask takes the blend picture whole.
    const Image white(4 * size_t(w * h), 255);
    const GLuint blended = Texture(w, h, nullptr);
    ASSERT_TRUE(passes.blendWithMask(blended, dst, src, Texture(w, h, white.data()), w, h)) << w << "x" << h;
    const Image got = dz_test::ReadTexture(blended, w, h);
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], i % 4 == 3 ? 255 : source[i]) << w << "x" << h << " byte " << i;
  }
  const int n = 4;
  const Image a = dz_test::Pattern(n, n, 1), b = dz_test::Pattern(n, n, 2);
  const GLuint dst = Texture(n, n, nullptr);
  ASSERT_TRUE(passes.blendWithMask(dst, Texture(n, n, a.data()), Texture(n, n, b.data()),
                                   Texture(n, n, b.data()), n, n));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(dz_test::GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    EXPECT_EQ(dz_test::GetInteger(GL_TEXTURE_BINDING_2D), 0) << "unit " << unit;
  }
  glActiveTexture(GL_TEXTURE0);
  glDeleteBuffers(1, &buffer);
}

// A mask of part of the frame is drawn into a frame-sized texture through
// its placement (mask uv = place * frame uv): a 4 x 8 mask over the frame's
// columns 2 to 5 of 8 (u' = 2u - 0.5) and its whole height. Frame pixels
// outside the box get no mask; inside, the mask texel under the pixel's
// centre (texel centres, so nearest and linear reads agree).
TEST_F(Render3DPassesGL, PlacedMaskReadsTheMaskThroughItsPlacement) {
  const int mw = 4, mh = 8, n = 8;
  const Image mask = dz_test::Pattern(mw, mh, 7);
  const GLuint dst = Texture(n, n, nullptr);
  const float place[9] = {2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -0.5f, 0.0f, 1.0f};
  Render3DPasses passes;
  ASSERT_TRUE(passes.placeMask(Texture(mw, mh, mask.data()), place, n, n, dst));
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(dz_test::GetInteger(GL_TEXTURE_BINDING_2D), 0);
  const Image got = dz_test::ReadTexture(dst, n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int mx = x - 2;  // u' * mw = (2x - 3) / 2: texel x - 2, at its centre
      const int want = mx >= 0 && mx < mw ? mask[4 * (y * mw + mx)] : 0;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got[4 * (y * n + x) + c], want) << x << "," << y;
      ASSERT_EQ(got[4 * (y * n + x) + 3], 255) << x << "," << y;
    }
  EXPECT_FALSE(passes.placeMask(Texture(mw, mh, mask.data()), place, 0, n, dst));
}

TEST_F(Render3DPassesGL, HeadMaskIsWhiteAboveTheLine) {
  const int n = 16;
  const Image figure = dz_test::Pattern(n, n, 9);
  Render3DPasses passes;
  const GLuint mask = passes.renderHeadMask(Texture(n, n, figure.data()), 0.5f);
  ASSERT_NE(mask, 0u);
  const Image got = dz_test::ReadTexture(mask, 512, 512);
  for (int y : {0, 100, 255, 256, 400, 511})
    for (int x : {0, 200, 511}) {
      const uint8_t* p = &got[4 * (y * 512 + x)];
      const uint8_t* f = &figure[4 * ((y * n / 512) * n + x * n / 512)];
      for (int c = 0; c < 4; ++c) {
        const int want = y < 256 ? 255 : f[c];
        ASSERT_LE(std::abs(p[c] - want), 1) << x << "," << y;
      }
    }
  // A name that is no texture gives no mask.
  EXPECT_EQ(passes.renderHeadMask(987654u, 0.5f), 0u);
}

TEST(Render3DPasses, HeadMaskLineByRotationAndKey) {
  std::vector<du_zadero_face_t> faces(2);
  faces[0].face106.ID = 4;
  faces[1].face106.ID = 7;
  for (int f = 0; f < 2; ++f) {
    faces[f].face106.points_array[84] = {100.0f + f * 200, 600.0f + f * 10};
    faces[f].face106.points_array[90] = {140.0f + f * 200, 680.0f + f * 10};
  }
  du_zadero_human_action_t result{};
  result.p_face = faces.data();
  result.face_count = 2;
  struct Case {
    int rotation, key;
    float line;
  };
  for (const Case& c : {Case{0, 4, 640.0f / 1280}, Case{2, 4, 1 - 640.0f / 1280}, Case{1, 4, 120.0f / 1280},
                        Case{3, 4, 1 - 120.0f / 1280}, Case{0, 7, 650.0f / 1280}, Case{0, 99, 640.0f / 1280}}) {
    float line = -1;
    ASSERT_TRUE(HeadMaskLine(&result, c.rotation, 1280, c.key, line));
    EXPECT_FLOAT_EQ(line, c.line) << c.rotation << " " << c.key;
  }
  float line = 0;
  // A mask of no size has no line.
  EXPECT_FALSE(HeadMaskLine(&result, 0, 0, 4, line));
  result.face_count = 0;
  EXPECT_FALSE(HeadMaskLine(&result, 0, 1280, 4, line));
  EXPECT_FALSE(HeadMaskLine(nullptr, 0, 1280, 4, line));
}

TEST_F(Render3DPassesGL, AntiAliasingKeepsAFlatPicture) {
  const int n = 16;
  Image flat(4 * n * n);
  for (int i = 0; i < n * n; ++i) {
    flat[4 * i] = 40, flat[4 * i + 1] = 120, flat[4 * i + 2] = 200, flat[4 * i + 3] = 255;
  }
  const GLuint dst = Texture(n, n, nullptr);
  Render3DPasses passes;
  ASSERT_TRUE(passes.applyFxaa(dst, Texture(n, n, flat.data()), n, n));
  const Image got = dz_test::ReadTexture(dst, n, n);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(got[i] - flat[i]), 1) << i;
}

// The face-mesh record holds the image-to-model similarity (s R | t) of the
// face fit row by row, and its inverse. A face turned 30 degrees in the
// picture plane and 20 about the vertical: its mesh points go to the model's
// reference head, and points of that head drawn with the effect's matrix
// (uploaded as the engine uploads it) land on the face's points in the
// picture, at x = W/2 (1 - X) and y = H/2 (1 - Y) of the drawn X and Y. A
// record read in the other order turns the face the other way.
TEST_F(Render3DPassesGL, TurnedFaceRecordDrawsOnItsPicturePoints) {
  using dovoradad::ar::effect::FaceMeshProjection;
  using dovoradad::ar::effect::FaceMeshVertices;
  constexpr int kSide = 64;
  const Eigen::Vector3d head[] = {{0, 0.2853, 1.087},        {0, 0.04, 1.2416},
                                  {-0.4172, 0.3342, 0.9148}, {0.4196, 0.3303, 0.9118},
                                  {-0.1863, -0.315, 1.0108}, {0.1863, -0.315, 1.0108}};
  const int count = int(sizeof head / sizeof head[0]);
  const double s = 1.0 / 40.0;  // model units per pixel
  const Eigen::Matrix3d turn = (Eigen::AngleAxisd(30 * M_PI / 180, Eigen::Vector3d::UnitZ()) *
                                Eigen::AngleAxisd(20 * M_PI / 180, Eigen::Vector3d::UnitY()))
                                   .toRotationMatrix();
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();
  for (const Eigen::Vector3d& p : head) centre += p / count;
  Eigen::Matrix4d a = Eigen::Matrix4d::Identity();  // picture -> model
  a.topLeftCorner<3, 3>() = s * turn;
  a.topRightCorner<3, 1>() = centre - s * turn * Eigen::Vector3d(kSide / 2.0, kSide / 2.0, 0.0);
  const Eigen::Matrix4d b = a.inverse();
  du_zadero_face_mesh_t record{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      record.reference_matrix[4 * r + c] = float(a(r, c));
      record.inverse_reference_matrix[4 * r + c] = float(b(r, c));
    }
  record.inverse_scale = float(1.0 / s);
  std::vector<gx_point3f_t> points;
  for (const Eigen::Vector3d& p : head) {
    const Eigen::Vector4d q = b * Eigen::Vector4d(p.x(), p.y(), p.z(), 1.0);
    points.push_back({float(q.x()), float(q.y()), float(q.z())});
  }
  record.p_vertices = points.data();
  record.vertex_count = count;

  std::vector<float> model, uvs;
  ASSERT_TRUE(FaceMeshVertices(record,
                               dovoradad::ar::effect::Mat4::FromRowMajor(record.reference_matrix),
                               kSide, kSide, model, uvs));
  for (int k = 0; k < count; ++k)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(model[size_t(3 * k + c)], head[k](c), 1e-4) << "point " << k;
  dovoradad::ar::effect::Mat4 projection;
  ASSERT_TRUE(FaceMeshProjection(record, kSide, kSide, projection));

  gxrender::CShader program;
  ASSERT_TRUE(program.CompileAndLink(
      "attribute vec3 position; uniform mat4 matProjViewModel;"
      "void main() { gl_PointSize = 1.0; gl_Position = matProjViewModel * vec4(position, 1.0); }",
      "precision mediump float; void main() { gl_FragColor = vec4(1.0); }"));
  const GLuint target = Texture(kSide, kSide, nullptr);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, kSide, kSide);
  glDisable(GL_DEPTH_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.Use();
  glUniformMatrix4fv(glGetUniformLocation(program.program(), "matProjViewModel"), 1, GL_FALSE,
                     projection.m.data());
  for (int k = 0; k < count; ++k) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const float at[3] = {float(head[k].x()), float(head[k].y()), float(head[k].z())};
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, at);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_POINTS, 0, 1);
    glDisableVertexAttribArray(0);
    Image pixels(size_t(4 * kSide * kSide));
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0, column = -1, row = -1;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (pixels[size_t(4 * (y * kSide + x))] != 0) ++lit, column = x, row = y;
    ASSERT_EQ(lit, 1) << "point " << k;
    // Drawn X = 1 - 2x/W puts picture column x at window column W - x.
    EXPECT_LE(std::abs(column - int(std::floor(kSide - points[size_t(k)].x))), 1) << "point " << k;
    EXPECT_LE(std::abs(row - int(std::floor(kSide - points[size_t(k)].y))), 1) << "point " << k;
  }
  program.Unuse();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

}  // namespace
