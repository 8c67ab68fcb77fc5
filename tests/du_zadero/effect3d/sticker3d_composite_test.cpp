// Avatar compositing over the real engine on the GL fixture: the avatar's own
// background where no model covers, the head mask drawn from the figure mask
// (of the whole frame or of part of it) and the face's chin line in every
// rotation, and the head-depth record that
// cuts the avatar behind its plane by that mask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "avatar_package_kit.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/scene3d_modules.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect3d_test_kit.h"
#include "gl_test_fixture.h"
#include "head_pose/pose_calculator.h"
#include "../human_action/log_capture.h"

namespace {

using namespace dovoradad::ar::effect;
using Image = std::vector<uint8_t>;

constexpr int kSide = 64;

using e3d_test::PixelAt;

int Distance(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d += std::abs(int(a[c]) - int(b[c]));
  return d;
}

// Moves the face's key points 84 and 90 to have the mean (x, y).
void SetChinLine(du_zadero_face_t& face, float x, float y) {
  face.face106.points_array[84] = {x - 3.0f, y - 2.0f};
  face.face106.points_array[90] = {x + 3.0f, y + 2.0f};
}

// A face whose key points 84 and 90 have the mean (x, y).
void AddChinFace(e3d_test::Detection& detection, int id, float x, float y) {
  detection.addFace(id);
  SetChinLine(detection.faces.back(), x, y);
}

class AvatarCompositeGL : public dz_test::GLTest {
 protected:
  void TearDown() override {
    instance_.reset();
    renderer_.reset();
    modules_.clear();
    packages_.clear();
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    dz_test::GLTest::TearDown();
  }
  GLuint Texture(int w, int h, const void* pixels) {
    textures_.push_back(dz_test::RawTexture(w, h, pixels));
    return textures_.back();
  }
  // Package `name` (id `id`) with the square of half side `half` and the
  // avatar module "head" of the given extra part keys, ready to render.
  GXInsideAvatarModule* Avatar(const std::string& name, int32_t id, float half, const std::string& parts3d,
                               const std::string& part = "") {
    env_.Load(name, avatar_test::AvatarPackage(name, half));
    packages_.emplace_back(new GX3DPackage(env_.zip.get(), name, true));
    packages_.back()->parseScene(Json::parse(parts3d));
    modules_.push_back(env_.Make<GXInsideAvatarModule>(
        R"({"name": "head", "bsFilePath": "head.bs")" + part + "}", "2.0", nullptr, name));
    GXInsideAvatarModule* module = modules_.back().get();
    module->setPackageId(id);
    module->set3DPackage(packages_.back().get());
    instance_.reset(renderer_->createInstance(module, 0));
    return module;
  }
  Image Render(int rotation, du_zadero_human_action_t* detection) {
    GXRenderFrameContext frame;
    frame.width = kSide, frame.height = kSide, frame.rotate = rotation;
    frame.inputTexture = input_ ? input_ : (input_ = Texture(kSide, kSide, Input().data()));
    frame.outputTexture = output_ ? output_ : (output_ = Texture(kSide, kSide, nullptr));
    frame.frameIndex = frame_++;
    frame.detection = detection;
    EXPECT_EQ(instance_->render(frame), 0);
    return dz_test::ReadTexture(output_, kSide, kSide);
  }
  // A dark blue camera picture, far from the avatar's orange.
  static Image Input() {
    Image input(4 * kSide * kSide);
    for (size_t i = 0; i < input.size(); i += 4) input[i] = 10, input[i + 1] = 20, input[i + 2] = 90, input[i + 3] = 255;
    return input;
  }

  avatar_test::SceneModelLoaderScope models_;
  e3d_test::Env env_{true};  // packages read at once, as the renderer waits for them
  std::unique_ptr<Sticker3DRenderer> renderer_{new Sticker3DRenderer(true, false)};
  std::vector<std::unique_ptr<GX3DPackage>> packages_;
  std::vector<std::unique_ptr<GXInsideAvatarModule>> modules_;
  std::unique_ptr<GXRenderInstance> instance_;
  std::vector<GLuint> textures_;
  GLuint input_ = 0, output_ = 0;
  int frame_ = 0;
};

TEST_F(AvatarCompositeGL, AvatarBackgroundShowsWhereNoModelCovers) {
  const uint8_t green[4] = {0, 255, 0, 255};
  const Image input = Input();
  struct Case {
    const char* background;
    bool own;
  };
  const Case cases[] = {{R"(, "background": {"mode": "color", "color": [0, 1, 0, 1]})", true},
                        {R"(, "background": {"mode": "none"})", false},
                        {"", false}};
  int id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    renderer_.reset(new Sticker3DRenderer(true, false));
    GXInsideAvatarModule* module =
        Avatar("bg" + std::to_string(id), id, 0.05f, avatar_test::AvatarParts3d(c.background));
    ++id;
    const Image got = Render(0, nullptr);
    ASSERT_NE(renderer_->findRenderObject(module), nullptr);
    const uint8_t* corner = PixelAt(got, kSide, 2, 2);
    const uint8_t* want = c.own ? green : PixelAt(input, kSide, 2, 2);
    EXPECT_LE(Distance(corner, want), 3) << int(corner[0]) << "," << int(corner[1]) << "," << int(corner[2]);
    // The square covers the centre in either case.
    EXPECT_GT(Distance(PixelAt(got, kSide, kSide / 2, kSide / 2), want), 60);
    if (!c.own) continue;
    // A module whose package went keeps its own background too.
    module->set3DPackage(nullptr);
    const Image again = Render(0, nullptr);
    EXPECT_LE(Distance(PixelAt(again, kSide, 2, 2), green), 3);
  }
}

