// What the render handle asks of the avatar layer: per-instance face data of
// avatar render objects and the eye objects attached to them. The handle
// holds one bridge; the default one knows no avatars, so no object is one
// until the avatar layer installs its own.
#pragma once

#include "gxrender/math.h"

struct gx_render_object_t;

class Face3DBridge {
 public:
  virtual ~Face3DBridge() = default;
  // Face data of one instance slot (10 = all of them).
  virtual void RemoveFace3DData(gx_render_object_t* object, int slot) = 0;
  // 0 on success.
  virtual int CreateFace3DDataForInstance(gx_render_object_t* object, int slot) = 0;
  // The eye object of kind component (0 or 1) attached to the slot of an
  // avatar, with its offset from the avatar; null when there is none.
  virtual gx_render_object_t* GetComponent(gx_render_object_t* object, int slot, int component,
                                           gxrender::Mat4* offset) = 0;
  // The handle is releasing the object: drop every pointer to it (as an
  // avatar, an eye component or a worn feature).
  virtual void ForgetRenderObject(gx_render_object_t*) {}
  // The instance slot of the object goes (10 = all of them): features worn
  // by it stop reading its skeleton.
  virtual void DetachAvatarFeatures(gx_render_object_t*, int) {}
};

class NoFace3DBridge : public Face3DBridge {
 public:
  void RemoveFace3DData(gx_render_object_t*, int) override {}
  int CreateFace3DDataForInstance(gx_render_object_t*, int) override { return 0; }
  gx_render_object_t* GetComponent(gx_render_object_t*, int, int, gxrender::Mat4*) override { return nullptr; }
};
