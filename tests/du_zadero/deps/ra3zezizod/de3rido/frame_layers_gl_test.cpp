// Shadow, sky-box and debug passes of the frame at 64x64 on a uniform grey
// background: a plate above the ground casts a shadow under an overhead
// light; six solid-colour faces seen along each axis, with and without the
// background mask; the wire boxes of the bounds and the debug items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "de3rido/frame_extras.h"
#include "de3rido_test_kit.h"
#include "flat_square_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/camera_entity.h"
#include "gxrender/debug_render.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/shadow_map.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace {

using de3rido_test::Handle;
using Image = std::vector<uint8_t>;
constexpr int kSize = 64;
constexpr uint8_t kGrey = 200;

// Points at the four bytes of pixel (x, y) in a tightly packed image: (32, 32) starts at byte 4 *
// (32 * 64 + 32) = 8320. Coordinates are not checked.
const uint8_t* At(const Image& image, int x, int y) { return &image[4 * (size_t(y) * kSize + x)]; }

class FrameLayersGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    // The base class comes first, because the textures and the program below need its GL context.
    dz_test::GLTest::SetUp();
    dir_ = gxtest::ScratchDir();
    const Image grey(kSize * kSize * 4, kGrey);
    source_ = dz_test::RawTexture(kSize, kSize, grey.data());
    destination_ = dz_test::RawTexture(kSize, kSize, nullptr);
    colour_ = gxtest::FlatColourProgram();
  }
  void TearDown() override {
    // The handle goes first: its objects' materials point at colour_, and both need the context
    // that the base class takes down last.
    handle_.reset();
    colour_.reset();
    glDeleteTextures(1, &source_);
    glDeleteTextures(1, &destination_);
    dz_test::GLTest::TearDown();
  }
  // Replaces any earlier handle together with its objects, so a test can call this again to start
  // from a new scene. Other helpers need it to have run.
  void MakeHandle(uint32_t flags) {
    handle_.reset(gx_create_render_handle(flags));
    ASSERT_NE(handle_, nullptr);
    gx_set_render_size(handle_.get(), kSize, kSize);
  }
  void LookAt(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz) {
    const float eye[3] = {ex, ey, ez}, target[3] = {tx, ty, tz}, up[3] = {ux, uy, uz};
    ASSERT_EQ(gx_set_camera_lookat(handle_.get(), eye, target, up, 1), 0);
  }
  // A red plate over [-0.5, 0.5]^2 at height z.
  gx_render_object_t* AddPlate(float z) {
    const float red[4] = {1, 0, 0, 1};
    return gxtest::AddFlatSquare(handle_.get(), dir_, "plate", 0.5f, z, colour_.get(), red);
  }
  // Draws the scene over the grey source into destination_ and returns the pixels read back. The
  // checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value. A mask of 0 means no mask texture.
  Image Frame(int front_facing = 0, uint32_t mask = 0) {
    Image read_back(kSize * kSize * 4, 0);
    EXPECT_EQ(gx_render_objects_to_texture(handle_.get(), source_, kSize, kSize, 0, 1, front_facing, 1, mask,
                                           destination_, read_back.data(), nullptr),
              0);
    // A GL error left by any pass of the frame shows up here, in the frame that caused it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return read_back;
  }

  std::string dir_;
  GLuint source_ = 0, destination_ = 0;
  std::unique_ptr<gxrender::CShader> colour_;
  Handle handle_;
  gxtest::ReportCapture reports_;
};