TEST_F(AvatarCompositeGL, HeadMaskIsWhiteAboveTheChinLineInEveryRotation) {
  const int n = 512;  // the head mask's fixed size
  const Image grey(4 * 4 * 4, 100);
  renderer_->setFigureMask(Texture(4, 4, grey.data()), 4, 4);
  e3d_test::Detection detection;
  AddChinFace(detection, 3, 960.0f, 320.0f);
  AddChinFace(detection, 7, 640.0f, 128.0f);
  struct Case {
    int rotation, key;
    float line;
  };
  // Frame 1280 high at rotation 0: chin line at y 320 of face 3 -> 0.25.
  const Case cases[] = {{0, 3, 0.25f}, {1, 3, 0.75f}, {2, 3, 0.75f}, {3, 3, 0.25f},
                        {0, 7, 0.1f},  {0, 99, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " key " << c.key);
    const GLuint mask = renderer_->renderHeadMask(detection.get(), c.rotation, 720, 1280, c.key);
    ASSERT_NE(mask, 0u);
    const Image got = dz_test::ReadTexture(mask, n, n);
    const int edge = int(c.line * n);
    for (const int y : {0, edge - 1}) EXPECT_EQ(PixelAt(got, n, 100, y)[0], 255) << "row " << y;
    for (const int y : {edge + 1, n - 1}) EXPECT_EQ(PixelAt(got, n, 100, y)[0], 100) << "row " << y;
  }
  // The Part's own case: chin line at 640 of 1280 splits the mask in half.
  e3d_test::Detection half;
  AddChinFace(half, 1, 0.0f, 640.0f);
  const Image got = dz_test::ReadTexture(renderer_->renderHeadMask(half.get(), 0, 720, 1280, 1), n, n);
  EXPECT_EQ(PixelAt(got, n, 10, 255)[1], 255);
  EXPECT_EQ(PixelAt(got, n, 10, 256)[1], 100);
}

// A figure mask of part of the upright frame (placed at an offset, 3 x 4
// frame pixels a mask pixel) makes the head mask below the chin line inside
// its box only: there it is as under a whole-frame mask of the placed value,
// elsewhere as under an empty one, whichever way the frame is turned.
TEST_F(AvatarCompositeGL, HeadMaskOfAFigureMaskOfPartOfTheFrameHoldsItInsideItsBoxOnly) {
  const int n = 512;         // the head mask's fixed size
  const int W = 48, H = 64;  // the upright frame
  auto grey = [&](int w, int h, uint8_t value) {
    Image pixels(4 * size_t(w) * h, value);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return Texture(w, h, pixels.data());
  };
  const float box[4] = {9, 12, 33, 36};  // upright frame pixels
  const int MW = 8, MH = 6;
  const float grid[4] = {box[0] * n / W, box[1] * n / H, box[2] * n / W, box[3] * n / H};
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(testing::Message() << "rotation " << rotation);
    // The chin line a quarter down the upright frame, across the box.
    const float x = rotation == 1 ? H / 4.0f : rotation == 3 ? H * 0.75f : 20.0f;
    const float y = rotation == 0 ? H / 4.0f : rotation == 2 ? H * 0.75f : 20.0f;
    e3d_test::Detection detection;
    AddChinFace(detection, 3, x, y);
    auto draw = [&](const GXMaskTexture& mask) {
      GXFrameMasks masks;
      masks.kinds[kMaskFigure] = mask;
      renderer_->setMasks(masks);
      const GLuint head = renderer_->renderHeadMask(detection.get(), rotation, W, H, 3);
      EXPECT_NE(head, 0u);
      return head ? dz_test::ReadTexture(head, n, n) : Image();
    };
    const float sx = W / 4.0f, sy = H / 4.0f;  // whole frame: 4 x 4 mask pixels
    const Image inside = draw({grey(4, 4, 150), 4, 4, 0, 0, sx, sy, 0});
    const Image outside = draw({grey(4, 4, 0), 4, 4, 0, 0, sx, sy, 0});
    const Image out = draw({grey(MW, MH, 150), MW, MH, box[0], box[1], (box[2] - box[0]) / MW,
                            (box[3] - box[1]) / MH, 0});
    dz_test::ExpectInsideBoxOnly(out, inside, outside, n, n, 0, grid, 20000, 100000);
  }
}

