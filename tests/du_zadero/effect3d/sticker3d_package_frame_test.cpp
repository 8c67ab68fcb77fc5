// 3D models of effect packages drawn into whole frames through the exported
// effect calls. A package built here holds one red square whose model file
// spells its node "Hat", as exporters do, and names it by every route: its
// own model file through "fileName", or a node of the package's metascene
// whose mesh renderer selects the sub-mesh by the node's name (as the file
// spells it, and in other casings), in package formats 2 and 3, on the
// screen and on a tracked face. The frame read back must show the square
// where the "fileName" route shows it and the camera picture elsewhere. A
// sky box package over a caller's mask of part of the frame shows its sky
// inside the mask's box only, and over a placed and turned mask as over the
// same mask whole-frame and upright, in frames of each rotation. A face close
// enough to fill the frame gets the square where the camera sees it. The
// face, culling and depth settings a caller left do not reach the models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ascii_fbx_kit.h"
#include "cube_blendshapes.h"
#include "du_zadero_effect.h"
#include "effect3d_test_kit.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/keypoint_model.h"
#include "head_pose/pnp_solver.h"
#include "head_pose/pose_calculator.h"
#include "../human_action/log_capture.h"

namespace {

using Image = std::vector<uint8_t>;

constexpr int kFrameW = 96;
constexpr int kFrameH = 128;

// One FBX document holding the red square of half side `half` (0.2 unless
// given) about the origin, facing the camera, in the node "Hat".
std::string FrameSquareFbx(float half = 0.2f) {
  dz_test::FbxDocument doc;
  dz_test::FbxMaterial red;
  red.name = "red";
  red.diffuse[0] = 0.9f, red.diffuse[1] = 0.1f, red.diffuse[2] = 0.1f;
  doc.materials.push_back(red);
  doc.meshes.push_back(dz_test::FbxSquare("Hat", half));
  doc.meshes.back().material = 0;
  return dz_test::AsciiFbx(doc);
}

// A metascene whose node "hat" draws the sub-mesh `submesh` of the model
// `mesh` in the same red (with no material of its own unless `material`).
std::string FrameSquareScene(const std::string& submesh, const std::string& mesh, bool material) {
  const std::string red = R"(, "materialdef": {"shader": "glimmerix/diff_specular_env_opaque_lighting",
      "diffuse_matcolor": [0.9, 0.1, 0.1, 1], "ambient_matcolor": [0.9, 0.1, 0.1, 1]})";
  return R"({"gameobject": [
      {"name": "root", "children": [1]},
      {"name": "hat", "meshrenderer": {"mesh": ")" + mesh + R"(", "submesh": ")" + submesh + "\"" +
         (material ? red : "") + R"(}}], "scene": {"nodes": [0]}})";
}

struct FrameRoute {
  const char* submesh;  // null: the model named by "fileName"
  const char* version;
  bool onFace;
  const char* mesh = "models.fbx";  // the model the scene node names
  bool sceneFolder = true;          // the description gives "metaScenePath"
  bool material = true;             // the scene node has a material
};

std::string FrameRouteName(const FrameRoute& r) {
  return std::string(r.submesh ? std::string("scene node, sub-mesh \"") + r.submesh + "\"" : "fileName") +
         ", format " + r.version + (r.onFace ? ", face" : ", screen");
}

// The package "bear": the model both ways, and the description naming it by
// the route.
std::string FramePackage(const FrameRoute& r) {
  const bool v3 = std::string(r.version) == "3.0";
  const std::string position = v3 ? (r.onFace ? R"("positionType": 1)" : R"("positionType": 0)")
                                  : (r.onFace ? R"("positionType": "FACE")" : R"("positionType": "FRONT")");
  const std::string model = r.submesh ? R"("name": "hat")" : R"("fileName": "hat.fbx")";
  const std::string description = std::string(R"({"version": ")") + r.version + R"(", "parts3d": {)" +
                                  (r.submesh && r.sceneFolder ? R"("metaScenePath": "3d", )" : "") + R"("modelList": [{)" +
                                  model + ", " + position + R"(, "positionOcclusion": false}]}})";
  return dz_test::ZipOf({{"bear/bear.json", description},
                         {"bear/hat.fbx", FrameSquareFbx()},
                         {"bear/3d/bear.metascene", FrameSquareScene(r.submesh ? r.submesh : "Hat", r.mesh, r.material)},
                         {"bear/3d/models.fbx", FrameSquareFbx()}});
}

const uint8_t* FramePixel(const Image& image, int x, int y) { return &image[4 * (size_t(y) * kFrameW + x)]; }

// Pixels that differ from the camera picture by more than a rounding step.
std::vector<bool> Covered(const Image& got, const Image& input) {
  std::vector<bool> covered(size_t(kFrameW) * kFrameH);
  for (size_t i = 0; i < covered.size(); ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(int(got[4 * i + size_t(c)]) - int(input[4 * i + size_t(c)]));
    covered[i] = d > 12;
  }
  return covered;
}

class PackageFrameGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
    ASSERT_TRUE(model);
    // A frontal face about the frame centre: the head-pose model's mean
    // shape seen from the front.
    face_.face106.ID = 4;
    face_.face106.score = 1.0f;
    face_.face106.rect = {28, 44, 68, 84};
    e3d_test::SetModelFace(face_, model->mean_shape.data(), kFrameW / 2.0f, kFrameH / 2.0f, 2.5f);
    human_.p_face = &face_;
    human_.face_count = 1;
    // A dark blue camera picture, far from the square's red.
    input_.resize(4 * size_t(kFrameW) * kFrameH);
    for (size_t i = 0; i < input_.size(); i += 4)
      input_[i] = 10, input_[i + 1] = 20, input_[i + 2] = 90, input_[i + 3] = 255;
  }
  void TearDown() override {
    if (handle_) {
      EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
    }
    dz_test::GLTest::TearDown();
  }
  // One frame with the face, read back.
  Image Render(int rotate = 0) {
    Image out(input_.size(), 0);
    gx_image_t src{input_.data(), GX_PIX_FMT_RGBA8888, kFrameW, kFrameH, kFrameW * 4, 0.0};
    gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, kFrameW, kFrameH, kFrameW * 4, 0.0};
    gx_effect_render_in_param_t in{};
    in.p_image = &src;
    in.p_human = &human_;
    in.time_stamp_ms = 40.0 * frame_++;
    in.rotate = rotate;
    gx_effect_render_out_param_t output{};
    output.p_image = &dst;
    EXPECT_EQ(du_zadero_effect_render(handle_, &in, &output), 0);
    return out;
  }
  // Video mode (config 0): the package's models load on the engine's loader
  // threads while frames go on. Image mode: they are read before the first
  // frame.
  void MakeHandle(unsigned int config) { ASSERT_EQ(du_zadero_effect_create_handle(config, &handle_), 0); }
  // The frame of the package of the route, once its model shows, or after
  // `frames` frames.
  Image FrameOf(const FrameRoute& r, int frames) {
    const std::string zip = FramePackage(r);
    gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    int id = -1;
    EXPECT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
    Image got;
    for (int f = 0; f < frames; ++f) {
      got = Render();
      const uint8_t* centre = FramePixel(got, kFrameW / 2, kFrameH / 2);
      if (int(centre[0]) > int(centre[2]) + 40) break;
    }
    EXPECT_EQ(du_zadero_effect_remove_package(handle_, id), 0);
    return got;
  }

  // A package of the square of half side 0.05 on the face, drawn in the
  // projection given (0 orthographic, 1 perspective); if `avatar`, as an
  // avatar node of the package's metascene with the camera picture behind
  // it, which is placed like a face model.
  void AddSmallSquare(int projection, bool avatar = false) {
    const std::string model = avatar ? R"("name": "hat", "bsFilePath": "head.bs")" : R"("fileName": "hat.fbx")";
    const std::string zip = dz_test::ZipOf(
        {{"bear/bear.json", std::string(R"({"version": "2.0", )") +
                                (avatar ? R"("stickerType": "avatar", )" : "") + R"("parts3d": {)" +
                                (avatar ? R"("metaScenePath": "3d", )" : "") + R"("modelList": [{)" + model +
                                R"(, "positionType": "FACE", "positionOcclusion": false, "projectionType": )" +
                                std::to_string(projection) + "}]}}"},
         {"bear/hat.fbx", FrameSquareFbx(0.05f)},
         {"bear/3d/bear.metascene", FrameSquareScene("Hat", "models.fbx", true)},
         {"bear/3d/models.fbx", FrameSquareFbx(0.05f)},
         {"bear/head.bs", face3d_test::BlendShapeImage(face3d_test::CubeShapes(53), 0, 0, face3d_test::CubeTriangles())}});
    gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    int id = -1;
    ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
  }

  du_zadero_effect_handle_t handle_ = nullptr;
  du_zadero_face_t face_{};
  du_zadero_human_action_t human_{};
  Image input_;
  int frame_ = 0;
};

