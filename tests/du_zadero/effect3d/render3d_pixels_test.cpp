// Pixels of the 3D renderer over the real engine on the GL fixture: a cube
// at a known pose covers the point the camera projects its centre to and the
// rest of the frame is the input, in every rotation; a hand's model is drawn
// over the hand; a device-oriented model is seen through the device camera
// and the renderer's camera comes back after it; feet are placed by their
// side (the right one mirrored) and records of no side are not; a model whose
// load is pending leaves output = input; the sky box replaces the frame where
// the upright sky mask says so, and a sky or background mask of part of the
// frame acts inside its box only; and the anti-aliasing and head-mask passes
// against CPU models.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect3d/gx3d_package.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/render3d_passes.h"
#include "effect3d/scene3d_modules.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d_test_kit.h"
#include "foot_points_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/shader.h"
#include "gxrender_test_kit.h"
#include "head_pose/foot_pose_solver.h"
#include "scene_gl_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using Image = std::vector<uint8_t>;

const char kPixelsFlatVertex[] =
    "attribute vec3 position; uniform mat4 matProjViewModel;"
    "void main() { gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kPixelsFlatFragment[] =
    "precision mediump float; uniform vec4 matColorDiffuse; void main() { gl_FragColor = matColorDiffuse; }";

// The eight corners of a cube of half side 1 and its twelve triangles.
const float kCubeCorners[24] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
const uint32_t kCubeTriangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                     3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

// The frame point that upright (render) pixel (ux, uy) shows in a w x h
// frame turned by `rotation` quarter turns; the inverse of the hand anchor's
// frame-to-upright mapping.
Eigen::Vector2f FramePointOf(float ux, float uy, int rotation, int w, int h) {
  switch (rotation) {
    case 1: return {uy, h - ux};
    case 2: return {w - ux, h - uy};
    case 3: return {w - uy, ux};
    default: return {ux, uy};
  }
}

// Hands 30 and 31 of a detection, one key point each: the first at
// (50, 10), the second at (14, 92).
const gx_pointf_t kHandPoints[2] = {{50.0f, 10.0f}, {14.0f, 92.0f}};
void AddPointedHands(e3d_test::Detection& detection) {
  detection.addHand(30, 0);
  detection.addHand(31, 0);
  for (int i = 0; i < 2; ++i) {
    detection.hands[size_t(i)].p_key_points = const_cast<gx_pointf_t*>(&kHandPoints[i]);
    detection.hands[size_t(i)].key_points_count = 1;
  }
}

class Render3DPixelsGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    // Made once the context is current: the engine reads its version.
    renderer_.reset(new Sticker3DRenderer(true, true));
    dir_ = gxtest::ScratchDir();
    flat_.reset(new gxrender::CShader());
    ASSERT_TRUE(flat_->CompileAndLink(kPixelsFlatVertex, kPixelsFlatFragment));
  }
  void TearDown() override {
    renderer_.reset();
    flat_.reset();
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    dz_test::GLTest::TearDown();
  }
  GLuint Texture(int w, int h, const void* pixels) {
    textures_.push_back(dz_test::RawTexture(w, h, pixels));
    return textures_.back();
  }
  // A green cube of half side `half` about the origin, drawn flat.
  gx_render_object_t* Cube(const char* name, float half) {
    gxtest::GltfMesh cube{"cube", {}, {}, {kCubeTriangles, kCubeTriangles + 36}, 0};
    for (float c : kCubeCorners) cube.positions.push_back(c * half);
    for (int i = 0; i < 8; ++i) cube.uvs.insert(cube.uvs.end(), {0.0f, 0.0f});
    const std::string text = gxtest::WriteGltf({cube}, {"m"});
    const std::string path = dir_ + "/" + name + ".gltf";
    gxtest::WriteFile(path, Image(text.begin(), text.end()));
    gx_render_object_t* o = nullptr;
    EXPECT_EQ(gx_create_render_object(renderer_->handle(), &o, path.c_str(), name, nullptr, 1, 0, 0), 0);
    if (!o) return nullptr;
    const float green[4] = {0, 1, 0, 1};
    for (gxrender::LegacyMaterial* m : o->mesh_entity->mesh()->meshGroup->materials) {
      m->program = flat_.get();
      std::memcpy(m->diffuse, green, sizeof(green));
      m->transparent = false;
    }
    return o;
  }
  // An opaque input whose rows and columns all differ.
  static Image Input(int w, int h) {
    Image input(4 * size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &input[4 * (size_t(y) * w + x)];
        p[0] = uint8_t(3 * x), p[1] = uint8_t(2 * y), p[2] = uint8_t(200 - x), p[3] = 255;
      }
    return input;
  }
  // A module of package 5 whose model `object` is already in the scene, so
  // that the set-up finds it ready and placement runs.
  std::unique_ptr<GXInside3DStickerModule> Module(const std::string& json, gx_render_object_t* object) {
    auto module = env_.Make<GXInside3DStickerModule>(json, "2.0");
    module->setPackageId(5);
    module->set3DPackage(&package_);
    renderer_->sceneOf(5).objects[module->getName()] = object;
    return module;
  }
  GXRenderFrameContext Frame(int w, int h, int rotation, GLuint in, GLuint out) {
    GXRenderFrameContext c;
    c.width = w, c.height = h, c.rotate = rotation, c.inputTexture = in, c.outputTexture = out;
    c.frameIndex = frame_++;
    return c;
  }

  e3d_test::Env env_{true};
  GX3DPackage package_{env_.zip.get(), "bear", true};
  std::unique_ptr<Sticker3DRenderer> renderer_;
  std::unique_ptr<gxrender::CShader> flat_;
  std::vector<GLuint> textures_;
  std::string dir_;
  int frame_ = 0;
};

