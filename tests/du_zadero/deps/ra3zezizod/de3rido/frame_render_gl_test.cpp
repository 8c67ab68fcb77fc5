// Frames at 64x64 read back against CPU models: the background for every
// quarter turn with and without flip, the two-plane video frame against the
// NV21 formula, depth order, depth-only occluders, an object drawn with its
// own orthographic camera, draw callbacks, the multisampled target, and the
// render state's default particle program, and lit models with and without
// normals in their material's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "de3rido_test_kit.h"
#include "gl_test_fixture.h"
#include "gltf_test_writer.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/render_target.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"
#include "src/handle_internal.h"

namespace {

using de3rido_test::Handle;
using Image = std::vector<uint8_t>;
// Several numbers below rest on 64: the two NV21 planes are cut from RGBA patterns a quarter as
// high, which needs a multiple of 4, and the probed pixels such as (32, 32) and (4, 4) are written
// out as constants.
constexpr int kSize = 64;

// Position is the only attribute and no light enters, so a covered pixel gets exactly the diffuse
// colour. With components of 0 or 1 that becomes 0 or 255, and the tests can compare bytes.
const char kColourVertex[] =
    "attribute vec3 position; uniform mat4 matProjViewModel;"
    "void main() { gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kColourFragment[] =
    "precision mediump float; uniform vec4 matColorDiffuse; void main() { gl_FragColor = matColorDiffuse; }";

// A quad over [x0, x1] x [y0, y1] at depth z facing +z.
gxtest::GltfMesh Quad(float x0, float x1, float y0, float y1, float z) {
  // The corners run counter-clockwise seen from +z, starting at (x0, y0). The two triangles share
  // the diagonal from corner 0 to corner 2 and keep that winding.
  return gxtest::GltfMesh{"quad", {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z}, {0, 0, 1, 0, 1, 1, 0, 1},
                          {0, 1, 2, 0, 2, 3}, 0};
}

// Four bytes a pixel, rows of kSize pixels, no bounds check: (4, 4) starts at byte 4 * (4 * 64 +
// 4) = 1040. An image of another width would be indexed wrongly.
const uint8_t* At(const Image& image, int x, int y) { return &image[4 * (size_t(y) * kSize + x)]; }

class FrameGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    dir_ = gxtest::ScratchDir();
    source_pixels_ = dz_test::Pattern(kSize, kSize, 7);
    // Byte 3 of each pixel is alpha. Opaque texels let the tests compare all four bytes of a
    // background pixel.
    for (size_t i = 3; i < source_pixels_.size(); i += 4) source_pixels_[i] = 255;
    source_ = dz_test::RawTexture(kSize, kSize, source_pixels_.data());
    // Created without pixels, so whatever a test later finds in it was put there by a frame.
    destination_ = dz_test::RawTexture(kSize, kSize, nullptr);
    colour_.reset(new gxrender::CShader());
    // A fatal failure here makes gtest skip the test body but still run TearDown, which then meets
    // a handle that was never created.
    ASSERT_TRUE(colour_->CompileAndLink(kColourVertex, kColourFragment));
  }
  void TearDown() override {
    // The handle goes before the program because materials set up by AddQuad hold a plain pointer
    // to it. The GL objects go before the base fixture's own teardown.
    handle_.reset();
    colour_.reset();
    glDeleteTextures(1, &source_);
    glDeleteTextures(1, &destination_);
    dz_test::GLTest::TearDown();
  }
  // Each test calls this first, since the creation flags differ from test to test and everything
  // else needs the handle. A second call would replace the handle and drop the objects created on
  // it.
  void MakeHandle(uint32_t flags) { handle_.reset(gx_create_render_handle(flags)); }
  // A one-quad model in the given colour, drawn by the test's colour program.
  gx_render_object_t* AddQuad(const char* name, const gxtest::GltfMesh& quad, const float colour[4],
                              int projection = 1) {
    // The name serves as both file name and object name, so two quads in one test need different
    // names or the second overwrites the first one's file.
    const std::string path = dir_ + "/" + name + ".gltf";
    const std::string text = gxtest::WriteGltf({quad}, {"m"});
    gxtest::WriteFile(path, Image(text.begin(), text.end()));
    gx_render_object_t* o = nullptr;
    EXPECT_EQ(gx_create_render_object(handle_.get(), &o, path.c_str(), name, nullptr, projection, 0, 0), 0);
    // gtest's ASSERT macros need a function returning void, so a failed load is recorded by the
    // EXPECT above and leaves here with null.
    if (o == nullptr) return nullptr;
    // The loader's choice of program is replaced in every material of the model. The material gets
    // a plain pointer, and colour_ keeps the ownership.
    for (gxrender::LegacyMaterial* m : o->mesh_entity->mesh()->meshGroup->materials) {
      m->program = colour_.get();
      std::memcpy(m->diffuse, colour, 4 * sizeof(float));
      m->transparent = false;
    }
    return o;
  }
  // One frame gives two results: the returned bytes are the offscreen target, while destination_
  // holds the final copy and must be read separately. With flip 1 the two differ by a vertical
  // mirror.
  Image Frame(int rotation, int flip) {
    // Starts as zeros, so a call that reported success without filling the buffer would show up as
    // transparent black.
    Image read_back(kSize * kSize * 4, 0);
    EXPECT_EQ(gx_render_objects_to_texture(handle_.get(), source_, kSize, kSize, rotation, flip, 0, 1, 0,
                                           destination_, read_back.data(), nullptr),
              0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return read_back;
  }

  std::string dir_;
  Image source_pixels_;
  GLuint source_ = 0, destination_ = 0;
  std::unique_ptr<gxrender::CShader> colour_;
  Handle handle_;
  // Collects reports for the whole life of the fixture. Counts add up over frames until Clear is
  // called.
  gxtest::ReportCapture reports_;
};