// The square covers the frame centre on the screen (1 in front of the
// default camera) and on the face (at the face's pose), the corners keep the
// camera picture, and every scene route covers the pixels the "fileName"
// route covers.
TEST_F(PackageFrameGL, ModelNamedByEveryRouteIsDrawnWhereTheFileRouteDrawsIt) {
  MakeHandle(0);
  // Until the loads are done (a frame or two; the bound only ends a model
  // that never shows).
  const int frames = 200;
  for (const char* version : {"2.0", "3.0"})
    for (const bool onFace : {false, true}) {
      const FrameRoute reference{nullptr, version, onFace};
      SCOPED_TRACE(FrameRouteName(reference));
      const Image want = FrameOf(reference, frames);
      const std::vector<bool> wanted = Covered(want, input_);
      const uint8_t* centre = FramePixel(want, kFrameW / 2, kFrameH / 2);
      ASSERT_GT(int(centre[0]), int(centre[2]) + 40)
          << "reference centre " << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
      ASSERT_FALSE(wanted[0]) << "the corner is the camera picture";
      for (const char* submesh : {"Hat", "hat", "HAT"}) {
        const FrameRoute r{submesh, version, onFace};
        SCOPED_TRACE(FrameRouteName(r));
        const Image got = FrameOf(r, frames);
        const std::vector<bool> covered = Covered(got, input_);
        int both = 0, either = 0;
        for (size_t i = 0; i < covered.size(); ++i) both += covered[i] && wanted[i], either += covered[i] || wanted[i];
        // The same square under the same camera: the same pixels but for the
        // anti-aliased edge.
        EXPECT_GT(both, 400);
        EXPECT_GE(both * 100, either * 95) << both << " of " << either << " pixels in common";
        const uint8_t* c = FramePixel(got, kFrameW / 2, kFrameH / 2);
        EXPECT_GT(int(c[0]), int(c[2]) + 40) << "centre " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
      }
    }
}