using e3d_test::PixelAt;

bool WithinOne(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(a[c] - b[c]) > 1) return false;
  return true;
}

const uint8_t kGreen[4] = {0, 255, 0, 255};

TEST_F(Render3DPixelsGL, CubeAtAKnownPoseCoversItsProjectionAndLeavesTheRestInEveryRotation) {
  const int w = 64, h = 128;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data());
  const float half = 0.04f;
  gx_render_object_t* cube = Cube("cube", half);
  ASSERT_NE(cube, nullptr);
  auto module = Module(R"({"name": "cube", "positionType": "front", "positionOcclusion": false})", cube);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));

  // Turned about an oblique axis, off the view axis and in front of the eye.
  const Eigen::Affine3f pose = Eigen::Translation3f(0.06f, -0.1f, 0.2f) *
                               Eigen::AngleAxisf(0.6f, Eigen::Vector3f(1, 2, 0.5f).normalized());
  Mat4f matrix;
  Eigen::Map<Eigen::Matrix4f>(matrix.data()) = pose.matrix();
  gx_set_render_object_transform(renderer_->handle(), cube, matrix.data(), 0);

  // The default calculator's camera: fovy 40, aspect 1, near 0.01, far 20,
  // looking from (0, 0, 1) at the origin.
  const float f = 1.0f / std::tan(20.0f * float(M_PI) / 180.0f);
  Eigen::Matrix4f projection = Eigen::Matrix4f::Zero();
  projection(0, 0) = f, projection(1, 1) = f, projection(3, 2) = -1;
  projection(2, 2) = -20.01f / 19.99f, projection(2, 3) = -2 * 20 * 0.01f / 19.99f;
  const Eigen::Matrix4f camera = projection * Eigen::Affine3f(Eigen::Translation3f(0, 0, -1)).matrix();

  for (int rotation = 0; rotation < 4; ++rotation) {
    const GLuint out = Texture(w, h, nullptr);
    GXRenderFrameContext frame = Frame(w, h, rotation, in, out);
    ASSERT_EQ(instance->render(frame), 0);
    const Image got = dz_test::ReadTexture(out, w, h);
    const int rw = (rotation & 1) ? h : w, rh = (rotation & 1) ? w : h;
    // Upright pixel of a model point: y grows downwards in the frame.
    auto frameOf = [&](const Eigen::Vector3f& p) {
      const Eigen::Vector4f clip = camera * pose * p.homogeneous();
      const float ux = (clip.x() / clip.w() + 1) * 0.5f * rw, uy = (1 - clip.y() / clip.w()) * 0.5f * rh;
      return FramePointOf(ux, uy, rotation, w, h);
    };
    const Eigen::Vector2f centre = frameOf(Eigen::Vector3f::Zero());
    EXPECT_TRUE(WithinOne(PixelAt(got, w, int(centre.x()), int(centre.y())), kGreen))
        << "rotation " << rotation << " at " << centre.transpose();
    // Outside the box of the projected corners (and a pixel of margin) the
    // frame is the input.
    Eigen::Vector2f low(1e9f, 1e9f), high(-1e9f, -1e9f);
    for (int c = 0; c < 8; ++c) {
      const Eigen::Vector2f p = frameOf(Eigen::Vector3f(kCubeCorners[3 * c], kCubeCorners[3 * c + 1],
                                                        kCubeCorners[3 * c + 2]) * half);
      low = low.cwiseMin(p), high = high.cwiseMax(p);
    }
    ASSERT_GT(high.x() - low.x(), 4.0f);
    ASSERT_LT(high.y() - low.y(), h / 2.0f);
    int covered = 0, changed = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= low.x() - 2 && x <= high.x() + 1 && y >= low.y() - 2 && y <= high.y() + 1;
        const bool same = WithinOne(PixelAt(got, w, x, y), PixelAt(input, w, x, y));
        if (inside) covered += WithinOne(PixelAt(got, w, x, y), kGreen);
        else changed += !same;
      }
    EXPECT_EQ(changed, 0) << "rotation " << rotation;
    EXPECT_GT(covered, 8) << "rotation " << rotation;
  }
}

