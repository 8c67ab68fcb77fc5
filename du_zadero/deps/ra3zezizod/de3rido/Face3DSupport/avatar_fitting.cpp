// Fitting an avatar instance to a tracked face once per frame: expression,
// head turn and eye rotation; and resetting its expression.
#include <algorithm>
#include <cmath>

#include "de3rido/de3rido_avatar.h"
#include "face3d_support.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

// Column-major rotations of an angle in degrees, converted to radians in
// double and rounded to float before the sine and cosine.
void AngleOf(float degrees, float& c, float& s) {
  // The result is not exact: 90 degrees gives a cosine of about -4.4e-8, not 0.
  const float radians = float(double(degrees) * 3.141592653589793 / 180.0);
  c = std::cos(radians);
  s = std::sin(radians);
}

// A positive angle turns y towards z. RotationY turns z towards x and RotationZ turns x towards y,
// all three right-handed.
Mat4 RotationX(float a) {
  float c, s;
  AngleOf(a, c, s);
  Mat4 m;
  m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
  return m;
}

Mat4 RotationY(float a) {
  float c, s;
  AngleOf(a, c, s);
  Mat4 m;
  m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
  return m;
}

Mat4 RotationZ(float a) {
  float c, s;
  AngleOf(a, c, s);
  Mat4 m;
  m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
  return m;
}

// The eye angles G and H on the axes the mode names.
void EyeAxes(int mode, float g, float h, float& x, float& y, float& z) {
  // Any mode outside 1 to 5, 0 included, takes the default. With g = 12 and h = -6, mode 4 gives
  // (-6, 12, 0) and the default gives (12, 0, -6).
  switch (mode) {
    case 1: x = g, y = h, z = 0; break;
    case 2: x = 0, y = g, z = h; break;
    case 3: x = 0, y = h, z = g; break;
    case 4: x = h, y = g, z = 0; break;
    case 5: x = h, y = 0, z = g; break;
    default: x = g, y = 0, z = h; break;
  }
}

}  // namespace

namespace de3rido {

// Angles are in degrees. The product X * Y * Z turns a vector about z first, then y, then x;
// changing the order changes the result as soon as two angles are nonzero.
Mat4 EyeRotation(float x, float y, float z) {
  return Mat4::Multiply(Mat4::Multiply(RotationX(x), RotationY(y)), RotationZ(z));
}

// Looks for an entity on the object itself, then for a skinned renderer and last for a plain one.
// An object with both kinds of entity is refused, since either could be meant. The returned
// pointer is borrowed: the entity's shared pointer keeps the mesh alive.
CAssimpMesh* GetFittingMesh(gx_render_object_t* avatar) {
  if (avatar == nullptr) return nullptr;
  if (avatar->mesh_entity && avatar->animated_entity) {
    GX3D_REPORT("==== de3rido error ==== Ambiguous mesh data.");
    return nullptr;
  }
  if (avatar->mesh_entity) return avatar->mesh_entity->mesh().get();
  if (avatar->animated_entity) return avatar->animated_entity->mesh().get();
  if (avatar->game_object == nullptr) return nullptr;
  MeshRenderer* renderer = avatar->game_object->FindSkinnedMeshRenderer();
  if (renderer == nullptr) renderer = avatar->game_object->FindMeshRenderer();
  CMeshEntity* entity = renderer ? renderer->GetMeshEntity() : nullptr;
  return entity ? entity->mesh().get() : nullptr;
}

}  // namespace de3rido