TEST_F(AvatarCompositeGL, HeadMaskNeedsTheFigureMaskAndAFace) {
  e3d_test::Detection detection;
  AddChinFace(detection, 3, 32.0f, 32.0f);
  {
    dztest::LogCapture log(3);
    EXPECT_EQ(renderer_->renderHeadMask(detection.get(), 0, kSide, kSide, 3), 0u);
    EXPECT_TRUE(e3d_test::HasLine(log.Lines(), "background mask not updated."));
  }
  const Image black(4 * 4 * 4, 0);
  renderer_->setFigureMask(Texture(4, 4, black.data()), 4, 4);
  e3d_test::Detection nobody;
  for (du_zadero_human_action_t* result : {static_cast<du_zadero_human_action_t*>(nullptr), nobody.get()}) {
    dztest::LogCapture log(3);
    EXPECT_EQ(renderer_->renderHeadMask(result, 0, kSide, kSide, 3), 0u);
    EXPECT_TRUE(e3d_test::HasLine(log.Lines(), "no face to update"));
  }
}

// The avatar (a square covering the frame at z = 0) behind its head plane
// takes its alpha from the head mask: white on the head's side of the chin
// line keeps it, the black figure mask beyond lets the camera picture
// through. In front of the plane, without a head depth or without a mask it
// is drawn whole. At rotation 1 the upright frame's rows are the frame's
// columns, so the line runs down the frame.
TEST_F(AvatarCompositeGL, HeadDepthCutsTheAvatarBehindItsPlaneByTheHeadMask) {
  dovoradad::HeadPoseModelHolder model = dovoradad::loadHeadPoseModel();
  ASSERT_TRUE(model);
  const auto poses = std::make_shared<dovoradad::GXPoseCalculator>();
  const Image input = Input();
  const Image black(4 * 8 * 8, 0);
  struct Case {
    const char* part;
    bool figureMask, cut;
    int rotation;
  };
  const Case cases[] = {{"", true, false, 0},
                        {R"(, "headDepth": 0.5)", true, true, 0},
                        {R"(, "headDepth": -0.5)", true, false, 0},
                        {R"(, "headDepth": 0.5)", false, false, 0},
                        {R"(, "headDepth": 0.5)", true, true, 1}};
  int id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << (c.figureMask ? "" : " without figure mask") << " rotation "
                                    << c.rotation);
    renderer_.reset(new Sticker3DRenderer(true, false));
    renderer_->setPoseCalculator(poses);
    if (c.figureMask) renderer_->setFigureMask(Texture(8, 8, black.data()), 8, 8);
    Avatar("depth" + std::to_string(id), id, 4.0f, avatar_test::AvatarParts3d(), c.part);
    instance_->setTargetId(0);  // the face below
    ++id;
    e3d_test::Detection detection;
    // The line at a quarter of the upright height; probes on either side.
    const bool turned = c.rotation == 1;
    // The avatar is placed on the face, so the face is one the head model
    // fits (its mean shape about the frame centre), with the chin line's
    // two points moved to the line.
    detection.addFace(0);
    e3d_test::SetModelFace(detection.faces.back(), model->mean_shape.data(), 32.0f, 32.0f, 1.0f);
    SetChinLine(detection.faces.back(), turned ? 16.0f : 32.0f, turned ? 32.0f : 16.0f);
    poses->updateFaces(detection.get(), c.rotation, kSide, kSide);
    const int headX = turned ? 4 : 32, headY = turned ? 32 : 4;
    const int bodyX = turned ? 48 : 32, bodyY = turned ? 32 : 48;
    const Image got = Render(c.rotation, detection.get());
    const uint8_t* head = PixelAt(got, kSide, headX, headY);
    const uint8_t* body = PixelAt(got, kSide, bodyX, bodyY);
    EXPECT_GT(Distance(head, PixelAt(input, kSide, headX, headY)), 60) << "the avatar shows on the head's side";
    if (c.cut) {
      EXPECT_LE(Distance(body, PixelAt(input, kSide, bodyX, bodyY)), 3) << "the camera picture shows beyond";
    } else {
      EXPECT_LE(Distance(body, head), 6) << "the avatar shows beyond too";
    }
  }
}

}  // namespace