TEST_F(Render3DPixelsGL, HandModelIsDrawnOverTheHandInEveryRotation) {
  const int w = 64, h = 128;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data());
  gx_render_object_t* cube = Cube("glove", 0.004f);
  ASSERT_NE(cube, nullptr);
  auto module = Module(R"({"name": "glove", "positionType": "hand", "positionOcclusion": false})", cube);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 31));
  instance->setTargetId(31);
  e3d_test::Detection detection;
  AddPointedHands(detection);
  for (int rotation = 0; rotation < 4; ++rotation) {
    const GLuint out = Texture(w, h, nullptr);
    GXRenderFrameContext frame = Frame(w, h, rotation, in, out);
    frame.detection = detection.get();
    ASSERT_EQ(instance->render(frame), 0);
    const Image got = dz_test::ReadTexture(out, w, h);
    EXPECT_EQ(cube->visible[1], 0) << "rotation " << rotation;  // hidden again after the draw
    EXPECT_TRUE(WithinOne(PixelAt(got, w, 14, 92), kGreen)) << "rotation " << rotation;
    // The other hand has no model; a point well away from the glove is the input.
    EXPECT_TRUE(WithinOne(PixelAt(got, w, 50, 10), PixelAt(input, w, 50, 10))) << "rotation " << rotation;
  }
}

// The first hand of the result is placed as the others are; a hand record
// without its key points gives no anchor (and is not read).
TEST_F(Render3DPixelsGL, FirstHandIsPlacedAndHandsWithoutPointsAreSkipped) {
  const int w = 64, h = 128;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data()), out = Texture(w, h, nullptr);
  gx_render_object_t* cube = Cube("mitten", 0.004f);
  ASSERT_NE(cube, nullptr);
  auto module = Module(R"({"name": "mitten", "positionType": "hand", "positionOcclusion": false})", cube);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 30));
  instance->setTargetId(30);
  e3d_test::Detection detection;
  AddPointedHands(detection);
  detection.addHand(32, 0);
  detection.hands[2].p_key_points = nullptr;
  detection.hands[2].key_points_count = 1;
  GXRenderFrameContext frame = Frame(w, h, 0, in, out);
  frame.detection = detection.get();
  ASSERT_EQ(instance->render(frame), 0);
  const Image got = dz_test::ReadTexture(out, w, h);
  EXPECT_TRUE(WithinOne(PixelAt(got, w, 50, 10), kGreen));
  EXPECT_TRUE(WithinOne(PixelAt(got, w, 14, 92), PixelAt(input, w, 14, 92)));
}

TEST_F(Render3DPixelsGL, PendingModelLeavesTheFrameUnchangedUntilItIsReady) {
  const int w = 32, h = 32;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data()), out = Texture(w, h, nullptr);
  gx_render_object_t* cube = Cube("box", 0.2f);
  ASSERT_NE(cube, nullptr);
  auto module = Module(R"({"name": "box", "positionType": "front", "positionOcclusion": false})", cube);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
  gxrender::CAssimpMesh* mesh = cube->mesh_entity->mesh().get();
  mesh->ready = false;
  mesh->pending = 1;  // a load still running
  GXRenderFrameContext frame = Frame(w, h, 0, in, out);
  ASSERT_EQ(instance->render(frame), 0);
  EXPECT_EQ(dz_test::ReadTexture(out, w, h), input);
  mesh->pending = 0;
  frame = Frame(w, h, 0, in, out);
  ASSERT_EQ(instance->render(frame), 0);
  EXPECT_TRUE(WithinOne(PixelAt(dz_test::ReadTexture(out, w, h), w, w / 2, h / 2), kGreen));
}