// The camera sees the ground z = 0 from (0, -6, 6); the plate at z = 1 hides
// the ground between y = 0.6 and 1.8, so its shadow under an overhead light
// (around the origin, the image centre) is in view.
class ShadowGL : public FrameLayersGL {
 protected:
  void Scene(int enabled, int required) {
    MakeHandle(0);
    LookAt(0, -6, 6, 0, 0, 0, 0, 0, 1);
    // The hidden strip follows from the view rays: one through the edge y = -0.5 drops 5 of its 6
    // units to the plate and meets the ground at -6 + 5.5 * 6/5 = 0.6, and the edge y = 0.5 gives
    // -6 + 6.5 * 6/5 = 1.8.
    plate_ = AddPlate(1.0f);
    gx_set_light_position(handle_.get(), 0, 0, 0, 5);
    handle_->lights[0].direction[0] = 0;
    handle_->lights[0].direction[1] = 0;
    // The direction points from the ground up towards the light, not along its rays.
    handle_->lights[0].direction[2] = 1;
    // Set before the shadow resources can exist, so the handle must remember the value and give it
    // to the ground once that is made.
    gx_set_shadow_intensity(handle_.get(), 0.5f);
    gx_set_shadow_state(handle_.get(), enabled, required);
  }
  // The light looks straight down: its up vector must not be its axis.
  void LightUpAlongY() {
    // Needs an existing shadow map, so callers check for one first. With the up vector parallel to
    // the light's axis the view basis would collapse to zero.
    const float up[3] = {0, 1, 0};
    handle_->shadow_map->SetUp(up);
  }
  gx_render_object_t* plate_ = nullptr;
};

TEST_F(ShadowGL, GroundUnderThePlateDarkensByTheIntensity) {
  Scene(1, 1);
  ASSERT_NE(handle_->shadow_map, nullptr) << "enabled and required make the resources at once";
  ASSERT_NE(handle_->shadow_ground, nullptr);
  EXPECT_FLOAT_EQ(handle_->shadow_ground->intensity, 0.5f);
  LightUpAlongY();
  const Image image = Frame();
  // An intensity of 0.5 leaves 200 * (1 - 0.5) = 100 of the background.
  EXPECT_NEAR(At(image, 32, 32)[0], kGrey / 2, 3) << "shadow centre";
  EXPECT_NEAR(At(image, 32, 32)[1], kGrey / 2, 3);
  EXPECT_NEAR(At(image, 4, 4)[0], kGrey, 1) << "open ground";
  EXPECT_NEAR(At(image, 60, 4)[1], kGrey, 1);
  // Light 0 sits over the fitted target at its old distance.
  EXPECT_NEAR(handle_->lights[0].position[2], 5.0f, 1e-4f);
  // The ground pass leaves blending and depth writes as it found them.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // Nothing visible: no shadow, and the scene has no depth.
  gx_set_render_object_visibility(handle_.get(), plate_, 0, kGxAllSlots);
  const Image empty = Frame();
  EXPECT_NEAR(At(empty, 32, 32)[0], kGrey, 1);
  float depth = 0;
  ASSERT_EQ(gx_get_scene_depth(handle_.get(), &depth), 0);
  // The call still answers 0. As depth started at 0, the infinity must have been written by the
  // call, and it tells an empty scene from one at depth zero.
  EXPECT_EQ(depth, -std::numeric_limits<float>::infinity());
}

TEST_F(ShadowGL, EnabledAndRequiredDecideWhenResourcesAreMadeAndTheGroundDrawn) {
  struct Case {
    int enabled, required;
    // Resources are made at once only when both switches are on; with one of them they wait for
    // the first frame. The ground is drawn whenever enabled is set, so required alone prepares the
    // map but leaves the picture unchanged.
    bool made_at_once, ground_drawn;
  } cases[] = {{1, 0, false, true}, {0, 1, false, false}, {1, 1, true, true}, {0, 0, false, false}};
  for (const Case& c : cases) {
    Scene(c.enabled, c.required);
    EXPECT_EQ(handle_->shadow_map != nullptr, c.made_at_once) << c.enabled << c.required;
    // This first frame may be the one that creates the map. Its light up vector can only be set
    // afterwards, so the picture is taken again before it is judged.
    Image image = Frame();
    const bool made = handle_->shadow_map != nullptr;
    EXPECT_EQ(made, c.enabled || c.required) << c.enabled << c.required;
    if (made) {
      LightUpAlongY();
      image = Frame();
    }
    // The margin of 20 lies well between the two outcomes, about 100 in shadow and 200 on open
    // ground.
    const bool dark = At(image, 32, 32)[0] < kGrey - 20;
    EXPECT_EQ(dark, c.ground_drawn) << c.enabled << c.required;
  }
}

