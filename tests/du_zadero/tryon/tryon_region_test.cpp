/*
 * Draws single kind renderers over a hand-made mesh and checks both the pixels and the values sent
 * to the shaders. The tests call draw directly instead of render, so mesh, frame size and rotation
 * are under their control. Uniforms keep their values in the program after a draw, which lets the
 * helpers read them back, but only once the draw has happened. Pixel checks compare with the same
 * blend worked out on the CPU.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gl_test_fixture.h"
#include "tryon/tryon_renderer.h"
#include "tryon_test_kit.h"

namespace {

using dovoradad::GXTryOnRenderInstance;
using dovoradad::TryOnRenderer;
using dovoradad::ar::effect::GXRenderFrameContext;
using namespace tryon_kit;

// The output starts as a copy of the input, because draw is called without the copying step of
// render; a pixel left alone therefore equals the source. The context points at the face member,
// so a Frame must stay where it was built for as long as its context is used.
struct Frame {
  std::vector<uint8_t> src = dz_test::Pattern(kSize, kSize, 3);
  GLuint input = dz_test::RawTexture(kSize, kSize, src.data());
  GLuint output = dz_test::RawTexture(kSize, kSize, src.data());
  Face face;
  GXRenderFrameContext context;
  explicit Frame(int rotate = 0, float lipW = 40, float lipH = 20) : face(lipW, lipH) {
    context.inputTexture = input;
    context.outputTexture = output;
    context.width = context.height = kSize;
    context.frameIndex = 1;
    context.rotate = rotate;
    context.detection = &face.result;
  }
  ~Frame() {
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
  }
  std::vector<uint8_t> result() const { return dz_test::ReadTexture(output, kSize, kSize); }
};

// GL writes as many floats as the uniform's type has, and nine are enough for a 3 x 3 matrix. The
// index picks one component, such as 1 for the y of a vector. The program need not be the current
// one.
float UniformF(GLuint program, const char* name, int index = 0) {
  float v[9] = {};
  glGetUniformfv(program, glGetUniformLocation(program, name), v);
  return v[index];
}
// Starts at -1 so that a name the program lacks cannot be mistaken for texture unit 0 or type 0.
int UniformI(GLuint program, const char* name) {
  GLint v = -1;
  glGetUniformiv(program, glGetUniformLocation(program, name), &v);
  return v;
}

// The kind's shader per pixel: source, colour and mask weight (x / 255 at
// column x) to the painted colour.
using Paint = std::function<double(double s, double c, double a)>;

class TryOnRegionTest : public dz_test::GLTest {};

// Each row names a kind, a description and the blend its shader should perform. The whole frame is
// then compared with that blend, so the mask weight, colour and strength are all tested together.
TEST_F(TryOnRegionTest, KindsMatchTheirCpuTranscription) {
  // Cover moves the source towards the colour, multiply towards source times colour. With source
  // 0.8, colour 0.5 and weight 0.5, cover gives 0.65 and multiply 0.6.
  const Paint cover = [](double s, double c, double a) { return s + (c - s) * a; };
  const Paint multiply = [](double s, double c, double a) { return s + (s * c - s) * a; };
  const struct {
    int kind;
    const char* json;
    Paint paint;
  } cases[] = {
      {4, R"({"tag": "blush", "name": "b", "imagePath": "lip", "color": [255, 128, 0], "strength": 0.8})", multiply},
      {10, R"({"tag": "foundation", "name": "f", "imagePath": "lip", "color": [200, 150, 100], "strength": 0.5})", cover},
      {11, R"({"tag": "stampliner", "name": "s", "imagePath": "lip", "color": [0, 0, 255]})", cover},
      {9, R"({"tag": "eyelash", "name": "e", "imagePath": "lip", "color": [10, 20, 30], "strength": 0.9})", cover},
      {2, R"({"tag": "lipstick", "name": "l", "imagePath": "lip", "color": [220, 30, 60], "strength": 0.7})", cover},
      {8, R"({"tag": "eyeliner", "name": "e", "strength": 0.6, "materials": [{"imagePath": "mat", "color": [40, 90, 250]}]})", cover},
      {7, R"({"tag": "eyeshadow", "name": "e", "strength": 0.6, "materials": [{"imagePath": "mat", "color": [40, 90, 250]}]})", multiply},
  };
  TryOnRenderer renderer;
  QuadMesh mesh;
  // The eyelash pass reads the eyelash lists (4 and 5) only: for it the
  // plain lists hold a collapsed quad.
  QuadMesh lashMesh;
  // All four corners lie on one point, so the quad has no area and draws nothing. If the eyelash
  // pass read one of these lists, its paint would be missing and the comparison would fail.
  const float collapsed[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int b : {0, 3}) lashMesh.buffers[b]->update(sizeof(collapsed), collapsed);
  for (const auto& t : cases) {
    SCOPED_TRACE(t.json);
    auto module = Module(t.json);
    Frame frame;
    GXTryOnRenderInstance instance(module.get(), &renderer);
    instance.setTargetId(5);
    // Eye shadow and eyeliner take their colour from a material and are drawn by the multi-region
    // renderers; the other rows use the module's own colour.
    const bool layered = t.kind == 7 || t.kind == 8;
    const dovoradad::TryOnBuffers& buffers = t.kind == 9 ? lashMesh.buffers : mesh.buffers;
    if (layered)
      renderer.multiRegion(t.kind)->draw(*module, frame.context, instance, buffers);
    else
      renderer.singleRegion(t.kind)->draw(*module, frame.context, instance, buffers);
    // Checked for every kind, as a pass that left blending on would change how the next one draws.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    const std::vector<uint8_t> out = frame.result();
    const float* color = layered ? module->getMaterial(0).color : module->getColor();
    int worst = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        for (int k = 0; k < 3; ++k) {
          const size_t i = (static_cast<size_t>(y) * kSize + x) * 4 + k;
          // Weight is the mask value times the strength, held at 1. For the foundation row at
          // column 100 it is 100 / 255 * 0.5 = 0.196, so a red of 100 moves towards 200 and ends
          // near 120.
          const double a = std::min(1.0, x / 255.0 * module->getStrength());
          const double want = 255.0 * t.paint(frame.src[i] / 255.0, color[k], a);
          worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want - out[i]))));
        }
    // Two steps of 255 leave room for rounding in 8-bit textures and shader arithmetic. Only the
    // worst difference is tested, so a broken shader gives one failure and not one per channel.
    EXPECT_LE(worst, 2);
  }
}

// Follows the lipstick's uniforms: the mouth mask with its placement and turn, the finish, the
// noise texture and the lip box that sets the smoothing radius.
TEST_F(TryOnRegionTest, LipstickOcclusionFinishesAndRotation) {
  TryOnRenderer renderer;
  QuadMesh mesh;
  auto module = Module(R"({"tag": "lipstick", "name": "l", "imagePath": "lip", "lipstickType": "lustre"})");
  GXTryOnRenderInstance instance(module.get(), &renderer);
  instance.setTargetId(5);
  // A mouth mask that covers the whole frame: nothing is painted.
  const std::vector<uint8_t> full(16 * 16 * 4, 255);
  const GLuint occ = dz_test::RawTexture(16, 16, full.data());
  dovoradad::TryOnLipOcclusion table;
  // Keyed by face id, the entry holds the texture, its size, its offset and its scale. 16 texels
  // at a scale of 8 span 128 pixels in each direction, enough to cover the frame.
  table[5] = {occ, 16, 16, 0.0f, 0.0f, 8.0f, 8.0f, 0};
  renderer.setLipOcclusion(table);
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    Frame frame(rotation, 200, 160);  // lip box 32000 pixels
    renderer.singleRegion(2)->draw(*module, frame.context, instance, mesh.buffers);
    EXPECT_EQ(frame.result(), frame.src);
    const GLuint p = renderer.singleRegion(2)->program().id();
    // The lip box area of 32000 gives radius 13 for this finish, the same pair that the finish
    // table test holds.
    EXPECT_FLOAT_EQ(UniformF(p, "uSmoothRadius"), 13.0f);
    EXPECT_EQ(UniformI(p, "uLipType"), 3);
    EXPECT_FLOAT_EQ(UniformF(p, "uOccWidth"), 128.0f);
    EXPECT_FLOAT_EQ(UniformF(p, "uLipOccScale"), 8.0f);
    // The occlusion turn about the texture centre.
    float m[9];
    glGetUniformfv(p, glGetUniformLocation(p, "uLipOccRotate"), m);
    // The matrix is stored by columns, so m[0] and m[1] are the first column and m[6] and m[7] the
    // shift. For one quarter turn m[6] is 0.5 + 0.5 - 0 = 1, which turns -v into the wanted 1 - v.
    const double theta = rotation * 1.5707964;
    EXPECT_NEAR(m[0], std::cos(theta), 1e-6);
    EXPECT_NEAR(m[1], std::sin(theta), 1e-6);
    EXPECT_NEAR(m[6], 0.5 + 0.5 * std::sin(theta) - 0.5 * std::cos(theta), 1e-6);
    // Frame (u, v) reads the mouth mask at (u, v), (1 - v, u), (1 - u, 1 - v)
    // or (v, 1 - u), as the makeup lipstick reads its occlusion.
    for (const auto& p : {std::pair<float, float>{0.2f, 0.7f}, std::pair<float, float>{1.0f, 0.0f}}) {
      const float u = p.first, v = p.second;
      // One row per quarter turn. The point (0.2, 0.7) should read the mask at (0.2, 0.7), (0.3,
      // 0.2), (0.8, 0.3) and (0.7, 0.8) in turn.
      const float want[4][2] = {{u, v}, {1 - v, u}, {1 - u, 1 - v}, {v, 1 - u}};
      EXPECT_NEAR(m[0] * u + m[3] * v + m[6], want[rotation][0], 1e-6) << u << "," << v;
      EXPECT_NEAR(m[1] * u + m[4] * v + m[7], want[rotation][1], 1e-6) << u << "," << v;
    }
  }
  // Only the metal finish reads the noise texture, on unit 3.
  EXPECT_EQ(static_cast<dovoradad::GXTryOnLipstick*>(renderer.singleRegion(2))->noise().m_textureId, 0u);
  {
    // The noise texture is made by the first metal draw; the four lustre draws before it left the
    // id at 0.
    auto metal = Module(R"({"tag": "lipstick", "name": "m", "imagePath": "lip", "lipstickType": "metal"})");
    GXTryOnRenderInstance metalInstance(metal.get(), &renderer);
    metalInstance.setTargetId(5);
    Frame frame;
    renderer.singleRegion(2)->draw(*metal, frame.context, metalInstance, mesh.buffers);
    EXPECT_NE(static_cast<dovoradad::GXTryOnLipstick*>(renderer.singleRegion(2))->noise().m_textureId, 0u);
    EXPECT_EQ(UniformI(renderer.singleRegion(2)->program().id(), "uNoiseTex"), 3);
    EXPECT_EQ(UniformI(renderer.singleRegion(2)->program().id(), "uLipType"), 5);
  }
  {
    // The lip box spans the outer lip points 84 to 95: here the last one is
    // the lowest, the rest of the face's points sit at (64, 64).
    Frame frame;  // 84 at (10, 30), 90 at (50, 50)
    // Pulls the lower edge of the box down to 80, so the area is 54 * 50 = 2700. If point 95 were
    // left out of the box, the lower edge would stay at 64 and the area would be 54 * 34 = 1836.
    frame.face.face.face106.points_array[95] = {30.0f, 80.0f};
    renderer.singleRegion(2)->draw(*module, frame.context, instance, mesh.buffers);
    EXPECT_FLOAT_EQ(static_cast<dovoradad::GXTryOnLipstick*>(renderer.singleRegion(2))->lipArea(),
                    (64.0f - 10.0f) * (80.0f - 30.0f));
  }
  // The entry's placement reaches the shader axis by axis.
  table[5] = {occ, 16, 12, 3.0f, 5.0f, 8.0f, 6.0f, 0};
  renderer.setLipOcclusion(table);
  {
    Frame frame;
    renderer.singleRegion(2)->draw(*module, frame.context, instance, mesh.buffers);
    const GLuint p = renderer.singleRegion(2)->program().id();
    const struct {
      const char* name;
      float x, y;
    } placement[3] = {{"uLipOccOffset", 3, 5}, {"uLipOccSize", 16, 12}, {"uLipOccScale", 8, 6}};
    for (const auto& u : placement) {
      float v[2] = {-1, -1};
      glGetUniformfv(p, glGetUniformLocation(p, u.name), v);
      EXPECT_EQ(v[0], u.x) << u.name;
      EXPECT_EQ(v[1], u.y) << u.name;
    }
  }
  // The face without a table entry keeps the last placement, with the zero texture.
  renderer.setLipOcclusion({});
  Frame frame;
  // Paint appears again because the covering mask no longer applies, although the size uniform
  // still holds the last entry's value.
  renderer.singleRegion(2)->draw(*module, frame.context, instance, mesh.buffers);
  EXPECT_NE(frame.result(), frame.src);
  EXPECT_FLOAT_EQ(UniformF(renderer.singleRegion(2)->program().id(), "uLipOccSize"), 16.0f);
  glDeleteTextures(1, &occ);
}

// The occlusion size follows the frame as turned: at one or three quarter turns width and height
// change places.
TEST_F(TryOnRegionTest, OcclusionSizesSwapOnQuarterTurns) {
  TryOnRenderer renderer;
  QuadMesh mesh;
  auto module = Module(R"({"tag": "lipline", "name": "l", "liplineType": "line", "lipLineMask": "lip", "lipAllMask": "lip", "lineWidthRatio": 1})");
  GXTryOnRenderInstance instance(module.get(), &renderer);
  instance.setTargetId(5);
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    Frame frame(rotation);
    // Unequal sides are needed to see the swap. Only the context's numbers change; the textures
    // keep their size.
    frame.context.width = 128, frame.context.height = 96;
    renderer.singleRegion(3)->draw(*module, frame.context, instance, mesh.buffers);
    const GLuint p = renderer.singleRegion(3)->program().id();
    ASSERT_NE(p, 0u);
    EXPECT_FLOAT_EQ(UniformF(p, "uOccWidth"), rotation % 2 ? 96.0f : 128.0f);
    EXPECT_FLOAT_EQ(UniformF(p, "uOccHeight"), rotation % 2 ? 128.0f : 96.0f);
  }
  const GLuint p = renderer.singleRegion(3)->program().id();
  // The description's ratio of 1 reaches the shader as 0.
  EXPECT_FLOAT_EQ(UniformF(p, "uLineWidthRatio"), 0.0f);
  EXPECT_EQ(UniformI(p, "uMaskAllTex"), 2);
  EXPECT_EQ(UniformI(p, "uLipOccTex"), 3);
}

// The shader's type is the finish plus one for 1 to 4, while 0 and the unknown 7 both give type 1
// with no smoothing and no highlight strength. The radius depends on the lip area but is bounded:
// an area of 1e9 still gives only 10, and a negative one gives 0.
TEST_F(TryOnRegionTest, FinishTable) {
  const struct {
    int finish;
    float area;
    int type;
    float radius, spec;
  } cases[] = {{1, 1e9f, 2, 10.0f, 0.3f}, {2, 32000, 3, 13.0f, 0.3f}, {3, 32000, 4, 4.0f, 2.0f},
               {4, 8000, 5, 4.0f, 0.8f},  {0, 32000, 1, 0.0f, 0.0f},  {7, 32000, 1, 0.0f, 0.0f},
               {2, -5, 3, 0.0f, 0.3f}};
  for (const auto& t : cases) {
    const dovoradad::LipstickFinish f = dovoradad::LipstickFinishOf(t.finish, t.area);
    EXPECT_EQ(f.lipType, t.type) << t.finish;
    EXPECT_FLOAT_EQ(f.smoothRadius, t.radius) << t.finish;
    EXPECT_FLOAT_EQ(f.specStrength, t.spec) << t.finish;
  }
}

// Scales reach the shaders either as given or as their reciprocal, depending on the kind and on
// whether the layer is a mask or an effect. This test fixes which one applies where.
TEST_F(TryOnRegionTest, ScalesAndMultiRegionUniforms) {
  TryOnRenderer renderer;
  QuadMesh mesh;
  // A blush's image scale reaches the shader as its reciprocal.
  auto blush = Module(R"({"tag": "blush", "name": "b", "imagePath": "lip", "imageScale": 2, "position": [3, 4]})");
  GXTryOnRenderInstance instance(blush.get(), &renderer);
  instance.setTargetId(5);
  {
    Frame frame;
    renderer.singleRegion(4)->draw(*blush, frame.context, instance, mesh.buffers);
    const GLuint p = renderer.singleRegion(4)->program().id();
    EXPECT_FLOAT_EQ(UniformF(p, "uMaskScale"), 0.5f);
    EXPECT_FLOAT_EQ(UniformF(p, "uMaskOffset", 1), 4.0f);
    EXPECT_FLOAT_EQ(UniformF(p, "uMaskSize"), 128.0f);
    EXPECT_FLOAT_EQ(UniformF(p, "uStandardSize", 1), 1334.0f);
  }
  const std::string materials = R"("materials": [{"type": "contour_shadow", "imagePath": "mat", "imageScale": 2, "strength": 0.5},
      {"imagePath": "mat", "position": [7, 9]}], "effectMaterials": [{"imagePath": "fx", "imageScale": 4}], "strength": 0.5)";
  // Eye shadow passes a mask scale of 2 unchanged and inverts an effect scale of 4 to 0.25.
  // Eyeliner and contour do the opposite, inverting the mask scale to 0.5 and passing 4 through.
  const struct {
    int kind;
    const char* tag;
    float scale0, effectScale0;
  } kinds[] = {{7, "eyeshadow", 2.0f, 0.25f}, {8, "eyeliner", 0.5f, 4.0f}, {6, "contour", 0.5f, 4.0f}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.tag);
    auto module = Module(std::string(R"({"name": "m", "tag": ")") + k.tag + "\", " + materials + "}");
    GXTryOnRenderInstance multi(module.get(), &renderer);
    multi.setTargetId(5);
    Frame frame;
    renderer.multiRegion(k.kind)->draw(*module, frame.context, multi, mesh.buffers);
    const GLuint p = renderer.multiRegion(k.kind)->program().id();
    ASSERT_NE(p, 0u);
    EXPECT_EQ(UniformI(p, "uMaskCount"), 2);
    EXPECT_EQ(UniformI(p, "uEffectCount"), 1);
    EXPECT_EQ(UniformI(p, "uMaskTex0"), 1);
    EXPECT_EQ(UniformI(p, "uMaskTex1"), 2);
    // The effect texture takes the unit that follows the two mask textures.
    EXPECT_EQ(UniformI(p, "uEffectTex0"), 3);
    EXPECT_FLOAT_EQ(UniformF(p, "uScale[0]"), k.scale0);
    EXPECT_FLOAT_EQ(UniformF(p, "uEffectScale[0]"), k.effectScale0);
    EXPECT_FLOAT_EQ(UniformF(p, "uStrength[0]"), 0.25f);  // module strength x material strength
    EXPECT_FLOAT_EQ(UniformF(p, "uTexOffset[1]", 1), 9.0f);
    // The effect material gives no strength and so counts as 1, which leaves the module's 0.5.
    EXPECT_FLOAT_EQ(UniformF(p, "uEffectStrength[0]"), 0.5f);
    // Only the contour is checked for a type per mask: 0 for the shadow material and 1 for the one
    // without a type.
    if (k.kind == 6) {
      EXPECT_EQ(UniformI(p, "type0"), 0);
      EXPECT_EQ(UniformI(p, "type1"), 1);
    }
    EXPECT_NE(frame.result(), frame.src);  // the layers painted
  }
}

// The brow is drawn in two passes, a fade and then the colour, with an intermediate texture that
// has to match the frame's size.
TEST_F(TryOnRegionTest, BrowFadesThenColoursAndFollowsTheFrameSize) {
  TryOnRenderer renderer;
  QuadMesh mesh;
  auto brow = Module(R"({"tag": "brow", "name": "b", "maskPath": "lip", "effectPath": "fx",
                         "effectScale": 2, "color": [0, 255, 0]})");
  GXTryOnRenderInstance instance(brow.get(), &renderer);
  instance.setTargetId(5);
  auto* region = static_cast<dovoradad::GXTryOnBrow*>(renderer.singleRegion(5));
  {
    Frame frame;
    region->draw(*brow, frame.context, instance, mesh.buffers);
    EXPECT_EQ(region->intermediate().m_width, kSize);
    EXPECT_FLOAT_EQ(UniformF(region->program().id(), "uEffectScale"), 0.5f);
    EXPECT_FLOAT_EQ(UniformF(region->fadeProgram().id(), "uSkinTexCoord"), 64.0f / kSize);
    // The solid effect image (weight (128/255)^2) covers the whole frame: at
    // least that much green over every pixel, red and blue scaled down by it.
    const double w = (128.0 / 255) * (128.0 / 255);
    // The weight w is about 0.252. Green must therefore be at least 255 * 0.252 - 2, about 62, and
    // red and blue at most 255 * 0.748 + 2, about 193, whatever the source pixel was.
    const std::vector<uint8_t> out = frame.result();
    for (size_t i = 0; i < out.size(); i += 4) {
      ASSERT_GE(out[i + 1], 255 * w - 2) << i / 4;
      ASSERT_LE(out[i], 255 * (1 - w) + 2) << i / 4;
      ASSERT_LE(out[i + 2], 255 * (1 - w) + 2) << i / 4;
    }
  }
  // The intermediate texture is made again when either side changes.
  Frame small;
  // After the first size each step changes just one side, so a check that compared only the width
  // or only the height would keep a texture of the wrong size.
  const int sizes[][2] = {{64, 64}, {32, 64}, {32, 48}, {48, 48}, {48, 32}};
  for (const auto& size : sizes) {
    small.context.width = size[0];
    small.context.height = size[1];
    region->draw(*brow, small.context, instance, mesh.buffers);
    EXPECT_EQ(region->intermediate().m_width, size[0]);
    EXPECT_EQ(region->intermediate().m_height, size[1]);
  }
  // A frame without a detection draws nothing and leaves the output alone.
  Frame none;
  none.context.detection = nullptr;
  region->draw(*brow, none.context, instance, mesh.buffers);
  // The output began with the same pixels as the input, so equality here means that nothing was
  // drawn.
  EXPECT_EQ(none.result(), dz_test::ReadTexture(none.input, kSize, kSize));
}

}  // namespace
