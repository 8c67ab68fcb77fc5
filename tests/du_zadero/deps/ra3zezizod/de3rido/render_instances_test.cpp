// Instance slots, ids and visibility of render objects, their release by
// pointer, the sort, and the avatar's eye objects following visibility.
#include <gtest/gtest.h>

#include "de3rido_test_kit.h"
#include "gxrender/meta_scene.h"
#include "gxrender_test_kit.h"

namespace {

using de3rido_test::AddNodeObject;
using de3rido_test::Handle;

// Gives each test a fresh handle, and keeps the nodes alive in nodes_ while the render objects
// made from them are in use. The capture is declared last, so it starts after the handle exists
// and leaves out what creation reports.
class RenderInstances : public ::testing::Test {
 protected:
  Handle handle_{gx_create_render_handle(545)};
  std::vector<std::unique_ptr<gxrender::GameObject>> nodes_;
  gxtest::ReportCapture reports_;
};

TEST_F(RenderInstances, SlotsFromCreationToTheLimit) {
  gx_render_object_t* o = AddNodeObject(handle_.get(), "o", nodes_);
  // A new object already owns slot 0, and that slot is visible. The loop below can therefore add
  // nine more before the limit of ten.
  EXPECT_EQ(o->instances, std::set<int>{0});
  EXPECT_EQ(o->visible[0], 1);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(o->visible[i], 0);
  EXPECT_EQ(o->instance_ids[0], 0);
  EXPECT_EQ(o->projection, 1);
  for (int want = 1; want < 10; ++want) {
    int slot = -1;
    // A node without a skinned renderer keeps its slot and says why.
    ASSERT_EQ(gx_create_render_object_instance(handle_.get(), o, &slot), 0);
    EXPECT_EQ(slot, want);
    EXPECT_EQ(o->visible[slot], 1);
  }
  EXPECT_TRUE(reports_.Contains("render object has no CAnimatedMeshEntity"));
  int slot = -1;
  // All ten slots are taken, so the call fails and adds none.
  EXPECT_EQ(gx_create_render_object_instance(handle_.get(), o, &slot), -1);
  EXPECT_EQ(reports_.Count("==== de3rido error ==== [gx_create_render_object_instance] render object only support "
                           "10 instance"),
            1);

  // The lowest free slot is handed out again.
  for (int s : {3, 5, 6, 7, 8, 9}) ASSERT_EQ(gx_destroy_render_object_instance(handle_.get(), s, o), 0);
  EXPECT_EQ(o->visible[3], 0);
  ASSERT_EQ(gx_create_render_object_instance(handle_.get(), o, &slot), 0);
  // Slots 3 and 5 to 9 are free at this point, and 3 is the lowest.
  EXPECT_EQ(slot, 3);
  // Slot 9 was released in the loop above, so a second release is refused with a report.
  EXPECT_EQ(gx_destroy_render_object_instance(handle_.get(), 9, o), -1);
  EXPECT_TRUE(reports_.Contains("render object has no this instance:9"));
  EXPECT_EQ(gx_create_render_object_instance(nullptr, o, &slot), -1);
  EXPECT_EQ(gx_create_render_object_instance(handle_.get(), nullptr, &slot), -1);
}

TEST_F(RenderInstances, DestroyingTheLastSlotDestroysTheObject) {
  gx_render_object_t* o = AddNodeObject(handle_.get(), "o", nodes_);
  // Slot 0 is the sole slot here, so the object goes with it. The pointer o must not be used after
  // this call.
  ASSERT_EQ(gx_destroy_render_object_instance(handle_.get(), 0, o), 0);
  EXPECT_TRUE(handle_->render_objects.empty());
}

TEST_F(RenderInstances, IdsAndVisibilityTables) {
  gx_render_object_t* o = AddNodeObject(handle_.get(), "o", nodes_);
  // Ids of zero or below are replaced by the slot number: 0 in slot 4 is stored as 4, and -5 in
  // slot 6 as 6. Slots 10 and -1 are refused.
  const struct {
    int id, slot, result, stored;
  } ids[] = {{42, 4, 0, 42}, {0, 4, 0, 4}, {-5, 6, 0, 6}, {3, 10, -1, 10}, {3, -1, -1, 0}};
  for (const auto& c : ids) {
    EXPECT_EQ(gx_set_render_object_instance_id(handle_.get(), o, c.id, c.slot), c.result) << c.slot;
    // The refused rows have slots outside the table, so reading instance_ids for them would run
    // past its ends. Their stored column is not used.
    if (c.result == 0) {
      EXPECT_EQ(o->instance_ids[c.slot], c.stored);
    }
  }
  // Slot 10, one past the last, means every slot at once. The id setter above refuses the same
  // number.
  gx_set_render_object_visibility(handle_.get(), o, 1, 10);
  for (uint8_t v : o->visible) EXPECT_EQ(v, 1);
  gx_set_render_object_visibility(handle_.get(), o, 0, 2);
  EXPECT_EQ(o->visible[2], 0);
  // 11 and -1 are neither a slot nor the "all" value, so both setters must leave the table as it
  // is.
  for (int bad : {11, -1}) {
    gx_set_render_object_visibility(handle_.get(), o, 0, bad);
    gx_set_render_object_instance_visible(handle_.get(), o, 0, bad);
  }
  EXPECT_EQ(o->visible[0], 1);
  EXPECT_TRUE(reports_.Contains("gx_set_render_object_visibility input param invalid"));
  gx_set_render_object_instance_visible(handle_.get(), o, 0, 10);
  for (uint8_t v : o->visible) EXPECT_EQ(v, 0);
}

TEST_F(RenderInstances, EyeObjectsFollowAvatarVisibility) {
  // Shared between the test and the handle, so the test can still read what the bridge recorded
  // after the avatar is gone.
  auto bridge = std::make_shared<de3rido_test::TwoEyeBridge>();
  handle_->face3d = bridge;
  gx_render_object_t* avatar = AddNodeObject(handle_.get(), "avatar", nodes_);
  bridge->eyes[0] = AddNodeObject(handle_.get(), "left", nodes_);
  bridge->eyes[1] = AddNodeObject(handle_.get(), "right", nodes_);
  // Marks the object as an avatar, which is what makes the visibility setter pass its change on to
  // the eye objects.
  avatar->face3d_avatar = 1;
  gx_set_render_object_visibility(handle_.get(), avatar, 1, 10);
  for (gx_render_object_t* eye : bridge->eyes) {
    for (uint8_t v : eye->visible) EXPECT_EQ(v, 1);
  }
  gx_set_render_object_instance_visible(handle_.get(), avatar, 0, 4);
  EXPECT_EQ(bridge->eyes[0]->visible[4], 1) << "the plain setter leaves the eyes";
  // Releasing an avatar drops its face data of every slot.
  ASSERT_EQ(gx_destroy_render_object(handle_.get(), avatar), 0);
  // One removal with slot 10, the "all slots" value, rather than ten single ones.
  EXPECT_EQ(bridge->removed, std::vector<int>{10});
}

TEST_F(RenderInstances, DestroyRemovesByPointerAndRefusesStrangers) {
  // Clones share their node's name: the one asked for goes, not the first.
  gx_render_object_t* first = AddNodeObject(handle_.get(), "twin", nodes_);
  gx_render_object_t* second = AddNodeObject(handle_.get(), "twin", nodes_);
  ASSERT_EQ(gx_destroy_render_object(handle_.get(), second), 0);
  ASSERT_EQ(handle_->render_objects.size(), 1u);
  EXPECT_EQ(handle_->render_objects[0], first);

  // Lives on the stack, so the handle has to refuse it before any attempt to free it.
  gx_render_object_t stranger;
  EXPECT_EQ(gx_destroy_render_object(handle_.get(), &stranger), -1);
  EXPECT_TRUE(reports_.Contains("is not loaded in this handle"));
  EXPECT_EQ(gx_destroy_render_object(handle_.get(), nullptr), -1);
  EXPECT_EQ(handle_->render_objects.size(), 1u);
}

TEST_F(RenderInstances, SortPutsSceneObjectsFirstByRenderOrder) {
  gxrender::MetaScene late, early;
  late.render_order = 50;
  early.render_order = 0;
  // Added in the reverse of the expected order, so a sort that did nothing would fail. Objects
  // without a scene go last.
  gx_render_object_t* plain = AddNodeObject(handle_.get(), "plain", nodes_);
  gx_render_object_t* in_late = AddNodeObject(handle_.get(), "late", nodes_);
  gx_render_object_t* in_early = AddNodeObject(handle_.get(), "early", nodes_);
  in_late->metascene = &late;
  in_early->metascene = &early;
  de3rido::SortRenderObjects(handle_.get());
  const std::vector<gx_render_object_t*> want = {in_early, in_late, plain};
  EXPECT_EQ(handle_->render_objects, want);
  // The handle must not release scenes it does not own.
  in_late->metascene = in_early->metascene = nullptr;
}

TEST_F(RenderInstances, OccluderListOperations) {
  EXPECT_EQ(gx_remove_face_occluder(nullptr, nullptr), -2);
  EXPECT_EQ(gx_remove_face_occluder(handle_.get(), nullptr), -1);
  gx_render_object_t stranger;
  EXPECT_EQ(gx_remove_face_occluder(handle_.get(), &stranger), -1);
  EXPECT_EQ(reports_.Count("==== de3rido error ==== no occlude object to remove."), 1);
  // Not deleted by the test: once in the handle's list, it belongs to the handle.
  auto* occluder = new gx_render_object_t();
  handle_->occluders.push_back(occluder);
  for (uint8_t& v : occluder->visible) v = 1;
  EXPECT_EQ(gx_hide_all_face_occluders(handle_.get()), 0);
  for (uint8_t v : occluder->visible) EXPECT_EQ(v, 0);
  EXPECT_EQ(gx_hide_all_face_occluders(nullptr), -2);
  // Releasing every render object leaves the occluders alone.
  gx_release_all_render_objects(handle_.get());
  EXPECT_EQ(handle_->occluders.size(), 1u);
  EXPECT_EQ(gx_remove_face_occluder(handle_.get(), occluder), 0);
  EXPECT_TRUE(handle_->occluders.empty());
  // A null handle gives -1 here, but -2 in the two occluder calls tested above.
  EXPECT_EQ(gx_remove_all_face_occluders(nullptr), -1);
}

TEST_F(RenderInstances, UserValuesAndReadiness) {
  gx_render_object_t* o = AddNodeObject(handle_.get(), "o", nodes_);
  EXPECT_EQ(gx_set_render_object_user_values(handle_.get(), o, 9, 0.5f), 0);
  EXPECT_EQ(o->user_int, 9);
  EXPECT_EQ(o->user_float, 0.5f);
  EXPECT_EQ(gx_set_render_object_user_values(handle_.get(), nullptr, 1, 1), -1);
  EXPECT_EQ(gx_is_render_object_ready(handle_.get(), o), 1);
  EXPECT_EQ(gx_is_render_object_ready(handle_.get(), nullptr), 0);
  // With nothing to check the answer is 1, whereas the readiness query says 0 for a null object.
  EXPECT_EQ(gx_check_render_object_assets(nullptr, nullptr), 1);
  // Has neither a node nor a mesh, so it never counts as ready.
  gx_render_object_t empty;
  EXPECT_EQ(gx_is_render_object_ready(handle_.get(), &empty), 0);
}

}  // namespace