// A scene node naming a sub-mesh its model lacks, a model its package
// lacks, or a node without a material, and a node of a package without
// "metaScenePath", draw nothing: the frame is the camera picture, and the log
// says why, once.
TEST_F(PackageFrameGL, SceneNodeNamingWhatThePackageLacksLeavesTheFrameAndSaysSo) {
  MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);  // all loaded before the first frame
  struct Case {
    const char* submesh;
    const char* mesh;
    const char* said;
    bool sceneFolder, material;
  };
  const Case cases[] = {{"Cap", "models.fbx", "sub-mesh #Cap# not found in model", true, true},
                        {"Hat", "cap.fbx", "model cap.fbx named by the scene is not in its package", true, true},
                        {"Hat", "models.fbx", "renderer of #hat# has no material", true, false},
                        {"Hat", "models.fbx", "the package has no metaScenePath", false, true}};
  for (const Case& c : cases)
    for (const char* version : {"2.0", "3.0"}) {
      const FrameRoute r{c.submesh, version, false, c.mesh, c.sceneFolder, c.material};
      SCOPED_TRACE(FrameRouteName(r) + ", model " + c.mesh + (c.sceneFolder ? "" : ", no scene folder") +
                   (c.material ? "" : ", no material"));
      dztest::LogCapture log(3);
      const Image got = FrameOf(r, 2);
      EXPECT_EQ(got, input_);
      int said = 0;
      for (const std::string& line : log.Lines()) said += line.find(c.said) != std::string::npos;
      EXPECT_EQ(said, 1);
    }
}