// Where the background quad puts source texel (sx, sy) for a pixel at NDC q:
// the quad's model matrix maps texture space onto the target, so the pixel
// samples M^-1 q.
void SourceTexel(int rotation, int flip, double qx, double qy, int* sx, int* sy) {
  // rotation counts quarter turns. The cosine of 90 degrees comes out near 6e-17 rather than 0,
  // which does no harm because pixel centres map to texel centres, half a texel away from where
  // floor would change its answer.
  const double a = rotation * M_PI / 2.0, c = std::cos(a), s = std::sin(a);
  // Flip negates only the lower right entry. For rotation 0 this mirrors y, so pixel row y samples
  // source row 63 - y.
  const double m11 = flip ? -c : c;
  // M = [[c, -s], [s, m11]]
  const double det = c * m11 + s * s;
  // The 2x2 inverse written out. The determinant is 1 or -1 at quarter turns, never 0. Example:
  // rotation 1 without flip gives p = (qy, -qx), so pixel (0, 0) at NDC (-0.984, -0.984) samples
  // (-0.984, 0.984), which is texel (0, 63).
  const double px = (m11 * qx + s * qy) / det, py = (-s * qx + c * qy) / det;
  *sx = int(std::floor((px + 1.0) * 0.5 * kSize));
  *sy = int(std::floor((py + 1.0) * 0.5 * kSize));
}

// NDC of a pixel's centre, not its edge: pixel 0 gives -0.984375, pixel 32 gives 0.015625 and
// pixel 63 gives 0.984375.
double Ndc(int pixel) { return (pixel + 0.5) / (kSize / 2.0) - 1.0; }