// Whatever the caller had on, a drawn frame ends with depth testing,
// blending and culling off for the passes drawn after it.
TEST_F(Render3DPixelsGL, ADrawnFrameLeavesDepthBlendAndCullingOff) {
  const int w = 32, h = 32;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data()), out = Texture(w, h, nullptr);
  gx_render_object_t* cube = Cube("box", 0.2f);
  ASSERT_NE(cube, nullptr);
  auto module = Module(R"({"name": "box", "positionType": "front", "positionOcclusion": false})", cube);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
  const GLenum caps[3] = {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE};
  GXRenderFrameContext frame = Frame(w, h, 0, in, out);
  for (GLenum cap : caps) glEnable(cap);
  ASSERT_EQ(instance->render(frame), 0);
  for (GLenum cap : caps) EXPECT_FALSE(glIsEnabled(cap)) << cap;
  EXPECT_TRUE(WithinOne(PixelAt(dz_test::ReadTexture(out, w, h), w, w / 2, h / 2), kGreen));
}

TEST_F(Render3DPixelsGL, DeviceOrientedModelsSeeThroughTheDeviceCameraAndTheCameraComesBack) {
  const int w = 64, h = 128;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data());
  gx_render_object_t* cube = Cube("world", 0.02f);
  ASSERT_NE(cube, nullptr);
  auto module = Module(R"({"name": "world", "positionType": "front3d", "positionOcclusion": false})", cube);
  ASSERT_EQ(module->positionType(), FRONT3D);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
  Mat4f at = IdentityMat4();
  at[12] = 0.05f, at[13] = 0.02f, at[14] = -0.3f;
  gx_set_render_object_transform(renderer_->handle(), cube, at.data(), 0);
  // The back camera's orientation whose device camera is the identity: the
  // eye at the origin looking down -z.
  const Eigen::Quaternionf c1 = Eigen::AngleAxisf(-float(M_PI) / 2, Eigen::Vector3f::UnitX()) *
                                Eigen::AngleAxisf(float(M_PI) / 2, Eigen::Vector3f::UnitZ());
  const Eigen::Quaternionf q = c1.conjugate();
  const float f = 1.0f / std::tan(20.0f * float(M_PI) / 180.0f);
  // Frame pixel of the cube's centre seen from depth `depth` (aspect 1).
  auto pixelAt = [&](float depth) {
    return Eigen::Vector2f((1 + f * 0.05f / depth) * 0.5f * w, (1 - f * 0.02f / depth) * 0.5f * h);
  };
  const Eigen::Vector2f device = pixelAt(0.3f), own = pixelAt(1.3f);
  ASSERT_GT((device - own).norm(), 8.0f);
  struct Case {
    bool oriented;
  };
  for (const Case& c : {Case{false}, Case{true}, Case{false}}) {
    const GLuint out = Texture(w, h, nullptr);
    GXRenderFrameContext frame = Frame(w, h, 0, in, out);
    frame.cameraFlag = 0;
    if (c.oriented) {
      const float quaternion[4] = {q.x(), q.y(), q.z(), q.w()};
      std::memcpy(frame.cameraQuaternion, quaternion, sizeof(quaternion));
    }
    ASSERT_EQ(instance->render(frame), 0);
    const Image got = dz_test::ReadTexture(out, w, h);
    const Eigen::Vector2f seen = c.oriented ? device : own, unseen = c.oriented ? own : device;
    EXPECT_TRUE(WithinOne(PixelAt(got, w, int(seen.x()), int(seen.y())), kGreen)) << "oriented " << c.oriented;
    EXPECT_TRUE(WithinOne(PixelAt(got, w, int(unseen.x()), int(unseen.y())),
                          PixelAt(input, w, int(unseen.x()), int(unseen.y()))))
        << "oriented " << c.oriented;
  }
}

