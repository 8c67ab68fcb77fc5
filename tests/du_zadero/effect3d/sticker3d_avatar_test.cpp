// Avatar driving over the real engine: the eyeball bones turn by the eye
// coefficients on their rest transforms, the head rig is recognised by its
// four bones, a frame without a face only shows the avatar, and the
// background colour's channels are clamped to a byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "avatar_package_kit.h"
#include "de3rido/bones_clips.h"
#include "effect3d/avatar_drive_math.h"
#include "effect3d/sticker3d_renderer.h"
#include "gl_test_fixture.h"
#include "gxrender_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;

using avatar_test::BonesGltf;

// Loads small glTF models with chosen bone names into the renderer's engine, drives them through
// the renderer and compares the state left behind. Model writes the file and creates the object,
// BoneLocal reads a bone's matrix back, and ExpectTurn checks it against a turn about one axis.
// The colour tests load no model: one calls the clamp directly without the fixture, the other
// reads back the texture made from a colour.
class Sticker3DAvatarGL : public dz_test::GLTest {
 protected:
  // The name also forms the scratch file's path, so a repeated name overwrites the earlier file. A
  // failed load is recorded without stopping the test, because ASSERT macros need a void function;
  // callers therefore check the result for null.
  gx_render_object_t* Model(const char* name, const std::vector<std::string>& bones) {
    const std::string path = gxtest::ScratchDir() + "/" + name + ".gltf";
    const std::string text = BonesGltf(bones);
    gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    gx_render_object_t* o = nullptr;
    EXPECT_EQ(gx_create_render_object(renderer_->handle(), &o, path.c_str(), name, nullptr, 1, 1, 0), 0);
    return o;
  }
  void TearDown() override {
    // Without this reset the renderer would live until the fixture's destructor, which gtest runs
    // after TearDown, and so outlast the base class's cleanup.
    renderer_.reset();
    dz_test::GLTest::TearDown();
  }
  std::unique_ptr<Sticker3DRenderer> renderer_{new Sticker3DRenderer(true, true)};
};

using avatar_test::BoneLocal;

void ExpectTurn(const std::array<float, 16>& m, int axis, float degrees, float x, const char* what) {
  const float c = std::cos(degrees * 0.017453292f), s = std::sin(degrees * 0.017453292f);
  std::array<float, 16> want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the turned plane
  // Column-major, as the x offset at index 12 shows. Axis 0 gives a = 1 and b = 2, so 30 degrees
  // puts 0.866 at 5 and 10, 0.5 at 6 and -0.5 at 9.
  want[4 * a + a] = c, want[4 * b + b] = c, want[4 * a + b] = s, want[4 * b + a] = -s;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-5f) << what << " element " << i;
}

TEST_F(Sticker3DAvatarGL, EyeballsTurnOnTheirRestTransformsByTheRotationOrder) {
  ASSERT_NE(renderer_->handle(), nullptr);
  gx_render_object_t* eyes = Model("eyes", {"eyeball_p_L", "eyeball_p_R"});
  ASSERT_NE(eyes, nullptr);
  float c[53] = {};
  c[1] = 1.0f;  // right eye looks along the first angle only
  struct Case {
    int order, axis;
  };
  // Both passes drive the same model, so a turn added to the previous pose instead of the rest
  // transform would fail the second one.
  for (const Case& k : {Case{0, 0}, Case{4, 1}}) {
    renderer_->driveEyeballs(eyes, c, k.order);
    ExpectTurn(BoneLocal(eyes, "eyeball_p_R"), k.axis, 30.0f, 0.2f, k.order == 0 ? "right, order 0" : "right, order 4");
    ExpectTurn(BoneLocal(eyes, "eyeball_p_L"), 0, 0.0f, 0.1f, "left at rest");
  }
}

TEST_F(Sticker3DAvatarGL, MissingEyeballBonesLeaveTheModelAlone) {
  gx_render_object_t* one = Model("one_eye", {"eyeball_p_L", "jaw"});
  ASSERT_NE(one, nullptr);
  float c[53] = {};
  c[8] = 1.0f;
  renderer_->driveEyeballs(one, c, 0);
  ExpectTurn(BoneLocal(one, "eyeball_p_L"), 0, 0.0f, 0.1f, "left untouched");
}

TEST_F(Sticker3DAvatarGL, HeadRigNeedsAllFourBones) {
  gx_render_object_t* rig = Model("rig", {"Bip001", "Bip001 Spine1", "Bip001 Head", "head_all_p_N"});
  // Lacks only head_all_p_N.
  gx_render_object_t* partial = Model("partial", {"Bip001", "Bip001 Spine1", "Bip001 Head"});
  ASSERT_NE(rig, nullptr);
  ASSERT_NE(partial, nullptr);
  EXPECT_TRUE(renderer_->hasAvatarHeadRig(rig));
  EXPECT_FALSE(renderer_->hasAvatarHeadRig(partial));
  EXPECT_FALSE(renderer_->hasAvatarHeadRig(nullptr));
}

TEST_F(Sticker3DAvatarGL, WithoutAFaceTheAvatarIsOnlyShown) {
  gx_render_object_t* avatar = Model("avatar", {"eyeball_p_L", "eyeball_p_R"});
  ASSERT_NE(avatar, nullptr);
  // Hidden first, so the visible flag checked below can only come from driveAvatar.
  gx_set_render_object_visibility(renderer_->handle(), avatar, 0, kGxAllSlots);
  bool fit = true;
  renderer_->driveAvatar(avatar, nullptr, fit, {0, 0, 0}, true, 1, 0);
  EXPECT_EQ(avatar->visible[0], 1);
  EXPECT_TRUE(fit);
  for (float v : renderer_->lastAvatarCoefficients()) EXPECT_EQ(v, 0.0f);
}

TEST(AvatarColourByte, ChannelsAreClampedToAByte) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.5 scales to 127.5 and is cut to 127, not rounded. 1e30 and NaN matter because converting a
  // float outside the integer's range is undefined in C++.
  const std::pair<float, int> cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 127}, {1.0f, 255},
                                         {2.0f, 255}, {1e30f, 255}, {nan, 0}};
  for (const auto& c : cases) EXPECT_EQ(AvatarColourByte(c.first), c.second) << c.first;
}

TEST_F(Sticker3DAvatarGL, BackgroundColourTextureHoldsTheClampedColour) {
  renderer_->makeAvatarBackground(nullptr, {1.5f, -1.0f, 0.5f, 1.0f});
  ASSERT_NE(renderer_->avatarBackground().m_textureId, 0u);
  const std::vector<uint8_t> got = dz_test::ReadTexture(renderer_->avatarBackground().m_textureId, 1, 1);
  EXPECT_EQ(got, (std::vector<uint8_t>{255, 0, 127, 255}));
}

}  // namespace