TEST_F(FrameGL, BackgroundForEveryQuarterTurn) {
  MakeHandle(0);
  for (int flip : {0, 1}) {
    for (int rotation = 0; rotation < 4; ++rotation) {
      const Image offscreen = Frame(rotation, flip);
      // Must be read before the next Frame call, which draws into the same texture.
      const Image final_image = dz_test::ReadTexture(destination_, kSize, kSize);
      // Mismatches are counted, so a wrong matrix fails with two numbers per combination instead
      // of up to 4096 messages.
      int off_bad = 0, final_bad = 0;
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          int sx, sy;
          // The read-back holds the target bottom row first.
          SourceTexel(rotation, flip, Ndc(x), Ndc(y), &sx, &sy);
          off_bad += std::memcmp(At(offscreen, x, y), At(source_pixels_, sx, sy), 4) != 0;
          // The copy into the destination applies the flip once more.
          SourceTexel(rotation, flip, Ndc(x), flip ? -Ndc(y) : Ndc(y), &sx, &sy);
          // Negating the NDC y reads the offscreen image from the opposite row. With rotation 0
          // and flip 1, final row 0 matches offscreen row 63, which sampled source row 0, so the
          // two mirrors cancel.
          final_bad += std::memcmp(At(final_image, x, y), At(source_pixels_, sx, sy), 4) != 0;
        }
      }
      EXPECT_EQ(off_bad, 0) << "rotation " << rotation << " flip " << flip;
      EXPECT_EQ(final_bad, 0) << "rotation " << rotation << " flip " << flip;
    }
  }
  // Flip 1, rotation 0: the source comes out as it went in.
  Frame(0, 1);
  EXPECT_EQ(dz_test::ReadTexture(destination_, kSize, kSize), source_pixels_);
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Rounds towards minus infinity, where plain integer division rounds towards zero: -1 gives -(64 /
// 64) = -1, -64 gives -(127 / 64) = -1 and -65 gives -(128 / 64) = -2.
int FloorDiv64(int v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

TEST_F(FrameGL, TwoPlaneFrameFollowsTheNv21Formula) {
  MakeHandle(0);
  const Image y_plane = [] {
    // Pattern makes four bytes per pixel, so 64 x 16 of its pixels supply the 4096 bytes of a 64 x
    // 64 single-byte plane.
    Image p = dz_test::Pattern(kSize, kSize / 4, 3);  // 64 x 64 bytes
    return p;
  }();
  const Image vu_plane = dz_test::Pattern(kSize / 2, kSize / 4, 5);  // 32 x 32 pairs
  const GLuint luma = dz_test::RawTexture(kSize, kSize, y_plane.data(), GL_LUMINANCE);
  // GL_LUMINANCE_ALPHA hands a shader the first byte of each pair as colour and the second as
  // alpha, which is how V and U travel in one texture.
  const GLuint chroma = dz_test::RawTexture(kSize / 2, kSize / 2, vu_plane.data(), GL_LUMINANCE_ALPHA);
  Image read_back(kSize * kSize * 4);
  ASSERT_EQ(gx_render_objects_to_texture_nv21(handle_.get(), luma, chroma, kSize, kSize, 0, 0, destination_,
                                              read_back.data()),
            0);
  int worst = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int luminance = y_plane[size_t(y) * kSize + x];
      // Each 2x2 block of pixels shares one pair, with no blending between neighbours. Pixel (5,
      // 3) uses pair column 2 of row 1: 2 * (1 * 32 + 2) = byte 68.
      const size_t pair = 2 * (size_t(y / 2) * (kSize / 2) + x / 2);
      const int v = vu_plane[pair] - 128, u = vu_plane[pair + 1] - 128;
      // Fixed point in 64ths, with 32 added to round to nearest. For luminance 100 and v 10 the
      // red value is (6400 + 860 + 32) / 64 = 113 after the floor. Bright, strongly coloured
      // pixels exceed 255 and need the clamp.
      const int want[3] = {Clamp255(FloorDiv64(64 * luminance + 86 * v + 32)),
                           Clamp255(FloorDiv64(64 * luminance - 24 * u - 44 * v + 32)),
                           Clamp255(FloorDiv64(64 * luminance + 110 * u + 32))};
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(At(read_back, x, y)[c]) - want[c]));
    }
  }
  // The formula here works in integers and the frame comes from GL, so a difference of two steps
  // is allowed on each colour channel. Alpha is not compared.
  EXPECT_LE(worst, 2);

  // These messages go to standard output, not to the report capture. Both failing calls run under
  // one capture, so the expected text is their two lines in call order.
  testing::internal::CaptureStdout();
  EXPECT_EQ(gx_render_objects_to_texture_nv21(handle_.get(), 0, chroma, kSize, kSize, 0, 0, destination_, nullptr),
            -4);
  EXPECT_EQ(gx_render_objects_to_texture_nv21(handle_.get(), luma, chroma, kSize, kSize, 0, 0, 0, nullptr), -4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Fail] the source texture handle is not valid.\n[Fail] the destination texture handle is not valid.\n");
  // A missing handle has its own code, -2, distinct from the -4 for a texture name of 0.
  EXPECT_EQ(gx_render_objects_to_texture_nv21(nullptr, luma, chroma, kSize, kSize, 0, 0, destination_, nullptr), -2);
  glDeleteTextures(1, &luma);
  glDeleteTextures(1, &chroma);
}

