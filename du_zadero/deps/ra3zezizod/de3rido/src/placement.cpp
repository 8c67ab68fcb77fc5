// Placing the instances of a render object: whole matrices, reset, move,
// turn, scale and products, with the avatar's eye objects following slot 0.
#include <cmath>
#include <functional>

#include "de3rido/de3rido.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

// Reset, move, turn and scale do nothing on an object that has neither a model nor a node. Setting
// and multiplying matrices do not ask for this.
bool HasEntity(const gx_render_object_t* object) {
  return object->mesh_entity || object->animated_entity || object->game_object;
}

// Copies index for index without transposing, so callers must supply the element order that Mat4
// uses.
Mat4 ToMat4(const float m[16]) {
  Mat4 out;
  for (int i = 0; i < 16; ++i) out[i] = m[i];
  return out;
}

// The slot is used as an index without a check, so it must have passed Accepts first. kGxAllSlots
// reaches every matrix, including those of slots that no instance occupies.
void ForSlots(gx_render_object_t* object, int slot, const std::function<void(Mat4&)>& change) {
  if (slot == kGxAllSlots) {
    for (Mat4& m : object->matrices) change(m);
  } else {
    change(object->matrices[slot]);
  }
}

// Every slot of each eye object becomes the avatar's slot-0 matrix times
// the eye's own offset.
void FollowComponents(gx_render_handle_t* handle, gx_render_object_t* object) {
  // Only slot 0 of the avatar counts, whichever slot was changed: after a move of slot 3 alone the
  // eyes are placed where they already belonged.
  if (!object->face3d_avatar || !handle->face3d) return;
  for (int component = 0; component < 2; ++component) {
    Mat4 offset;
    gx_render_object_t* eye = handle->face3d->GetComponent(object, 0, component, &offset);
    if (eye == nullptr) continue;
    const Mat4 placed = Mat4::Multiply(object->matrices[0], offset);
    for (Mat4& m : eye->matrices) m = placed;
  }
}

bool Accepts(gx_render_handle_t* handle, gx_render_object_t* object, int slot) {
  return handle != nullptr && object != nullptr && de3rido::IsSlotOrAll(slot);
}

// Decompose, change, compose again.
void Recompose(gx_render_object_t* object, int slot, const std::function<void(Vec3&, Quat&, Vec3&)>& change) {
  ForSlots(object, slot, [&](Mat4& m) {
    Vec3 scale, translation;
    Quat rotation;
    Mat4::Decompose(m, scale, rotation, translation);
    change(scale, rotation, translation);
    m = Mat4::Compose(scale, rotation, translation);
  });
}

}  // namespace

void gx_set_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, const float m[16],
                                    int slot) {
  if (!Accepts(handle, object, slot) || m == nullptr) return;
  const Mat4 given = ToMat4(m);
  ForSlots(object, slot, [&](Mat4& target) { target = given; });
  FollowComponents(handle, object);
}

// Differs from gx_set_render_object_transform in leaving the eye objects where they are and in
// returning a result.
int gx_set_render_object_instance_matrix(gx_render_handle_t* handle, gx_render_object_t* object, const float m[16],
                                         int slot) {
  if (!Accepts(handle, object, slot) || m == nullptr) return -1;
  const Mat4 given = ToMat4(m);
  ForSlots(object, slot, [&](Mat4& target) { target = given; });
  return 0;
}

void gx_get_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, int slot, float out[16]) {
  // There is room for one matrix only, so kGxAllSlots is refused here. On refusal out is not
  // written.
  if (handle == nullptr || object == nullptr || !de3rido::IsSlot(slot) || out == nullptr) return;
  for (int i = 0; i < 16; ++i) out[i] = object->matrices[slot][i];
}

void gx_reset_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, int slot) {
  if (!Accepts(handle, object, slot) || !HasEntity(object)) return;
  ForSlots(object, slot, [](Mat4& m) { m = Mat4(); });
  FollowComponents(handle, object);
}

void gx_reset_render_object_instance_matrix(gx_render_handle_t* handle, gx_render_object_t* object, int slot) {
  if (!Accepts(handle, object, slot)) return;
  ForSlots(object, slot, [](Mat4& m) { m = Mat4(); });
}

void gx_translate_render_object(gx_render_handle_t* handle, gx_render_object_t* object, int slot, float dx, float dy,
                                float dz) {
  if (!Accepts(handle, object, slot) || !HasEntity(object)) return;
  // The shift is added to the decomposed translation, so the object's own scale and rotation do
  // not affect it. A slot at (1, 2, 3) moved by (0, 5, 0) ends at (1, 7, 3) even when it is scaled
  // by 2.
  Recompose(object, slot, [&](Vec3&, Quat&, Vec3& t) { t += Vec3(dx, dy, dz); });
  FollowComponents(handle, object);
  if (handle->shadow_ground) handle->shadow_ground->up_offset = dz;
}

void gx_rotate_render_object(gx_render_handle_t* handle, gx_render_object_t* object, int slot, float ax, float ay,
                             float az) {
  if (!Accepts(handle, object, slot) || !HasEntity(object)) return;
  // The turn is built once from the negated angles and applied to each slot. It is the left factor
  // of the product, and the order matters because quaternion products do not commute. Translation
  // is untouched, so the object turns in place.
  const Quat delta = de3rido::AxisRotationProduct(-double(ax), -double(ay), -double(az));
  Recompose(object, slot, [&](Vec3&, Quat& q, Vec3&) { q = de3rido::QuatProduct(delta, q); });
  FollowComponents(handle, object);
}

void gx_scale_render_object(gx_render_handle_t* handle, gx_render_object_t* object, int slot, float sx, float sy,
                            float sz) {
  if (!Accepts(handle, object, slot) || !HasEntity(object)) return;
  // A factor this close to zero would leave a matrix that cannot be
  // decomposed again: the whole call is refused.
  if (!(std::fabs(sx) >= kEpsilon) || !(std::fabs(sy) >= kEpsilon) || !(std::fabs(sz) >= kEpsilon)) return;
  // Factors build up over calls: 2 and then 3 on the same axis make 6.
  Recompose(object, slot, [&](Vec3& s, Quat&, Vec3&) { s = Vec3(s.x * sx, s.y * sy, s.z * sz); });
  FollowComponents(handle, object);
}

void gx_multiply_render_object_transform(gx_render_handle_t* handle, gx_render_object_t* object, const float m[16],
                                         int slot) {
  if (!Accepts(handle, object, slot) || m == nullptr) return;
  const Mat4 given = ToMat4(m);
  // The given matrix is the left factor and the slot's present matrix the right one, so repeated
  // calls accumulate, where the set functions replace.
  ForSlots(object, slot, [&](Mat4& target) { target = Mat4::Multiply(given, target); });
  FollowComponents(handle, object);
}

// Same product as above, but the eye objects do not follow.
void gx_multiply_render_object_instance_matrix(gx_render_handle_t* handle, gx_render_object_t* object,
                                               const float m[16], int slot) {
  if (!Accepts(handle, object, slot) || m == nullptr) return;
  const Mat4 given = ToMat4(m);
  ForSlots(object, slot, [&](Mat4& target) { target = Mat4::Multiply(given, target); });
}
