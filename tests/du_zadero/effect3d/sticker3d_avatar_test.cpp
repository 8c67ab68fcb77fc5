// Avatar driving over the real engine: the eyeball bones turn by the eye
// coefficients on their rest transforms, the head rig is recognised by its
// four bones, a frame without a face only shows the avatar, and the
// background colour's channels are clamped to a byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "de3rido/bones_clips.h"
#include "effect3d/avatar_drive_math.h"
#include "effect3d/sticker3d_renderer.h"
#include "gl_test_fixture.h"
#include "gltf_test_writer.h"
#include "gxrender_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using nlohmann::json;

// Top-level bones at x = 0.1 * (i + 1) with a strip skinned to them.
std::string BonesGltf(const std::vector<std::string>& names) {
  gxtest::GltfWriter w;
  json& d = w.doc();
  std::vector<float> positions, weights, inverse_binds;
  std::vector<uint16_t> joints;
  std::vector<uint32_t> indices;
  json nodes = json::array(), joint_ids = json::array(), roots = json::array();
  for (size_t b = 0; b < names.size(); ++b) {
    for (float x : {0.0f, 0.05f})
      for (float y : {0.0f, 0.05f}) {
        positions.insert(positions.end(), {x + 0.1f * float(b + 1), y, 0.0f});
        joints.insert(joints.end(), {uint16_t(b), 0, 0, 0});
        weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
      }
    const uint32_t v = uint32_t(4 * b);
    indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    for (int k = 0; k < 16; ++k) inverse_binds.push_back(k % 5 == 0 ? 1.0f : 0.0f);
    nodes.push_back({{"name", names[b]}, {"translation", {0.1f * float(b + 1), 0, 0}}});
    joint_ids.push_back(b);
    roots.push_back(b);
  }
  json attributes = {{"POSITION", w.AddFloats(positions, "VEC3", true)},
                     {"JOINTS_0", w.AddUShorts(joints, "VEC4")},
                     {"WEIGHTS_0", w.AddFloats(weights, "VEC4")}};
  d["meshes"] = {{{"name", "StripMesh"},
                  {"primitives", {{{"attributes", attributes}, {"indices", w.AddIndices(indices)}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "Strip"}}};
  nodes.push_back({{"name", "Strip"}, {"mesh", 0}, {"skin", 0}});
  roots.push_back(names.size());
  d["nodes"] = nodes;
  d["skins"] = {{{"joints", joint_ids}, {"inverseBindMatrices", w.AddFloats(inverse_binds, "MAT4")}}};
  d["scenes"] = {{{"nodes", roots}}};
  d["scene"] = 0;
  return w.Finish();
}

class Sticker3DAvatarGL : public dz_test::GLTest {
 protected:
  gx_render_object_t* Model(const char* name, const std::vector<std::string>& bones) {
    const std::string path = gxtest::ScratchDir() + "/" + name + ".gltf";
    const std::string text = BonesGltf(bones);
    gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    gx_render_object_t* o = nullptr;
    EXPECT_EQ(gx_create_render_object(renderer_->handle(), &o, path.c_str(), name, nullptr, 1, 1, 0), 0);
    return o;
  }
  void TearDown() override {
    renderer_.reset();
    dz_test::GLTest::TearDown();
  }
  std::unique_ptr<Sticker3DRenderer> renderer_{new Sticker3DRenderer(true, true)};
};

// Column-major local transform of a bone on slot 0.
std::array<float, 16> Local(gx_render_object_t* object, const char* bone) {
  gx_bone_matrix_t record = {};
  std::strncpy(record.name, bone, sizeof(record.name) - 1);
  EXPECT_EQ(gx_get_render_object_bone_transform(0, object, 0, &record), 0) << bone;
  std::array<float, 16> m;
  std::memcpy(m.data(), record.matrix, sizeof(record.matrix));
  return m;
}

void ExpectTurn(const std::array<float, 16>& m, int axis, float degrees, float x, const char* what) {
  const float c = std::cos(degrees * 0.017453292f), s = std::sin(degrees * 0.017453292f);
  std::array<float, 16> want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the turned plane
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
  for (const Case& k : {Case{0, 0}, Case{4, 1}}) {
    renderer_->driveEyeballs(eyes, c, k.order);
    ExpectTurn(Local(eyes, "eyeball_p_R"), k.axis, 30.0f, 0.2f, k.order == 0 ? "right, order 0" : "right, order 4");
    ExpectTurn(Local(eyes, "eyeball_p_L"), 0, 0.0f, 0.1f, "left at rest");
  }
}

TEST_F(Sticker3DAvatarGL, MissingEyeballBonesLeaveTheModelAlone) {
  gx_render_object_t* one = Model("one_eye", {"eyeball_p_L", "jaw"});
  ASSERT_NE(one, nullptr);
  float c[53] = {};
  c[8] = 1.0f;
  renderer_->driveEyeballs(one, c, 0);
  ExpectTurn(Local(one, "eyeball_p_L"), 0, 0.0f, 0.1f, "left untouched");
}

TEST_F(Sticker3DAvatarGL, HeadRigNeedsAllFourBones) {
  gx_render_object_t* rig = Model("rig", {"Bip001", "Bip001 Spine1", "Bip001 Head", "head_all_p_N"});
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
  gx_set_render_object_visibility(renderer_->handle(), avatar, 0, kGxAllSlots);
  bool fit = true;
  renderer_->driveAvatar(avatar, nullptr, fit, {0, 0, 0}, true, 1, 0);
  EXPECT_EQ(avatar->visible[0], 1);
  EXPECT_TRUE(fit);
  for (float v : renderer_->lastAvatarCoefficients()) EXPECT_EQ(v, 0.0f);
}

TEST(AvatarColourByte, ChannelsAreClampedToAByte) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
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