TEST_F(FrameGL, NearerQuadHidesTheFarOneDrawnAfterIt) {
  MakeHandle(0);
  // Both quads are centred on (0, 1), so they overlap in the middle of the frame. Without a depth
  // test the blue one, added later, would cover the red one there.
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  // Near quad first, the wider far quad after it.
  AddQuad("near", Quad(-0.5f, 0.5f, 0.5f, 1.5f, 1.0f), red);
  AddQuad("far", Quad(-6, 6, -4, 6, -2.0f), blue);
  const Image image = Frame(0, 1);
  const uint8_t want_red[4] = {255, 0, 0, 255}, want_blue[4] = {0, 0, 255, 255};
  EXPECT_EQ(std::memcmp(At(image, 32, 32), want_red, 4), 0);
  // A pixel outside the near quad proves that the far quad was drawn at all; otherwise the red
  // centre would prove nothing.
  EXPECT_EQ(std::memcmp(At(image, 4, 4), want_blue, 4), 0);
}

TEST_F(FrameGL, DepthOnlyOccluderHidesWhatIsBehind) {
  MakeHandle(0);
  const float red[4] = {1, 0, 0, 1};
  AddQuad("wall", Quad(-6, 6, -4, 6, -2.0f), red);
  const std::string path = dir_ + "/occluder.gltf";
  const std::string text = gxtest::WriteGltf({Quad(-0.5f, 0.5f, 0.5f, 1.5f, 1.0f)}, {"m"});
  gxtest::WriteFile(path, Image(text.begin(), text.end()));
  gx_render_object_t* occluder = nullptr;
  ASSERT_EQ(gx_load_face_occluder(handle_.get(), &occluder, path.c_str(), 1), 0);
  Image image = Frame(0, 1);
  int sx, sy;
  // With flip 1 and rotation 0 the centre pixel samples texel (32, 31).
  SourceTexel(0, 1, Ndc(32), Ndc(32), &sx, &sy);
  // The occluder leaves its depth but no colour: the wall behind it is rejected, and the
  // background drawn earlier remains visible.
  EXPECT_EQ(std::memcmp(At(image, 32, 32), At(source_pixels_, sx, sy), 4), 0) << "background shows through";
  const uint8_t want_red[4] = {255, 0, 0, 255};
  EXPECT_EQ(std::memcmp(At(image, 4, 4), want_red, 4), 0);
  // Hidden occluders fill no depth.
  gx_hide_all_face_occluders(handle_.get());
  image = Frame(0, 1);
  // The same pixel turns red once the occluder is hidden, so the wall did reach that spot and only
  // the occluder's depth kept it out.
  EXPECT_EQ(std::memcmp(At(image, 32, 32), want_red, 4), 0);
}