// Under the orthographic projection too a device-oriented model is seen
// through the device camera: turned 20 degrees to the left about the
// vertical, the camera sees the cube at x = 0.05 cos 20 + 0.3 sin 20 across
// the box of half width 0.25, where the renderer's camera sees it at 0.05
// (the back camera).
TEST_F(Render3DPixelsGL, DeviceOrientedOrthographicModelsSeeThroughTheDeviceCamera) {
  const int w = 64, h = 64;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data());
  gx_render_object_t* cube = Cube("flat", 0.02f);
  ASSERT_NE(cube, nullptr);
  cube->projection = 0;
  auto module = Module(
      R"({"name": "flat", "positionType": "front3d", "positionOcclusion": false, "projectionType": 0})", cube);
  ASSERT_EQ(module->projectionType(), 0);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 0));
  Mat4f at = IdentityMat4();
  at[12] = 0.05f, at[13] = 0.02f, at[14] = -0.3f;
  gx_set_render_object_transform(renderer_->handle(), cube, at.data(), 0);
  const float turn = 20.0f * float(M_PI) / 180.0f;
  const Eigen::Quaternionf c1 = Eigen::AngleAxisf(-float(M_PI) / 2, Eigen::Vector3f::UnitX()) *
                                Eigen::AngleAxisf(float(M_PI) / 2, Eigen::Vector3f::UnitZ());
  const Eigen::Quaternionf q = c1.conjugate() * Eigen::Quaternionf(Eigen::AngleAxisf(turn, Eigen::Vector3f::UnitY()));
  auto column = [&](float x) { return (x + 0.25f) / 0.5f * w; };
  const float row = (1 - (0.02f + 0.25f) / 0.5f) * h;
  for (const bool oriented : {false, true}) {
    const GLuint out = Texture(w, h, nullptr);
    GXRenderFrameContext frame = Frame(w, h, 0, in, out);
    frame.cameraFlag = 0;
    if (oriented) {
      const float quaternion[4] = {q.x(), q.y(), q.z(), q.w()};
      std::memcpy(frame.cameraQuaternion, quaternion, sizeof(quaternion));
    }
    ASSERT_EQ(instance->render(frame), 0);
    const Image got = dz_test::ReadTexture(out, w, h);
    const float seen = column(oriented ? 0.05f * std::cos(turn) + 0.3f * std::sin(turn) : 0.05f);
    const float unseen = column(oriented ? 0.05f : 0.05f * std::cos(turn) + 0.3f * std::sin(turn));
    EXPECT_TRUE(WithinOne(PixelAt(got, w, int(seen), int(row)), kGreen)) << "oriented " << oriented << " at " << seen;
    EXPECT_TRUE(WithinOne(PixelAt(got, w, int(unseen), int(row)), PixelAt(input, w, int(unseen), int(row))))
        << "oriented " << oriented << " at " << unseen;
  }
}

TEST_F(Render3DPixelsGL, FeetArePlacedBySideAndOtherSidesAreNot) {
  const int w = 64, h = 128;
  gx_render_object_t* shoe = Cube("shoe", 0.01f);
  ASSERT_NE(shoe, nullptr);
  auto module = Module(R"({"name": "shoe", "positionType": "foot", "positionOcclusion": false})", shoe);
  ASSERT_EQ(module->positionType(), FOOT);
  // The foot model seen 0.6 in front of a portrait camera (fovy 60).
  const dovoradad::FootPoseSolver solver;
  std::vector<gx_pointf_t> points = e3d_test::FootPointsInFront(solver, w, h, 0.6f);
  e3d_test::Detection detection;
  const int sides[4] = {1, 2, 0, 3};
  for (int i = 0; i < 4; ++i) {
    detection.addFoot(50 + i);
    detection.feet[size_t(i)].left_right = sides[i];
    detection.feet[size_t(i)].p_key_points = points.data();
    detection.feet[size_t(i)].key_points_count = int(points.size());
  }
  GXRenderFrameContext frame = Frame(w, h, 0, 0, 0);
  frame.detection = detection.get();
  for (int i = 0; i < 4; ++i) {
    std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(module.get(), 50 + i));
    instance->setTargetId(50 + i);
    renderer_->placeModels(instance.get(), frame, 0);
    const bool placed = sides[i] == 1 || sides[i] == 2;
    EXPECT_EQ(shoe->visible[i], placed ? 1 : 0) << "side " << sides[i];
    if (!placed) continue;
    // The pose the side's own solver finds at fovy 60, the right foot mirrored.
    float t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
    ASSERT_EQ(solver.SolvePose(detection.feet[size_t(i)], 0, w, h, t, r, 60.0f), 1);
    RotationRecord record;
    Mat4f want = PoseToModelMatrix(t, r, module->transformTrack(), record, renderer_->inverseView());
    if (sides[i] == 2) want = MirrorModelX(want);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(shoe->matrices[i][k], want[k], 1e-4f) << "side " << sides[i] << " " << k;
  }
  // The left foot sits where the model was put: 0.6 in front of the eye.
  EXPECT_NEAR(shoe->matrices[0][14], 1.0f - 0.6f, 0.05f);
}