// Two faces of one frame each get the small square on their own head, in
// either projection, with the faces of different sizes or one half out of
// the frame: the covered pixels on each face's side of the frame are centred
// inside that face's point box, and none lies off both faces.
TEST_F(PackageFrameGL, EachOfTwoFacesGetsItsModelOnItsOwnHead) {
  dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
  ASSERT_TRUE(model);
  struct Head {
    float cx, cy, scale;
  };
  struct Case {
    const char* what;
    Head heads[2];
  };
  const Case cases[] = {{"side by side", {{24, 56, 2.0f}, {72, 56, 2.0f}}},
                        {"small and large", {{18, 50, 1.5f}, {66, 60, 3.5f}}},
                        {"one half out on the left", {{0, 56, 2.5f}, {66, 56, 2.5f}}}};
  for (const int projection : {0, 1})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", projection " + std::to_string(projection));
      MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);
      AddSmallSquare(projection);
      du_zadero_face_t faces[2] = {};
      float box[2][4];  // the point box of each face: x0, y0, x1, y1
      for (int i = 0; i < 2; ++i) {
        faces[i].face106.ID = 10 + i;
        faces[i].face106.score = 1.0f;
        e3d_test::SetModelFace(faces[i], model->mean_shape.data(), c.heads[i].cx, c.heads[i].cy, c.heads[i].scale);
        box[i][0] = box[i][1] = 1e9f, box[i][2] = box[i][3] = -1e9f;
        for (const gx_pointf_t& p : faces[i].face106.points_array) {
          box[i][0] = std::min(box[i][0], p.x), box[i][1] = std::min(box[i][1], p.y);
          box[i][2] = std::max(box[i][2], p.x), box[i][3] = std::max(box[i][3], p.y);
        }
        faces[i].face106.rect = {int(box[i][0]), int(box[i][1]), int(box[i][2]), int(box[i][3])};
      }
      human_.p_face = faces;
      human_.face_count = 2;
      Image got;
      for (int f = 0; f < 2; ++f) got = Render();
      const std::vector<bool> covered = Covered(got, input_);
      const float split = 0.5f * (c.heads[0].cx + c.heads[1].cx);
      double sum[2][2] = {}, count[2] = {};
      int off = 0;
      for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x) {
          if (!covered[size_t(y) * kFrameW + x]) continue;
          const int side = x < split ? 0 : 1;
          sum[side][0] += x, sum[side][1] += y, ++count[side];
          bool near = false;
          for (const float* b : box) {
            const float mx = 0.25f * (b[2] - b[0]), my = 0.25f * (b[3] - b[1]);
            near |= x >= b[0] - mx && x <= b[2] + mx && y >= b[1] - my && y <= b[3] + my;
          }
          off += near ? 0 : 1;
        }
      EXPECT_EQ(off, 0) << "covered pixels off both faces";
      for (int i = 0; i < 2; ++i) {
        EXPECT_GT(count[i], 10) << "face " << i;
        if (count[i] == 0) continue;
        const double mx = sum[i][0] / count[i], my = sum[i][1] / count[i];
        EXPECT_TRUE(mx >= box[i][0] && mx <= box[i][2] && my >= box[i][1] && my <= box[i][3])
            << "face " << i << ": centre (" << mx << ", " << my << "), points in (" << box[i][0] << ", "
            << box[i][1] << ")-(" << box[i][2] << ", " << box[i][3] << ")";
      }
      EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
      handle_ = nullptr;
    }
}