namespace {

// Records which objects lose their face data, in order.
class RecordingBridge : public de3rido_test::TwoEyeBridge {
 public:
  std::vector<std::string> names;
  // Takes the name first, while the object is still alive, then forwards to the base class, which
  // records the slot.
  void RemoveFace3DData(gx_render_object_t* object, int slot) override {
    names.push_back(object->name);
    TwoEyeBridge::RemoveFace3DData(object, slot);
  }
};

TEST(RenderHandleTeardown, ObjectsThenOccludersDropTheirFaceData) {
  auto bridge = std::make_shared<RecordingBridge>();
  std::vector<std::unique_ptr<gxrender::GameObject>> nodes;
  // A raw pointer instead of the Handle wrapper, because the test must choose the moment of
  // destruction and look at the bridge afterwards.
  gx_render_handle_t* handle = gx_create_render_handle(0);
  handle->face3d = bridge;
  AddNodeObject(handle, "avatar", nodes)->face3d_avatar = 1;
  AddNodeObject(handle, "plain", nodes);
  // Given the avatar mark like the first object, so the handle must drop its face data too. The
  // plain object has no mark and must not appear among the names.
  auto* occluder = new gx_render_object_t();
  occluder->name = "mask";
  occluder->face3d_avatar = 1;
  handle->occluders.push_back(occluder);
  gx_destroy_render_handle(handle);
  EXPECT_EQ(bridge->names, (std::vector<std::string>{"avatar", "mask"}));
  EXPECT_EQ(bridge->removed, (std::vector<int>{10, 10}));
  EXPECT_EQ(bridge.use_count(), 1) << "the handle let go of the bridge";
}

}  // namespace