TEST_F(FrameGL, ObjectWithItsOwnOrthographicCamera) {
  MakeHandle(0);
  const float red[4] = {1, 0, 0, 1};
  // x in [-1, 0]: orthographic (half width 4/3) it reaches NDC -0.75; in
  // perspective it would stay within NDC -0.26.
  AddQuad("flat", Quad(-1, 0, -1, 1, 0), red, 0);
  // The first number is the handle's projection, the last the object's. The line is reported only
  // while the two differ.
  const std::string info = "==== de3rido info ==== handle use 1 projection, while render object #flat is: 0";
  Image image = Frame(0, 1);
  image = Frame(0, 1);
  EXPECT_EQ(reports_.Count(info), 2) << "one line per frame";
  const uint8_t want_red[4] = {255, 0, 0, 255};
  // NDC -0.75 is pixel (1 - 0.75) * 32 = 8, so column 9 lies just inside the quad and column 3
  // outside. In perspective the quad would begin near column 23, and column 9 would show
  // background.
  EXPECT_EQ(std::memcmp(At(image, 9, 16), want_red, 4), 0);
  EXPECT_NE(std::memcmp(At(image, 3, 16), want_red, 4), 0);
  EXPECT_EQ(gx_set_projection_type(handle_.get(), 0), 0);
  // Without clearing, the two lines from the earlier frames would still be counted.
  reports_.Clear();
  Frame(0, 1);
  EXPECT_EQ(reports_.Count(info), 0);
}

// The callback is a plain function pointer with no user data, so its records have to go through a
// global. A test must empty it before the frame it measures.
std::vector<std::pair<int, float>> g_calls;
void RecordCall(gx_render_handle_t*, gx_render_object_t*, int stage, float time) { g_calls.emplace_back(stage, time); }

TEST_F(FrameGL, DrawCallbacksAroundEachPass) {
  MakeHandle(0);
  const float red[4] = {1, 0, 0, 1};
  gx_render_object_t* o = AddQuad("quad", Quad(-1, 0, -1, 1, 0), red);
  o->draw_callback = &RecordCall;
  const std::string path = dir_ + "/occluder.gltf";
  const std::string text = gxtest::WriteGltf({Quad(-0.5f, 0.5f, 0.5f, 1.5f, 1.0f)}, {"m"});
  gxtest::WriteFile(path, Image(text.begin(), text.end()));
  gx_render_object_t* occluder = nullptr;
  ASSERT_EQ(gx_load_face_occluder(handle_.get(), &occluder, path.c_str(), 1), 0);
  occluder->draw_callback = &RecordCall;
  // The unary plus turns the captureless lambda into a function pointer. A fixed time of 42 makes
  // the recorded times predictable.
  handle_->clock = +[]() { return 42.0f; };
  g_calls.clear();
  Frame(0, 1);
  // Three pairs for two objects: stage 2 opens a pass and stage 4 closes it. The first pass gets
  // the constant 0.1 and the other two the handle's clock. The recorder drops the object pointer,
  // so the list fixes order, stage and time, but not who was drawn.
  const std::vector<std::pair<int, float>> want = {{2, 0.1f}, {4, 0.1f}, {2, 42.0f}, {4, 42.0f}, {2, 42.0f}, {4, 42.0f}};
  EXPECT_EQ(g_calls, want);
}

TEST_F(FrameGL, MultisampledTargetReadsBackAfterTheResolve) {
  MakeHandle(545);
  const Image image = Frame(0, 0);
  // Guards the test itself: with an ordinary target the comparisons below would pass without any
  // resolve having taken place.
  EXPECT_TRUE(handle_->offscreen->multisampled());
  // The background covers every sample of a pixel with the same colour, so averaging the samples
  // returns the exact source byte.
  EXPECT_EQ(image, source_pixels_);
  EXPECT_EQ(dz_test::ReadTexture(destination_, kSize, kSize), source_pixels_);
}