// A face close to the camera, as a camera sees it: the pose solver's key-point
// model projected through the perspective the renderer uses for this frame
// (60 degrees for a portrait frame), its points spanning more than the
// frame, centred or cut by an edge. The perspective square at the model's
// origin, facing the camera, covers its own image clipped to the frame: the
// square of half side 0.05 at the model's depth.
TEST_F(PackageFrameGL, FaceFillingTheFrameGetsItsModelWhereTheCameraSeesIt) {
  solve_pose::KeypointModel keypoints;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", keypoints));
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(kFrameW, kFrameH, 60.0f);
  struct Case {
    const char* what;
    float x, y, z;  // the head model's origin before the camera
  };
  const Case cases[] = {{"centred, 1.3 frames wide", 0.0f, -0.04f, 0.12f},
                        {"centred, 1.5 frames wide", 0.0f, -0.04f, 0.105f},
                        {"centred, 1.6 frames wide", 0.0f, -0.04f, 0.1f},
                        {"cut by the left edge", -0.05f, -0.04f, 0.12f},
                        {"1.6 frames wide, cut by the left edge", -0.03f, -0.04f, 0.1f},
                        {"cut by the bottom edge", 0.0f, 0.0f, 0.12f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);
    AddSmallSquare(1);
    for (int i = 0; i < 106; ++i) {
      const Eigen::Vector3f P(keypoints.basePoints(0, i) + c.x, -keypoints.basePoints(1, i) + c.y,
                              -keypoints.basePoints(2, i) + c.z);
      face_.face106.points_array[i] = {K(0, 0) * P.x() / P.z() + K(0, 2), K(1, 1) * P.y() / P.z() + K(1, 2)};
    }
    // The square's image, clipped to the frame: x0, y0, x1, y1.
    const float half = K(0, 0) * 0.05f / c.z;
    const float u = K(0, 0) * c.x / c.z + K(0, 2), v = K(1, 1) * c.y / c.z + K(1, 2);
    const float seen[4] = {std::max(0.0f, u - half), std::max(0.0f, v - half),
                           std::min(float(kFrameW), u + half), std::min(float(kFrameH), v + half)};
    const double area = double(seen[2] - seen[0]) * (seen[3] - seen[1]);
    Image got;
    for (int f = 0; f < 2; ++f) got = Render();
    const std::vector<bool> covered = Covered(got, input_);
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x)
        if (covered[size_t(y) * kFrameW + x]) sx += x + 0.5, sy += y + 0.5, ++n;
    EXPECT_NEAR(n, area, 0.1 * area);
    if (n > 0) {
      EXPECT_NEAR(sx / n, 0.5 * (seen[0] + seen[2]), 2.0);
      EXPECT_NEAR(sy / n, 0.5 * (seen[1] + seen[3]), 2.0);
    }
    EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
    handle_ = nullptr;
  }
}