TEST_F(ShadowGL, LightWithoutDirectionMovesOntoTheTarget) {
  Scene(1, 1);
  handle_->lights[0].direction[2] = 0;
  Frame();
  const float* target = handle_->shadow_map->GetTarget();
  // With a zero direction there is nothing to offset along, so the light lands exactly on the
  // target whatever its distance was.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(handle_->lights[0].position[k], target[k]) << k;
  gx_set_shadow_intensity(nullptr, 0.3f);  // ignored
  gx_set_shadow_state(nullptr, 1, 1);
}

// Faces in the cube-map order +x, -x, +y, -y, +z, -z.
const uint8_t kFaceColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

class SkyBoxGL : public FrameLayersGL {
 protected:
  // Fills six faces with one colour each. small_face makes one face 4 pixels wide instead of 8 and
  // null_face removes one face's pixels; -1 means none. faces_ points into pixels_, so the pixel
  // buffers must stay untouched until the load call has returned.
  void LoadFaces(const uint8_t colours[6][3], int small_face = -1, int null_face = -1) {
    for (int f = 0; f < 6; ++f) {
      const int side = f == small_face ? 4 : 8;
      pixels_[f].assign(size_t(side) * side * 4, 255);
      // Copies three bytes per pixel and leaves the fourth at 255, so the faces are opaque.
      for (int i = 0; i < side * side; ++i) std::memcpy(&pixels_[f][4 * i], colours[f], 3);
      faces_[f] = gx_memory_image_t{};
      faces_[f].pixels = f == null_face ? nullptr : pixels_[f].data();
      faces_[f].width = faces_[f].height = side;
      faces_[f].size = pixels_[f].size();
    }
  }
  void ExpectColour(const uint8_t* pixel, const uint8_t* want, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], want[c], 2) << what << " channel " << c;
  }
  Image pixels_[6];
  gx_memory_image_t faces_[6];
};

TEST_F(SkyBoxGL, EachAxisShowsItsFaceAndTheMaskLimitsTheSky) {
  MakeHandle(0);
  gx_set_background_mask_enabled(handle_.get(), 1);
  EXPECT_TRUE(gx_is_background_mask_enabled(handle_.get()));
  LoadFaces(kFaceColours);
  ASSERT_EQ(gx_load_skybox_from_faces(handle_.get(), faces_, "sky", 1.0f, 0), 0);
  struct View {
    // The views follow the face order, so index f serves both tables. Looking along y needs z as
    // up, because an up vector parallel to the view has no defined sideways direction.
    float dx, dy, dz, ux, uy, uz;
  } views[] = {{1, 0, 0, 0, 1, 0}, {-1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1},
               {0, -1, 0, 0, 0, 1}, {0, 0, 1, 0, 1, 0}, {0, 0, -1, 0, 1, 0}};
  for (int f = 0; f < 6; ++f) {
    const View& v = views[f];
    LookAt(3, 4, 5, 3 + v.dx, 4 + v.dy, 5 + v.dz, v.ux, v.uy, v.uz);  // the position does not matter
    // The mask is enabled but no mask texture is passed, and the sky must still reach the image
    // centre.
    const Image image = Frame();
    ExpectColour(At(image, 32, 32), kFaceColours[f], "face");
  }

  // Right half background: the sky there only; the front camera mirrors it.
  Image mask(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = kSize / 2; x < kSize; ++x) std::memset(&mask[4 * (size_t(y) * kSize + x)], 255, 4);
  const GLuint mask_texture = dz_test::RawTexture(kSize, kSize, mask.data());
  // Looks along +x, so face 0 is the expected sky from here to the end of the test.
  LookAt(0, 0, 0, 1, 0, 0, 0, 1, 0);
  const uint8_t grey[3] = {kGrey, kGrey, kGrey};
  Image image = Frame(0, mask_texture);
  ExpectColour(At(image, 48, 32), kFaceColours[0], "masked sky");
  ExpectColour(At(image, 16, 32), grey, "background");
  // Front-facing mirrors the picture: column x takes the place of 63 - x, so the sky of the right
  // half now covers column 16.
  image = Frame(1, mask_texture);
  ExpectColour(At(image, 16, 32), kFaceColours[0], "mirrored sky");
  ExpectColour(At(image, 48, 32), grey, "mirrored background");
  glDeleteTextures(1, &mask_texture);

  // Failed loads keep the sky box drawing.
  for (int broken : {0, 1}) {
    // The first round gives face 2 no pixels, the second makes face 3 smaller than the rest; both
    // must be refused with the same message.
    LoadFaces(kFaceColours, broken ? 3 : -1, broken ? -1 : 2);
    // Without this the message from the first round would also satisfy the second.
    reports_.Clear();
    EXPECT_EQ(gx_load_skybox_from_faces(handle_.get(), faces_, "bad", 1.0f, 0), -1);
    EXPECT_TRUE(reports_.Contains("fail to creat cube map from bad.")) << broken;
  }
  EXPECT_EQ(gx_load_skybox_from_file(handle_.get(), (dir_ + "/missing.png").c_str(), 0, 1.0f), -1);
  image = Frame();
  ExpectColour(At(image, 32, 32), kFaceColours[0], "previous sky");

  ASSERT_EQ(gx_release_skybox(handle_.get()), 0);
  image = Frame();
  // Releasing uncovers the source image again, although the background mask is still enabled.
  ExpectColour(At(image, 32, 32), grey, "no sky");
  EXPECT_EQ(gx_release_skybox(nullptr), -2);
  EXPECT_EQ(gx_load_skybox_from_faces(nullptr, faces_, "sky", 1.0f, 0), -1);
}