// Upright (render) pixel of frame point (x, y): the hand anchor's mapping.
Eigen::Vector2f UprightPointOf(float x, float y, int rotation, int w, int h) {
  switch (rotation) {
    case 1: return {h - y, x};
    case 2: return {w - x, h - y};
    case 3: return {y, w - x};
    default: return {x, y};
  }
}

// The package "bear" whose sky box has six opaque magenta faces: the sky is
// magenta whichever way the camera looks.
struct MagentaSky {
  MagentaSky() {
    std::vector<unsigned char> magenta;
    for (int i = 0; i < 16; ++i) magenta.insert(magenta.end(), {255, 0, 255, 255});
    dz_test::Members members;
    for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"})
      members.push_back({std::string("bear/sky/") + face + "/" + face + "_001.png", dz_test::RgbaPng(4, 4, magenta)});
    env.Load("bear", members);
    package.reset(new GX3DPackage(env.zip.get(), "bear", true));
  }
  // A sky box module of the package (id 11), updated for a w x h frame.
  std::unique_ptr<GXInsideSkyBoxModule> Module(const char* json, int w, int h) {
    auto sky = env.Make<GXInsideSkyBoxModule>(json, "2.0");
    sky->setPackageId(11);
    sky->set3DPackage(package.get());
    GXEventList events;
    sky->update(1, w, h, nullptr, events, 0, 40.0f);
    return sky;
  }
  e3d_test::Env env{true};
  std::unique_ptr<GX3DPackage> package;
};

TEST_F(Render3DPixelsGL, SkyBoxReplacesTheFrameWhereTheUprightSkyMaskSaysSo) {
  const int w = 64, h = 128;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data());
  MagentaSky package;
  auto sky = package.Module(R"({"cubeMapSubPath": "sky", "targetFPS": 0, "positionType": "sky"})", w, h);
  ASSERT_EQ(sky->positionType(), SKY);
  std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(sky.get(), 0));
  const uint8_t kMagenta[4] = {255, 0, 255, 255};

  // No sky mask: the sky covers the whole frame.
  GLuint out = Texture(w, h, nullptr);
  GXRenderFrameContext frame = Frame(w, h, 0, in, out);
  ASSERT_EQ(instance->render(frame), 0);
  const Image all = dz_test::ReadTexture(out, w, h);
  for (int i = 0; i < w * h; ++i) ASSERT_TRUE(WithinOne(&all[4 * size_t(i)], kMagenta)) << i;

  // The segmentation mask comes upright: sky in its top rows.
  for (int rotation = 0; rotation < 4; ++rotation) {
    const int rw = (rotation & 1) ? h : w, rh = (rotation & 1) ? w : h;
    Image mask(4 * size_t(rw) * rh, 0);
    for (int y = 0; y < rh / 3; ++y)
      for (int x = 0; x < rw; ++x) std::fill_n(&mask[4 * (size_t(y) * rw + x)], 4, uint8_t(255));
    renderer_->setSkyMask(Texture(rw, rh, mask.data()), rw, rh);
    out = Texture(w, h, nullptr);
    frame = Frame(w, h, rotation, in, out);
    ASSERT_EQ(instance->render(frame), 0);
    const Image got = dz_test::ReadTexture(out, w, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float uy = UprightPointOf(x + 0.5f, y + 0.5f, rotation, w, h).y();
        if (std::abs(uy - rh / 3) < 2) continue;  // the mask's edge is filtered
        const uint8_t* want = uy < rh / 3 ? kMagenta : PixelAt(input, w, x, y);
        wrong += !WithinOne(PixelAt(got, w, x, y), want);
      }
    EXPECT_EQ(wrong, 0) << "rotation " << rotation;
  }
}