TEST_F(FrameGL, RenderSizeAndBadDestinations) {
  MakeHandle(0);
  // 1 means the target's size changed, 0 that it already had this size. A refused size also
  // returns 0, so only the report and the unchanged width tell a failure apart.
  EXPECT_EQ(gx_set_render_size(handle_.get(), 32, 16), 1);
  EXPECT_EQ(gx_set_render_size(handle_.get(), 32, 16), 0);
  EXPECT_EQ(handle_->offscreen->width(), 32);
  EXPECT_EQ(gx_set_render_size(handle_.get(), 0, 16), 0);
  EXPECT_TRUE(reports_.Contains("==== de3rido error ==== offscreenRT error"));
  EXPECT_EQ(handle_->offscreen->width(), 32) << "a failed size keeps the old target";
  // This variant uses another convention: 0 is success and a bad size gives -4.
  EXPECT_EQ(gx_set_render_size_with_texture(handle_.get(), kSize, kSize, destination_), 0);
  EXPECT_EQ(handle_->flip_texture, destination_);
  EXPECT_EQ(gx_set_render_size_with_texture(handle_.get(), 0, 0, destination_), -4);
  Image read_back(kSize * kSize * 4);
  EXPECT_EQ(gx_render_objects_to_texture(handle_.get(), source_, kSize, kSize, 0, 1, 0, 1, 0, 0, read_back.data(),
                                         nullptr),
            -4);
  EXPECT_TRUE(reports_.Contains("the destination texture handle is not valid."));
  EXPECT_EQ(gx_render_objects_to_texture(nullptr, source_, kSize, kSize, 0, 1, 0, 1, 0, destination_, nullptr,
                                         nullptr),
            -2);
}

}  // namespace