// Fits the expression, then turns the head and the eyes. The eye step changes `coefficients` in
// place, so the caller has to supply fresh values for each frame. The return value is that of the
// expression fit, even when the eyes are turned after it.
int gx_fit_avatar_model(gx_render_handle_t* handle, int slot, gx_render_object_t* avatar, int apply_head_pose,
                        const float* head_pose, float* coefficients, int mode) {
  if (handle == nullptr) return -6;
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (avatar == nullptr || !avatar->face3d_avatar || support == nullptr || !de3rido::IsSlotOrAll(slot)) {
    GX3D_REPORT("==== de3rido error ==== render handle is not face3d obj, %d", __LINE__);
    return -1;
  }
  if (coefficients == nullptr) {
    GX3D_REPORT("==== de3rido error ==== input expression is invalid while fit avatar model");
    return -1;
  }
  // Face data lives on slots 0-9; "all" fits slot 0's.
  const int data_slot = slot == kGxAllSlots ? 0 : slot;
  Face3DPose pose;
  int result;
  // A model with its own blend shapes is fitted through its renderer; otherwise the fit works on
  // the mesh itself.
  if (SkinnedMeshRenderer* renderer = de3rido::BlendShapeRenderer(avatar)) {
    result = support->FitExpression(coefficients, data_slot, avatar, renderer, &pose);
  } else {
    result = support->FitMesh(coefficients, data_slot, avatar, de3rido::GetFittingMesh(avatar));
  }
  // Without a head pose the head stays as it is.
  if (apply_head_pose && support->fitting_state() == 3 && head_pose != nullptr) {
    // Back to the identity first (objects with an entity only), eyes following.
    gx_reset_render_object_transform(handle, avatar, slot);
    gx_rotate_render_object(handle, avatar, slot, head_pose[0], head_pose[1], head_pose[2]);
  }
  // Eyes are turned only as a pair. If either is missing the call ends here, with the coefficients
  // unchanged.
  Face3DComponent* eyes[2] = {support->GetComponent(data_slot, avatar, 0), support->GetComponent(data_slot, avatar, 1)};
  if (eyes[0] == nullptr || eyes[1] == nullptr || eyes[0]->object == nullptr || eyes[1]->object == nullptr) {
    return result;
  }
  float* c = coefficients;
  // Values up to 0.25 count as zero and larger ones shrink by that much. This comes after the fit,
  // which saw the full values. Reusing the array would subtract again: 0.6 becomes 0.35, then 0.1,
  // then 0.
  c[8] = std::max(c[8] - 0.25f, 0.0f);
  c[1] = std::max(c[1] - 0.25f, 0.0f);
  // Averages the two eyes and scales to degrees: with c[8] and c[1] at 0.4 after the subtraction
  // and c[11] and c[4] at 0, g is 0.8 * 0.5 * 30 = 12.
  const float g = (c[8] - c[11] + c[1] - c[4]) * 0.5f * 30.0f;
  const float h = (c[9] - c[10] + c[3] - c[2]) * 0.5f * 30.0f;
  Mat4 head;
  if (head_pose != nullptr) head = de3rido::EyeRotation(-head_pose[0], -head_pose[1], -head_pose[2]);
  float x, y, z;
  EyeAxes(mode, g, h, x, y, z);
  const Mat4 turn = de3rido::EyeRotation(x, y, z);
  for (Face3DComponent* eye : eyes) {
    gx_render_object_t* object = eye->object;
    if (object->game_object != nullptr) {
      GameObject* node = object->game_object;
      // Goes into the node's initial frame, turns there and comes back, so the eye spins about its
      // own centre. For a node initially at (3, 0, 0), that point maps to the origin, stays there
      // under the turn and returns to (3, 0, 0).
      eye->local = Mat4::Multiply(Mat4::Multiply(node->GetInitialWorldMatrix(), turn),
                                  node->GetInitialInverseWorldMatrix());
    } else {
      gx_reset_render_object_transform(handle, object, kGxAllSlots);
      // Without a game object the eye's vertices are turned about their own origin first and then
      // moved by the offset; the reverse order would swing the eye around the avatar's origin.
      eye->local = Mat4::Multiply(eye->offset, turn);
    }
    eye->rotated = true;
    // `eye->local` is kept without the head turn; the head goes only into the matrix handed to the
    // object.
    const Mat4 m = apply_head_pose ? Mat4::Multiply(head, eye->local) : eye->local;
    gx_set_render_object_transform(handle, object, m.m, kGxAllSlots);
  }
  return result;
}

// Resets the expression data of slot 0 only. Needs a renderer with blend shapes, so an avatar that
// is fitted through its mesh gets -4.
int gx_reset_avatar_expression(gx_render_handle_t* handle, gx_render_object_t* avatar) {
  if (handle == nullptr) return -6;
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (avatar == nullptr || !avatar->face3d_avatar || support == nullptr) {
    GX3D_REPORT("==== de3rido error ==== render handle is not face3d obj, %d", __LINE__);
    return -1;
  }
  SkinnedMeshRenderer* renderer = de3rido::BlendShapeRenderer(avatar);
  if (renderer == nullptr) {
    GX3D_REPORT("==== de3rido error ==== mesh with blendshape not found in object: %s", avatar->name.c_str());
    return -4;
  }
  support->ResetExpression(0, avatar, renderer);
  return 0;
}

int gx_set_face3d_fit_version(gx_render_handle_t* handle, int version) {
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (support == nullptr) return -2;
  return support->SetFitVersion(version);
}

// Does no work: a null argument gives -2 and anything else -250.
int gx_avatar_call_unavailable(gx_render_handle_t* handle, const void* pointer) {
  if (handle == nullptr || pointer == nullptr) return -2;
  return -250;
}