TEST_F(FrameLayersGL, BoundsAreDrawnThickThenTheLineWidthIsBackToOne) {
  MakeHandle(1u << 6);
  LookAt(0, 0, 8, 0, 0, 0, 0, 1, 0);
  gx_render_object_t* plate = AddPlate(0.0f);
  ASSERT_NE(plate, nullptr);
  // Without the tilt the plate at z = 0 would have equal z bounds, and the near and far corners
  // could not be told apart below.
  gx_rotate_render_object(handle_.get(), plate, 0, 30.0f, 0.0f, 0.0f);  // tilted: the box has depth
  const Image with_box = Frame();
  GLfloat width = 0;
  // Line width is GL state that outlives the frame, so a wide setting left behind would thicken
  // lines drawn later.
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  // Along the column through the plate's centre the box's edges cover
  // several rows each.
  int changed = 0;
  for (int y = 0; y < kSize; ++y) {
    const uint8_t* p = At(with_box, 32, y);
    // Counts pixels that are neither the grey background nor the plate's pure red; what remains in
    // this column is the wire box.
    changed += !(p[0] == kGrey && p[1] == kGrey) && !(p[0] == 255 && p[1] == 0 && p[2] == 0);
  }
  // Two edges 6 pixels wide could cover 12 rows, so 8 leaves room for rasterisation and for the
  // slant of the view.
  EXPECT_GE(changed, 8) << "two edges of width 6";

  // The wire box holds the scene box's corners in its fixed order, joined by
  // its twelve edges.
  ASSERT_NE(handle_->debug_box, nullptr);
  const gxrender::MeshBuffer* lines = handle_->debug_box->mesh_entity->mesh()->meshGroup->meshes[0];
  EXPECT_EQ(lines->primitive_mode, GLenum(GL_LINES));
  const gxrender::Vec3 a = handle_->scene_bounds.min, b = handle_->scene_bounds.max;
  ASSERT_LT(a.z, b.z) << "a box with depth shows the corner order";
  // Corner 0 is the minimum and corner 4 the maximum. Corners 0 to 3 share a.y and 4 to 7 share
  // b.y.
  const float corners[8][3] = {{a.x, a.y, a.z}, {a.x, a.y, b.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z},
                               {b.x, b.y, b.z}, {a.x, b.y, b.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z}};
  ASSERT_EQ(lines->vertices.size(), 8u);
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(lines->vertices[k].position[c], corners[k][c]) << k;
  // Each pair differs along one axis: the first four edges run round the a.y side, the next four
  // round the b.y side, and the last four join the two, as in 5-1. That makes 24 indices for
  // twelve lines.
  const std::vector<uint32_t> edges = {0, 1, 1, 3, 3, 2, 2, 0, 7, 5, 5, 4, 4, 6, 6, 7, 5, 1, 7, 0, 6, 2, 4, 3};
  EXPECT_EQ(lines->indices, edges);
}