// A sky or background mask of part of the frame (placed in the upright
// frame at an offset, 3 x 4 frame pixels a mask pixel) acts inside its box
// only: the sky box renders there as under a whole-frame mask of the placed
// value and elsewhere as under no sky, for the sky and the figure's
// background, in every rotation.
TEST_F(Render3DPixelsGL, SkyBoxMaskOfPartOfTheFrameActsInsideItsBoxOnly) {
  const int w = 64, h = 128;
  const Image input = Input(w, h);
  const GLuint in = Texture(w, h, input.data());
  MagentaSky package;
  const float box[4] = {10, 14, 34, 38};
  const int MW = 8, MH = 6;
  for (const char* json : {R"({"cubeMapSubPath": "sky", "targetFPS": 0, "positionType": "sky"})",
                           R"({"cubeMapSubPath": "sky", "targetFPS": 0, "segBackground": true})"}) {
    auto sky = package.Module(json, w, h);
    const uint64_t kind = sky->positionType() == SKY ? kMaskSky : kMaskFigure;
    ASSERT_TRUE(sky->positionType() == SKY || sky->positionType() == FRONT3D);
    std::unique_ptr<GXRenderInstance> instance(renderer_->createInstance(sky.get(), 0));
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::string(json) + " rotation " + std::to_string(rotation));
      const int rw = (rotation & 1) ? h : w, rh = (rotation & 1) ? w : h;
      auto draw = [&](const GXMaskTexture& mask) {
        GXFrameMasks masks;
        masks.kinds[kind] = mask;
        renderer_->setMasks(masks);
        const GLuint out = Texture(w, h, nullptr);
        GXRenderFrameContext frame = Frame(w, h, rotation, in, out);
        EXPECT_EQ(instance->render(frame), 0);
        return dz_test::ReadTexture(out, w, h);
      };
      auto solid = [&](int mw, int mh, uint8_t value) {
        textures_.push_back(dz_test::SolidTexture(mw, mh, value));
        return textures_.back();
      };
      const float sx = float(rw) / 4, sy = float(rh) / 4;  // whole frame: 4 x 4 mask pixels
      const Image inside = draw({solid(4, 4, 255), 4, 4, 0, 0, sx, sy, 0});
      const Image outside = draw({solid(4, 4, 0), 4, 4, 0, 0, sx, sy, 0});
      const Image out = draw({solid(MW, MH, 255), MW, MH, box[0], box[1],
                              (box[2] - box[0]) / MW, (box[3] - box[1]) / MH, 0});
      dz_test::ExpectInsideBoxOnly(out, inside, outside, w, h, rotation, box, 400, 4000);
    }
  }
}

// The anti-aliasing filter on the CPU, in float as the GPU runs it, over a
// nearest-sampled source: false where a sample falls on a texel edge or the
// final choice is too close to call, so the pixel is not compared.
bool FxaaModel(const Image& src, int w, int h, int x, int y, float out[4]) {
  bool clear = true;
  auto sample = [&](float u, float v, float rgba[4]) {
    const float tx = u * w, ty = v * h;
    if (std::abs(tx - std::round(tx)) < 1e-3f || std::abs(ty - std::round(ty)) < 1e-3f) clear = false;
    const int ix = std::min(std::max(int(std::floor(tx)), 0), w - 1);
    const int iy = std::min(std::max(int(std::floor(ty)), 0), h - 1);
    for (int c = 0; c < 4; ++c) rgba[c] = src[4 * (size_t(iy) * w + ix) + c] / 255.0f;
  };
  auto luma = [](const float* p) { return p[0] * 0.299f + p[1] * 0.587f + p[2] * 0.114f; };
  const float tu = 1.0f / w, tv = 1.0f / h, u = (x + 0.5f) / w, v = (y + 0.5f) / h;
  float nw[4], ne[4], sw[4], se[4], m[4];
  sample(u - tu, v - tv, nw), sample(u + tu, v - tv, ne), sample(u - tu, v + tv, sw), sample(u + tu, v + tv, se);
  sample(u, v, m);
  const float lNW = luma(nw), lNE = luma(ne), lSW = luma(sw), lSE = luma(se), lM = luma(m);
  const float lMin = std::min(lM, std::min(std::min(lNW, lNE), std::min(lSW, lSE)));
  const float lMax = std::max(lM, std::max(std::max(lNW, lNE), std::max(lSW, lSE)));
  float dx = -((lNW + lNE) - (lSW + lSE)), dy = (lNW + lSW) - (lNE + lSE);
  const float reduce = std::max((lNW + lNE + lSW + lSE) * 0.25f / 8.0f, 1.0f / 128.0f);
  const float scale = 1.0f / (std::min(std::abs(dx), std::abs(dy)) + reduce);
  dx = std::min(std::max(dx * scale, -8.0f), 8.0f) * tu;
  dy = std::min(std::max(dy * scale, -8.0f), 8.0f) * tv;
  float s1[4], s2[4], s3[4], s4[4];
  sample(u + dx * (1.0f / 3 - 0.5f), v + dy * (1.0f / 3 - 0.5f), s1);
  sample(u + dx * (2.0f / 3 - 0.5f), v + dy * (2.0f / 3 - 0.5f), s2);
  sample(u - dx * 0.5f, v - dy * 0.5f, s3);
  sample(u + dx * 0.5f, v + dy * 0.5f, s4);
  float a[3], b[3];
  for (int c = 0; c < 3; ++c) {
    a[c] = 0.5f * (s1[c] + s2[c]);
    b[c] = a[c] * 0.5f + 0.25f * (s3[c] + s4[c]);
  }
  const float lB = luma(b);
  float apart = 0.0f;
  for (int c = 0; c < 3; ++c) apart = std::max(apart, std::abs(a[c] - b[c]));
  // A choice too close to call matters only where a and b differ.
  if ((std::abs(lB - lMin) < 1e-4f || std::abs(lB - lMax) < 1e-4f) && apart > 0.5f / 255) clear = false;
  const bool outside = lB < lMin || lB > lMax;
  for (int c = 0; c < 3; ++c) out[c] = outside ? a[c] : b[c];
  out[3] = m[3];
  return clear;
}