namespace {

TEST_F(FrameGL, VisibleOccludersDrawTheirTint) {
  // In contrast to the depth-only test, where the flags are 0, this handle makes occluders write
  // colour as well.
  MakeHandle(16);
  const std::string path = dir_ + "/occluder.gltf";
  const std::string text = gxtest::WriteGltf({Quad(-0.5f, 0.5f, 0.5f, 1.5f, 1.0f)}, {"m"});
  gxtest::WriteFile(path, Image(text.begin(), text.end()));
  gx_render_object_t* occluder = nullptr;
  ASSERT_EQ(gx_load_face_occluder(handle_.get(), &occluder, path.c_str(), 1), 0);
  // The quad's file names a single material, so entry 0 is the whole list. Its program stays as
  // loaded; only the colour is replaced.
  gxrender::LegacyMaterial* m = occluder->mesh_entity->mesh()->meshGroup->materials[0];
  const float green[4] = {0, 1, 0, 1};
  std::memcpy(m->diffuse, green, sizeof green);
  const Image image = Frame(0, 1);
  const uint8_t want[4] = {0, 255, 0, 255};
  EXPECT_EQ(std::memcmp(At(image, 32, 32), want, 4), 0);
  // Drawing the occluder must not leave blending switched on for whoever uses the context next.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// A quad facing the camera in an orange material, lit by the handle's
// lights: a model whose file has no normals must light as one whose normals
// face the camera, not black.
TEST_F(FrameGL, LitModelShowsItsMaterialColourWithOrWithoutNormals) {
  MakeHandle(0);
  // Centred on (0, 1) like the other quads, so it covers the centre pixel that is read below.
  const std::vector<float> positions = {-3, -2, 0, 3, -2, 0, 3, 4, 0, -3, 4, 0};
  // Indexed by the loop value: 0 without normals, 1 with them, 2 for the binary file.
  std::vector<uint8_t> centre[3];
  // With normals, without them, and with them in a binary glTF file.
  for (int with_normals : {1, 0, 2}) {
    gxtest::GltfWriter w;
    nlohmann::json attributes = {{"POSITION", w.AddFloats(positions, "VEC3", true)}};
    if (with_normals) attributes["NORMAL"] = w.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    const int indices = w.AddIndices({0, 1, 2, 0, 2, 3});
    // A nlohmann brace list becomes an object when each element is a pair starting with a string,
    // and an array otherwise. The extra outer braces therefore make an array holding one object,
    // as glTF wants here.
    w.doc()["materials"] = {{{"name", "paint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.9, 0.3, 0.1, 1}}}}}};
    w.doc()["meshes"] = {{{"primitives", {{{"attributes", attributes}, {"indices", indices}, {"material", 0}}}}}};
    w.doc()["nodes"] = {{{"mesh", 0}}};
    w.doc()["scenes"] = {{{"nodes", {0}}}};
    w.doc()["scene"] = 0;
    const std::string name = with_normals == 2 ? "binary" : with_normals ? "with" : "without";
    const std::string text = with_normals == 2 ? gxtest::BinaryGltf(nlohmann::json::parse(w.Finish())) : w.Finish();
    const std::string path = dir_ + "/" + name + (with_normals == 2 ? ".glb" : ".gltf");
    gxtest::WriteFile(path, Image(text.begin(), text.end()));
    gx_render_object_t* o = nullptr;
    ASSERT_EQ(gx_create_render_object(handle_.get(), &o, path.c_str(), name.c_str(), nullptr, 1, 0, 1), 0);
    const Image image = Frame(0, 1);
    // All three models occupy the same place, so each must be gone before the next is drawn. The
    // image is already a copy in memory.
    gx_destroy_render_object(handle_.get(), o);
    const uint8_t* p = At(image, kSize / 2, kSize / 2);
    centre[with_normals].assign(p, p + 4);
    // The handle's main light (0.8 white) shines along the normal.
    EXPECT_NEAR(p[0], 0.8 * 0.9 * 255, 4) << name;
    // 0.8 * 0.3 * 255 is 61.2; the red and blue channels come to 183.6 and 20.4.
    EXPECT_NEAR(p[1], 0.8 * 0.3 * 255, 4) << name;
    EXPECT_NEAR(p[2], 0.8 * 0.1 * 255, 4) << name;
  }
  // Stricter than the tolerance above: all three variants must agree to the byte.
  EXPECT_EQ(centre[0], centre[1]);
  EXPECT_EQ(centre[2], centre[1]);
}

// A particle system without a material draws with the render state's
// fallback: the shader manager's default particle program (whose diffuse
// colour, never set, paints the particle transparent black).
TEST_F(FrameGL, ParticlesWithoutAMaterialDrawWithTheDefaultProgram) {
  MakeHandle(0);
  ASSERT_TRUE(handle_);
  gxrender::RenderContext context = de3rido::BuildRenderContext(handle_.get(), 1, true, nullptr);
  ASSERT_NE(context.legacy_shader, nullptr);
  EXPECT_EQ(context.legacy_shader, handle_->shader_manager->GetDefaultParticleShader());
  // All three matrices get the same default value, so the handle's camera has no say in where the
  // particle lands.
  context.view = context.camera_world = context.projection = gxrender::Mat4();
  // The owner and the system are declared before the renderer that receives their addresses, so
  // both outlive it.
  gxrender::GameObject owner(nullptr);
  gxrender::ParticleSystem system;
  gxrender::ParticleSystemRenderer particles(&owner);
  particles.SetParticleSystem(&system, true);
  particles.store.Resize(1);
  particles.store.size[0] = 1.0f;
  particles.store.color[0] = gxrender::Vec4(1, 1, 1, 1);
  // The same number is passed to Draw below.
  particles.store.owner[0] = 3;
  gxtest::RenderTarget target;
  // Clearing to opaque white lets a transparent black particle be told from a pixel that nothing
  // touched.
  target.Begin(1, 1, 1, 1);
  glDisable(GL_DEPTH_TEST);
  // With ordinary alpha blending a particle of alpha 0 would leave the white untouched. Blending
  // is off so that its raw output is written.
  glDisable(GL_BLEND);
  particles.Draw(&context, 3);
  EXPECT_EQ(target.Pixel(32, 32), (std::vector<uint8_t>{0, 0, 0, 0})) << "the particle";
  EXPECT_EQ(target.Pixel(3, 3), (std::vector<uint8_t>{255, 255, 255, 255})) << "outside it";
  // Unbinds the framebuffer before the local target goes out of scope.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
