// Screen-space hit test over the named game objects of a handle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "de3rido/de3rido.h"
#include "dz/saturate.h"
#include "gxrender/camera_entity.h"
#include "gxrender/game_object.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

// Finds named game objects whose box centre, seen through camera 1, falls inside a screen
// rectangle. Two opposite box corners are placed by the object's first matrix, projected, checked
// against the view and turned into pixels, and their midpoint is compared with the rectangle. The
// caller's name set carries state between calls: names in it are passed over, and a search that
// stops at its first hit adds the name found.
struct Ndc {
  double x, y, z;
};

// Treats p as a point with w = 1. A clip w of zero yields infinities or NaN here rather than an
// error, so callers must test the result.
Ndc Project(const Mat4& projection, const Mat4& view, const Vec3& p) {
  const Mat4 pv = Mat4::Multiply(projection, view);
  double clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = pv(r, 0) * p.x + pv(r, 1) * p.y + pv(r, 2) * p.z + pv(r, 3);
  return Ndc{clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

Vec3 TransformPoint(const Mat4& m, const Vec3& p) {
  return Vec3(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
              m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
              m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}

// The match is a case-sensitive substring: "EvilBoss_2" passes, "evilboss" does not.
bool Named(const std::string& name) {
  return name.find("Butterfly") != std::string::npos || name.find("EvilBoss") != std::string::npos;
}

// A corner far off the view (the side checks bound only one side of the box)
// saturates instead of converting out of the int range.
int ScreenCoordinate(int size, double ndc) {
  // Maps -1 to pixel 0 and 1 to size - 1: a size of 101 and ndc 0 give 50. The y axis is not
  // flipped.
  return dz::saturate_f64_to_i32(std::trunc((size - 1.0) * (ndc + 1.0) * 0.5));
}

}  // namespace

// Returns -4 for a null handle, -1 for a null hit or hit_names, and otherwise 0 even when nothing
// is found, so callers must read hit.
int HitTestNamedObjects(gx_render_handle_t* handle, std::set<std::string>* hit_names, int width, int height, int left,
                        int top, int right, int bottom, int* hit, bool stop_at_first, char* name, int capacity,
                        int* name_length) {
  if (handle == nullptr) return -4;
  if (hit == nullptr || hit_names == nullptr) return -1;
  *hit = 0;
  CCameraEntity& camera = *handle->cameras[1];
  const Mat4& view = camera.GetViewMatrix();
  const Mat4& projection = camera.projection();
  for (gx_render_object_t* o : handle->render_objects) {
    if (!Named(o->name) || o->game_object == nullptr) continue;
    const BoundingBox& box = o->game_object->bounds;
    const Ndc a = Project(projection, view, TransformPoint(o->matrices[0], box.max));
    const Ndc b = Project(projection, view, TransformPoint(o->matrices[0], box.min));
    // Written as positive tests so that a NaN skips the object.
    if (!(b.y >= -1.0 && a.y <= 1.0 && a.x <= 1.0 && b.x >= -1.0 && a.z >= -1.0 && a.z <= 1.0)) continue;
    const int xa = ScreenCoordinate(width, a.x), ya = ScreenCoordinate(height, a.y);
    const int xb = ScreenCoordinate(width, b.x), yb = ScreenCoordinate(height, b.y);
    // Widened because two saturated coordinates can add up to more than an int holds.
    const int64_t cx = (int64_t{xa} + xb) / 2, cy = (int64_t{ya} + yb) / 2;
    if (name != nullptr && capacity > 0) name[0] = '\0';
    if (name_length != nullptr) *name_length = 0;
    if (left <= cx && cx <= right && top <= cy && cy <= bottom && hit_names->count(o->name) == 0) {
      *hit = 1;
      // Without stop_at_first only the hit flag is reported: no name is copied or recorded.
      if (!stop_at_first) continue;
      hit_names->insert(o->name);
      // The caller's buffer holds capacity bytes: a longer name is cut.
      if (name != nullptr && capacity > 0) {
        // One byte is kept for the terminator: a capacity of 8 cuts "EvilBoss_2" to "EvilBos", and
        // name_length becomes 7.
        const size_t length = std::min(o->name.size(), static_cast<size_t>(capacity - 1));
        std::memcpy(name, o->name.data(), length);
        name[length] = '\0';
        if (name_length != nullptr) *name_length = static_cast<int>(length);
      }
      gx_set_render_object_visibility(handle, o, 0, 0);
      return 0;
    }
  }
  return 0;
}