// A face the renderer cannot place gets no model, in either projection:
// points no head model fits (all at 1e30) on the first frame, or a point
// that is not a number on the frame after one that placed the model, or
// the face jumping far off the frame for a frame. The
// frame is the camera picture, with nothing in its middle (the bare
// identity) or where the earlier frame drew the model; the sound frames
// after it show the model on the face again.
TEST_F(PackageFrameGL, FaceTheRendererCannotPlaceGetsNoModel) {
  enum Fault { kHuge, kNaN, kJump };
  for (const int projection : {0, 1})
    for (const Fault fault : {kHuge, kNaN, kJump}) {
      SCOPED_TRACE("projection " + std::to_string(projection) +
                   (fault == kNaN    ? ", a NaN point after a placed frame"
                    : fault == kJump ? ", the face 2000 pixels off the frame after a placed frame"
                                     : ", every point at 1e30"));
      MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);
      AddSmallSquare(projection);
      const du_zadero_face_t placed = face_;
      if (fault != kHuge) {
        const std::vector<bool> covered = Covered(Render(), input_);
        ASSERT_GT(std::count(covered.begin(), covered.end(), true), 50) << "the sound frame shows the model";
      }
      if (fault == kNaN) face_.face106.points_array[40].y = std::nanf("");
      for (gx_pointf_t& p : face_.face106.points_array) {
        if (fault == kHuge) p = {1e30f, 1e30f};
        if (fault == kJump) p.x += 2000.0f;
      }
      Image got = Render();
      EXPECT_EQ(got, input_);
      // The sound frames after it place the model on the face again.
      face_ = placed;
      for (int f = 0; f < 2; ++f) got = Render();
      const std::vector<bool> covered = Covered(got, input_);
      double sx = 0, sy = 0, n = 0;
      for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
          if (covered[size_t(y) * kFrameW + x]) sx += x, sy += y, ++n;
      EXPECT_GT(n, 50) << "the model is back";
      const gx_rect_t& box = face_.face106.rect;
      if (n > 0) {
        EXPECT_TRUE(sx / n >= box.left && sx / n <= box.right && sy / n >= box.top && sy / n <= box.bottom)
            << "centre (" << sx / n << ", " << sy / n << ")";
      }
      EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
      handle_ = nullptr;
    }
}

// An avatar with the camera picture behind it is placed like a face model:
// on a frame whose face has a point that is not a number it is not drawn
// (not left where the frame before put it), and the next sound frame shows
// it on the face again.
TEST_F(PackageFrameGL, AvatarOnAFaceTheRendererCannotPlaceIsNotDrawn) {
  const auto coveredCount = [this](const Image& got) {
    const std::vector<bool> covered = Covered(got, input_);
    return std::count(covered.begin(), covered.end(), true);
  };
  for (const int projection : {0, 1}) {
    SCOPED_TRACE("projection " + std::to_string(projection));
    MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);
    AddSmallSquare(projection, true);
    const du_zadero_face_t placed = face_;
    ASSERT_GT(coveredCount(Render()), 50) << "the sound frame shows the avatar";
    face_.face106.points_array[40].y = std::nanf("");
    EXPECT_EQ(Render(), input_);
    face_ = placed;
    EXPECT_GT(coveredCount(Render()), 50) << "the avatar is back";
    EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
    handle_ = nullptr;
  }
}

// A sky box package of a magenta sky, on the sky mask or (segBackground)
// the figure mask.
std::string SkyBoxPackage(bool onSky) {
  dz_test::Members members = {
      {"bear/bear.json", std::string(R"({"version": "2.0", "parts3d": {"skybox": {"cubeMapSubPath": "sky", )") +
                             R"("targetFPS": 0, )" + (onSky ? R"("positionType": "sky")" : R"("segBackground": true)") +
                             "}}}"}};
  for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"})
    members.push_back({std::string("bear/sky/") + face + "/" + face + "_001.png", dz_test::ColourPng(4, 4, 255, 0, 255, 255)});
  return dz_test::ZipOf(members);
}