TEST_F(FrameLayersGL, DebugItemsAreForwarded) {
  MakeHandle(0);
  gx_set_debug_render_enabled(handle_.get(), 1);
  EXPECT_TRUE(gx_is_debug_render_enabled(handle_.get()));
  // Enabling sets up the renderer at once, so items can be created before the first frame.
  EXPECT_TRUE(handle_->debug_renderer->initialized());
  gx_create_debug_item(handle_.get(), "pts", gxrender::kDebugPoints, 10, gxrender::kDebugPositionOnly,
                       gxrender::kDebugCameraPass, 0);
  const float xyz[6] = {0, 0, 0, 1, 1, 1};
  // Six floats make two positions of three, which is the count expected on the item below.
  gx_set_debug_item_vertices(handle_.get(), "pts", xyz, 6, 2);
  gx_set_debug_item_size(handle_.get(), "pts", 3.0f);
  gx_set_debug_item_color(handle_.get(), "pts", 0.1f, 0.2f, 0.3f, 0.4f);
  gx_set_debug_item_visible(handle_.get(), "pts", 0);
  gxrender::DebugObject* item = handle_->debug_renderer->FindObject("pts");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->vertex_count, 2);
  EXPECT_EQ(item->size, 3.0f);
  EXPECT_EQ(item->color[2], 0.3f);
  EXPECT_FALSE(item->visible);
  Frame();
  EXPECT_EQ(gx_draw_debug_items(handle_.get()), 0);
  gx_hide_transient_debug_items(handle_.get());
  // Hiding empties the item but does not remove it: it can still be found by name, now with no
  // vertices.
  EXPECT_EQ(handle_->debug_renderer->FindObject("pts")->vertex_count, 0);
  gx_remove_debug_item(handle_.get(), "pts");
  EXPECT_EQ(handle_->debug_renderer->FindObject("pts"), nullptr);
  // A null name must be tolerated; the draw call with a null handle answers -1.
  gx_set_debug_item_size(handle_.get(), nullptr, 1.0f);
  EXPECT_EQ(gx_draw_debug_items(nullptr), -1);

  // The pose moves the debug renderer's camera; reset puts it back.
  gxrender::CCameraEntity* camera = handle_->debug_renderer->debug_camera();
  ASSERT_NE(camera, nullptr);
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  gx_set_debug_object_pose(handle_.get(), eye, target, up, nullptr);
  EXPECT_NEAR(camera->GetPosition().z, 5.0f, 1e-5f);
  EXPECT_NEAR(camera->GetPosition().x, 0.0f, 1e-5f);
  gx_set_debug_object_pose(handle_.get(), nullptr, target, up, nullptr);  // ignored
  gx_reset_debug_object(handle_.get());
  // The reset restores a fixed pose, with 3 for x and z and a field of view of 30, and not the
  // pose that was set before.
  EXPECT_NEAR(camera->GetPosition().x, 3.0f, 1e-5f);
  EXPECT_NEAR(camera->GetPosition().z, 3.0f, 1e-5f);
  EXPECT_NEAR(camera->GetFov(), 30.0f, 1e-5f);
  gx_set_debug_render_enabled(handle_.get(), 0);
  // Disabling shuts the renderer down but keeps the object itself, so the handle's pointer can
  // still be used here.
  EXPECT_FALSE(handle_->debug_renderer->initialized());
}

}  // namespace