TEST_F(Render3DPixelsGL, AntiAliasingMatchesItsCpuModel) {
  // Blocks with hard edges and a diagonal, over noise: every branch of the
  // filter (edge direction, clamp, the a / b choice) is taken somewhere.
  const int w = 48, h = 40;
  Image src = dz_test::Pattern(w, h, 11);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &src[4 * (size_t(y) * w + x)];
      if (x > y + 4) p[0] = p[1] = p[2] = 230;
      else if ((x / 8 + y / 8) % 2 == 0) p[0] = 20, p[1] = 40, p[2] = 60;
    }
  const GLuint in = Texture(w, h, src.data()), out = Texture(w, h, nullptr);
  Render3DPasses passes;
  ASSERT_TRUE(passes.applyFxaa(out, in, w, h));
  const Image got = dz_test::ReadTexture(out, w, h);
  int compared = 0, filtered = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float want[4];
      if (!FxaaModel(src, w, h, x, y, want)) continue;
      ++compared;
      const uint8_t* g = PixelAt(got, w, x, y);
      const uint8_t* s = PixelAt(src, w, x, y);
      bool differs = false;
      for (int c = 0; c < 4; ++c) {
        ASSERT_LE(std::abs(g[c] - want[c] * 255.0f), 1.0f) << x << "," << y << " channel " << c;
        differs |= g[c] != s[c];
      }
      filtered += differs;
    }
  // Most pixels are comparable, and the filter really changed many of them.
  EXPECT_GT(compared, w * h * 3 / 4);
  EXPECT_GT(filtered, w * h / 8);
}

}  // namespace

namespace {

// The head mask over its whole 512 x 512 against its CPU model: white where
// the row's texture y lies below the line, else the figure mask's texel.
TEST_F(Render3DPixelsGL, HeadMaskMatchesItsCpuModelForAnyLine) {
  const int n = 24;  // the figure mask, sampled nearest
  const Image figure = dz_test::Pattern(n, n, 21);
  const GLuint source = Texture(n, n, figure.data());
  Render3DPasses passes;
  for (const float line : {0.0f, 0.37f, 0.999f}) {
    const GLuint mask = passes.renderHeadMask(source, line);
    ASSERT_NE(mask, 0u);
    const Image got = dz_test::ReadTexture(mask, 512, 512);
    int wrong = 0;
    for (int y = 0; y < 512; ++y) {
      const float v = (y + 0.5f) / 512;
      if (std::abs(v - line) < 1e-4f) continue;
      for (int x = 0; x < 512; ++x) {
        // Nearest texel of the pixel's centre.
        const uint8_t* f = PixelAt(figure, n, (2 * x + 1) * n / 1024, (2 * y + 1) * n / 1024);
        const uint8_t white[4] = {255, 255, 255, 255};
        wrong += !WithinOne(PixelAt(got, 512, x, y), v < line ? white : f);
      }
    }
    EXPECT_EQ(wrong, 0) << "line " << line;
  }
}

}  // namespace