// A caller's result whose sky or figure mask covers part of the frame (8 x 6
// pixels placed at (10, 14), 3 x 4 frame pixels a mask pixel): a sky box
// package, on the sky or the segmented background, shows its sky inside the
// mask's box as under a whole-frame full mask and the camera picture outside
// it as under a whole-frame empty one.
TEST_F(PackageFrameGL, SkyBoxOverAMaskOfPartOfTheFrameShowsInsideItsBoxOnly) {
  MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);
  std::vector<uint8_t> placedGrey(8 * 6, 255), fullGrey(4 * 4, 255), emptyGrey(4 * 4, 0);
  gx_image_t placed{placedGrey.data(), GX_PIX_FMT_GRAY8, 8, 6, 8, 0.0};
  gx_image_t full{fullGrey.data(), GX_PIX_FMT_GRAY8, 4, 4, 4, 0.0};
  gx_image_t empty{emptyGrey.data(), GX_PIX_FMT_GRAY8, 4, 4, 4, 0.0};
  const float box[4] = {10, 14, 34, 38};
  for (const bool onSky : {true, false}) {
    SCOPED_TRACE(onSky ? "sky" : "segmented background");
    const std::string zip = SkyBoxPackage(onSky);
    gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    int id = -1;
    ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
    gx_segment_entry_t entry{};
    entry.score = 1.0f;
    gx_segment_set_t set{};
    (onSky ? set.p_sky : set.p_figure) = &entry;
    human_.p_segments = &set;
    auto frame = [&](gx_image_t* mask, float x, float y, float sx, float sy) {
      entry.p_segment = mask;
      entry.offset = {x, y};
      entry.scale = {sx, sy};
      return Render();
    };
    const Image inside = frame(&full, 0, 0, kFrameW / 4.0f, kFrameH / 4.0f);
    const Image outside = frame(&empty, 0, 0, kFrameW / 4.0f, kFrameH / 4.0f);
    const Image out = frame(&placed, box[0], box[1], 3, 4);
    dz_test::ExpectInsideBoxOnly(out, inside, outside, kFrameW, kFrameH, 0, box, 400, 8000);
    human_.p_segments = nullptr;
    EXPECT_EQ(du_zadero_effect_remove_package(handle_, id), 0);
  }
}

// The upright sky of the table below: a blob off the middle of the upright
// box {4, 6, 92, 90}, wider than tall (a wrong turn or offset moves it),
// smooth enough that a mask of half the density resamples it within a few
// levels, and 0 by the box's edge.
constexpr float kSkyBox[4] = {4, 6, 92, 90};
uint8_t SkyBlob(float X, float Y) {
  const float dx = (X - 44.0f) / 11.0f, dy = (Y - 44.0f) / 8.0f;
  return static_cast<uint8_t>(std::lround(255.0f * std::exp(-0.5f * (dx * dx + dy * dy))));
}

// A sky box package over the sky or the segmented background, on a frame of
// each rotation: the caller's mask given each way of the test kit's (placed
// at half density with each own turn, whole-frame turned; its bytes, box and
// offset turned to match) shows the sky as the same mask given whole-frame
// and upright does, within 3 levels, and the same camera picture outside the
// mask's box.
TEST_F(PackageFrameGL, SkyBoxOverAPlacedAndTurnedMaskShowsAsOverTheUprightWholeFrameMask) {
  MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);
  for (const bool onSky : {true, false}) {
    const std::string zip = SkyBoxPackage(onSky);
    gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    int id = -1;
    ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
    gx_segment_set_t set{};
    for (int r = 0; r < 4; ++r) {
      const int uw = r % 2 ? kFrameH : kFrameW, uh = r % 2 ? kFrameW : kFrameH;
      auto frame = [&](const dz_test::CallerMask& m) {
        gx_image_t image{};
        gx_segment_entry_t entry = m.Entry(image);
        (onSky ? set.p_sky : set.p_figure) = &entry;
        human_.p_segments = &set;
        const Image out = Render(r);
        human_.p_segments = nullptr;
        return out;
      };
      const float whole[4] = {0, 0, static_cast<float>(uw), static_cast<float>(uh)};
      const Image want = frame(dz_test::MakeCallerMask(uw, uh, whole, 1, 1, 0, SkyBlob));
      ASSERT_GT(dz_test::BytesApart(want, input_, 8), 300) << "rotation " << r << ": the sky must show";
      for (int way = 0; way < dz_test::kCallerMaskWays; ++way) {
        std::string what;
        const Image out = frame(dz_test::CallerMaskWay(way, r, uw, uh, kSkyBox, SkyBlob, &what));
        SCOPED_TRACE(std::string(onSky ? "sky, " : "segmented background, ") + what);
        int worst[2] = {0, 0};
        for (int y = 0; y < kFrameH; ++y)
          for (int x = 0; x < kFrameW; ++x) {
            const int side = dz_test::BoxSide(dz_test::UprightCentre(x, y, kFrameW, kFrameH, r), kSkyBox, 1);
            if (side < 0) continue;
            const size_t at = (size_t(y) * kFrameW + x) * 4;
            for (int k = 0; k < 4; ++k) worst[side] = std::max(worst[side], std::abs(out[at + k] - want[at + k]));
          }
        EXPECT_LE(worst[1], 3) << "inside the box";
        EXPECT_LE(worst[0], 0) << "outside the box";
      }
    }
    EXPECT_EQ(du_zadero_effect_remove_package(handle_, id), 0);
  }
}

