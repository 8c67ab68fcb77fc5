// Helpers the engine-interface files share: sorting, render state, render
// targets, release of render objects, bounds and the frame passes.
#pragma once

#include <cstdint>

#include "de3rido/de3rido.h"
#include "gxrender/render_context.h"

namespace gxrender {
class CAssimpMesh;
class GameObject;
struct LegacyMaterial;
struct ModelLayout;
}

namespace de3rido {

// Camera and projection indices name one of the two cameras.
inline bool IsCameraIndex(int64_t index) { return index == 0 || index == 1; }
inline bool IsSlot(int slot) { return slot >= 0 && slot < kGxInstanceSlots; }
inline bool IsSlotOrAll(int slot) { return slot >= 0 && slot <= kGxAllSlots; }

// Union of every visible instance's box, rebuilt from empty.
void ComputeSceneBounds(gx_render_handle_t* handle);

gxrender::RenderContext BuildRenderContext(gx_render_handle_t* handle, int camera, bool lighting, void* record);

// 1 made or resized, 0 unchanged, -1 a target could not be made.
int EnsureRenderTargets(gx_render_handle_t* handle, uint32_t width, uint32_t height, uint32_t texture);
gxrender::CShader* FaceProgram(gx_render_handle_t* handle);

// Programs and bounds of models that finished loading on the loader threads.
void FinishLoadedObjects(gx_render_handle_t* handle);
// Releases the object's package (unless it comes from a scene) and its face
// data, then deletes it. The caller has taken it out of its list.
void ReleaseRenderObject(gx_render_handle_t* handle, gx_render_object_t* object, bool release_package);

// The caller's package as the cache's model layout (pointers borrowed); the
// file tables only with files_too. False when the material file is larger
// than the layout can say.
bool ToModelLayout(const gx_memory_pak_t& package, gxrender::ModelLayout& layout, bool files_too);
// The legacy material of index 0 of the node's mesh renderer, else of its
// skinned renderer; null without one.
gxrender::LegacyMaterial* NodeLegacyMaterial(gxrender::GameObject* node);

// Destroys the scene's node objects, then the scene; without release the
// scene's package stays in the cache (the handle's teardown drops the whole
// cache after its loader threads stopped).
void DestroyScene(gx_render_handle_t* handle, gxrender::MetaScene* scene, bool release_package);

// ---- frame passes ----
void BackgroundPass(gx_render_handle_t* handle, uint32_t texture, int rotation, int flip);
void VideoBackgroundPass(gx_render_handle_t* handle, uint32_t luma, uint32_t chroma, int rotation, int flip);
void OccluderPasses(gx_render_handle_t* handle);
void ObjectsPass(gx_render_handle_t* handle, int pass, void* record, float time);
void ScenesPass(gx_render_handle_t* handle, int pass);
// The background's model matrix: a quarter-turn rotation about z, with the
// element (1, 1) negated when flipping.
gxrender::Mat4 BackgroundMatrix(int rotation, int flip);

// Passes the shadow, sky-box and debug layer supplies; each does nothing
// until that layer is built.
void ShadowFitAndDepthPass(gx_render_handle_t* handle);
void SkyBoxPass(gx_render_handle_t* handle, uint32_t mask, int front_facing);
void DebugRendererPass(gx_render_handle_t* handle);
void DebugBoundsPass(gx_render_handle_t* handle);
void ShadowGroundPass(gx_render_handle_t* handle);

}  // namespace de3rido

namespace de3rido {

// Hamilton product a·b of (w, x, y, z) quaternions.
inline gxrender::Quat QuatProduct(const gxrender::Quat& a, const gxrender::Quat& b) {
  return gxrender::Quat(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

// qX(a)·qY(b)·qZ(c) for angles in degrees; each half angle's sine and cosine
// are taken in double and rounded to float.
gxrender::Quat AxisRotationProduct(double a, double b, double c);

}  // namespace de3rido