// A green square behind the red one, drawn after it: only the depth test
// keeps the red one in front.
std::string OverlapPackage() {
  dz_test::FbxDocument doc;
  dz_test::FbxMaterial red, green;
  red.name = "red", green.name = "green";
  red.diffuse[0] = 0.9f, red.diffuse[1] = 0.1f, red.diffuse[2] = 0.1f;
  green.diffuse[0] = 0.1f, green.diffuse[1] = 0.9f, green.diffuse[2] = 0.1f;
  doc.materials = {red, green};
  doc.meshes = {dz_test::FbxSquare("Hat", 0.2f, 0.1f), dz_test::FbxSquare("Back", 0.3f, -0.1f)};
  doc.meshes[0].material = 0, doc.meshes[1].material = 1;
  return dz_test::ZipOf({{"bear/bear.json", R"({"version": "3.0", "parts3d": {"modelList": [
                             {"fileName": "hat.fbx", "positionType": 0, "positionOcclusion": false}]}})"},
                         {"bear/hat.fbx", dz_test::AsciiFbx(doc)}});
}

// An application draws its own 3D content in the context it shares: it may
// leave clockwise front faces, front-face culling or a reversed depth range
// set. The models come out as from GL's defaults, and the caller's settings
// are there again after the frame.
TEST_F(PackageFrameGL, CallersFaceAndDepthSettingsDoNotReachTheModels) {
  struct Setting {
    const char* name;
    GLenum query;
    void (*set)();
  };
  const Setting settings[] = {{"front faces clockwise", GL_FRONT_FACE, [] { glFrontFace(GL_CW); }},
                              {"front faces culled", GL_CULL_FACE_MODE, [] { glCullFace(GL_FRONT); }},
                              {"depth range reversed", GL_DEPTH_RANGE, [] { glDepthRangef(1.0f, 0.0f); }}};
  const auto reset = [] {
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDepthRangef(0.0f, 1.0f);
  };
  MakeHandle(GX_EFFECT_CONFIG_IMAGE_MODE);
  const FrameRoute screen{nullptr, "3.0", false}, face{"Hat", "3.0", true};
  const std::string packages[] = {FramePackage(screen), FramePackage(face), OverlapPackage()};
  for (const std::string& zip : packages) {
    gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    int id = -1;
    ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
    const Image plain = Render();
    const uint8_t* centre = FramePixel(plain, kFrameW / 2, kFrameH / 2);
    ASSERT_GT(int(centre[0]), int(centre[1]) + 40) << "the red square is in front";
    for (const Setting& setting : settings) {
      SCOPED_TRACE(std::string("package ") + std::to_string(&zip - packages) + ", " + setting.name);
      setting.set();
      GLfloat before[2] = {}, after[2] = {};
      glGetFloatv(setting.query, before);
      EXPECT_TRUE(Render() == plain);
      glGetFloatv(setting.query, after);
      EXPECT_EQ(std::vector<GLfloat>(after, after + 2), std::vector<GLfloat>(before, before + 2));
      reset();
    }
    EXPECT_EQ(du_zadero_effect_remove_package(handle_, id), 0);
  }
}

}  // namespace
