// Debug drawing: the wire boxes of every visible instance's bounds and of
// the whole scene, the debug renderer's pass in the frame, and the entry
// points that forward to the debug renderer.
#include <climits>
#include <string>

#include "de3rido/de3rido.h"
#include "de3rido/frame_extras.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/debug_render.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "frame_layers.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

// Draws bounds as wire boxes and forwards callers' debug settings to the renderer held by the
// handle. A single box mesh is built on first use, kept in the handle and given new corners before
// each draw, so object and scene bounds share it. Within a frame the debug renderer's pass runs
// ahead of the scenes and objects, while the box pass runs between their first and second passes.
// The entry points ignore a null handle, and those that need the renderer do nothing without one.
constexpr int kBoxCorners = 8;
// Corner k of the box (a, b) takes b on the axes whose bit is set here:
// x 4, y 2, z 1, in the order the edge list below expects.
constexpr int kCornerAxes[kBoxCorners] = {0, 1, 4, 5, 7, 3, 6, 2};
// Each pair of indices is one line whose ends differ on a single axis. The first four pairs close
// the face at a.y, the next four the face at b.y, and the last four join the two: pair 5, 1 goes
// from mask 3 to mask 1, so along y alone. Changing the order of kCornerAxes means changing this
// list too.
constexpr uint32_t kBoxEdges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 7, 5, 5, 4, 4, 6, 6, 7, 5, 1, 7, 0, 6, 2, 4, 3};

// The corners array needs room for kBoxCorners entries. With a = (-1, -1, -1) and b = (1, 1, 1),
// corner 3 has mask 5, takes b on x and z, and lands at (1, -1, 1).
void WriteBoxCorners(const Vec3& a, const Vec3& b, Vertex* corners) {
  for (int k = 0; k < kBoxCorners; ++k) {
    corners[k] = Vertex{};
    corners[k].position[0] = (kCornerAxes[k] & 4) ? b.x : a.x;
    corners[k].position[1] = (kCornerAxes[k] & 2) ? b.y : a.y;
    corners[k].position[2] = (kCornerAxes[k] & 1) ? b.z : a.z;
  }
}

// Builds the box on the first call and returns the kept one afterwards. The handle owns the
// object, so the returned pointer is borrowed and must not be deleted.
gx_render_object_t* DebugBox(gx_render_handle_t* handle) {
  if (handle->debug_box) return handle->debug_box.get();
  auto mesh = std::make_shared<CAssimpMesh>(handle->cache.get());
  auto* lines = new MeshBuffer(false);
  lines->primitive_mode = GL_LINES;
  lines->material_index = 0;
  lines->vertices.resize(kBoxCorners);
  // These corners only give the buffers their full size and contents to upload; DrawBox overwrites
  // them before it draws.
  WriteBoxCorners(Vec3(-1, -1, -1), Vec3(1, 1, 1), lines->vertices.data());
  lines->indices.assign(kBoxEdges, kBoxEdges + 24);
  for (const Vertex& v : lines->vertices) {
    BoundingBox::Extend(lines->bounds, Vec3(v.position[0], v.position[1], v.position[2]));
  }
  lines->UploadBuffers(GL_DYNAMIC_DRAW);
  mesh->meshGroup->meshes.push_back(lines);
  mesh->meshGroup->materials.push_back(new LegacyMaterial());
  auto* object = new gx_render_object_t();
  object->name = "debug_box";
  object->mesh_entity.reset(new CMeshEntity(mesh, object));
  handle->debug_box.reset(object);
  return object;
}

}  // namespace

namespace de3rido {

// The corners go into the vertices as they are and no model matrix is set here, so a new box means
// rewriting the vertex data rather than scaling a unit cube.
void DrawBox(gx_render_handle_t* handle, const BoundingBox& box) {
  gx_render_object_t* object = DebugBox(handle);
  // Index 0 is the line buffer that DebugBox pushed, the sole mesh it puts in the group.
  MeshBuffer* lines = object->mesh_entity->mesh()->meshGroup->meshes[0];
  lines->bounds.Reset();
  WriteBoxCorners(box.min, box.max, lines->vertices.data());
  // The upload in DebugBox is not checked there, so buffers that are not valid are made here from
  // the new corners. If that fails too, nothing is drawn.
  if (!lines->vertex_buffer.IsValidBuffer() || !lines->index_buffer->IsValidBuffer()) {
    if (!lines->UploadBuffers(GL_DYNAMIC_DRAW)) return;
  } else {
    // The edge list does not change between boxes, so only the eight vertices are sent again, over
    // the old ones from offset 0.
    lines->vertex_buffer.UpdateContent(0, int64_t(sizeof(Vertex)) * kBoxCorners, lines->vertices.data());
  }
  const RenderContext context =
      BuildRenderContext(handle, int(handle->projection_selection), handle->engine_lighting, nullptr);
  object->mesh_entity->DrawWithShader(&context, FaceProgram(handle), nullptr);
}

// Needs scene_bounds to be current; StartFrame computes them earlier in the same frame.
void DebugBoundsPass(gx_render_handle_t* handle) {
  if (!handle->debug_bounds) return;
  for (gx_render_object_t* o : handle->render_objects) {
    for (int i = 0; i < kGxInstanceSlots; ++i) {
      if (o->visible[i]) DrawBox(handle, o->bounds);
    }
  }
  // Line width is GL state that outlives the draw. The wide setting marks out the scene's box, and
  // going back to 1 keeps later lines, including the object boxes of the next frame, from
  // inheriting it.
  glLineWidth(6.0f);
  DrawBox(handle, handle->scene_bounds);
  glLineWidth(1.0f);
}

// Needs both the switch and a renderer. The world part is drawn before the overlay with one shared
// context, made for camera 1 whatever projection_selection says.
void DebugRendererPass(gx_render_handle_t* handle) {
  if (!handle->debug_rendering || !handle->debug_renderer) return;
  if (handle->shadows_enabled || handle->shadows_required) EnsureShadowResources(handle);
  const RenderContext context = BuildRenderContext(handle, 1, handle->engine_lighting, nullptr);
  handle->debug_renderer->DrawWorld(context, handle->debug_render_mode);
  handle->debug_renderer->DrawOverlay(context, handle->debug_render_mode);
}

}  // namespace de3rido

namespace {

// Folds a null handle and a handle without a renderer into one null result, so the entry points
// below need a single test.
DebugRender* Renderer(gx_render_handle_t* handle) { return handle ? handle->debug_renderer.get() : nullptr; }

}  // namespace

// Init and Release run only when the state changes, so repeated calls with the same value do not
// initialise or release twice. Without a renderer the flag stays as it was.
void gx_set_debug_render_enabled(gx_render_handle_t* handle, uint8_t on) {
  DebugRender* debug = Renderer(handle);
  if (debug == nullptr) return;
  if (on && !handle->debug_rendering) debug->Init();
  if (!on && handle->debug_rendering) debug->Release();
  handle->debug_rendering = on != 0;
}

bool gx_is_debug_render_enabled(gx_render_handle_t* handle) { return handle && handle->debug_rendering; }

// The mode is kept in the handle, not the renderer, so it can be set before debug drawing is
// enabled; DebugRendererPass reads it on each run.
void gx_set_debug_render_mode(gx_render_handle_t* handle, int mode) {
  if (handle) handle->debug_render_mode = mode;
}

void gx_set_debug_plane_axis_visible(gx_render_handle_t* handle, int visible) {
  if (DebugRender* debug = Renderer(handle)) debug->SetPlaneAxisVisible(visible != 0);
}

void gx_set_debug_grid_plane_visible(gx_render_handle_t* handle, int visible) {
  if (DebugRender* debug = Renderer(handle)) debug->SetGridPlaneVisible(visible != 0);
}

void gx_set_debug_option_a(gx_render_handle_t* handle, uint8_t on) {
  if (DebugRender* debug = Renderer(handle)) debug->ShowRotationMarker(on != 0);
}

void gx_set_debug_option_b(gx_render_handle_t* handle, uint8_t on) {
  if (DebugRender* debug = Renderer(handle)) debug->ShowGridBox(on != 0);
}

// One switch drives both point sets, which are filled separately by gx_set_debug_lines (2D) and
// gx_set_debug_points (3D).
void gx_set_debug_option_c(gx_render_handle_t* handle, uint8_t on) {
  if (DebugRender* debug = Renderer(handle)) {
    debug->Show2DPoints(on != 0);
    debug->Show3DPoints(on != 0);
  }
}

void gx_set_debug_grid(gx_render_handle_t* handle, int a, int b, int c, int d, float e, float f) {
  if (DebugRender* debug = Renderer(handle)) debug->SetOverlayBox(float(a), float(b), float(c), float(d), e, f);
}

// A count above the renderer's limit is cut, not refused: with max_points() at 100, a count of 250
// passes on 100.
void gx_set_debug_points(gx_render_handle_t* handle, const float* xyz, int count) {
  DebugRender* debug = Renderer(handle);
  if (debug == nullptr || xyz == nullptr) return;
  debug->Set3DPoints(xyz, count < debug->max_points() ? count : debug->max_points());
}

// Despite the name, the data goes to the renderer's 2D point set, with the same upper limit as the
// 3D points.
void gx_set_debug_lines(gx_render_handle_t* handle, const float* xyz, int count) {
  DebugRender* debug = Renderer(handle);
  if (debug == nullptr || xyz == nullptr) return;
  debug->Set2DPoints(xyz, count < debug->max_points() ? count : debug->max_points());
}

void gx_set_debug_light(gx_render_handle_t* handle, const float vector[4]) {
  DebugRender* debug = Renderer(handle);
  if (debug && vector) debug->SetMarkerRotation(vector[0], vector[1], vector[2], vector[3]);
}

// CreateObject takes max_vertices before kind, the reverse of the order here; both are ints, so
// the compiler would not notice a swap. The persistent flag is set only when an object comes back.
void gx_create_debug_item(gx_render_handle_t* handle, const char* name, int kind, int max_vertices, int layout,
                          int pass_flags, int persistent) {
  DebugRender* debug = Renderer(handle);
  if (debug == nullptr || name == nullptr) return;
  if (DebugObject* item = debug->CreateObject(name, max_vertices, kind, layout, pass_flags)) {
    item->persistent = persistent != 0;
  }
}

void gx_set_debug_item_vertices(gx_render_handle_t* handle, const char* name, const float* data, int float_count,
                                int vertex_count) {
  DebugRender* debug = Renderer(handle);
  if (debug && name && data) debug->SetObjectVertices(name, data, float_count, vertex_count);
}

// The count is in indices but is passed on in bytes. 536870911 indices give 2147483644 bytes,
// which still fits an int; one more would overflow, so such a count, like a negative one, drops
// the whole call.
void gx_set_debug_item_indices(gx_render_handle_t* handle, const char* name, const uint32_t* data, int count,
                               int extra) {
  DebugRender* debug = Renderer(handle);
  // The byte size must stay within 32 bits.
  if (debug && name && data && count >= 0 && count <= INT_MAX / 4) debug->SetObjectIndices(name, data, count * 4, extra);
}

void gx_set_debug_item_visible(gx_render_handle_t* handle, const char* name, int value) {
  DebugRender* debug = Renderer(handle);
  if (debug && name) debug->SetObjectVisible(name, value != 0);
}

void gx_set_debug_item_flag_a(gx_render_handle_t* handle, const char* name, int value) {
  DebugRender* debug = Renderer(handle);
  if (debug && name) debug->SetObjectFlat(name, value != 0);
}

void gx_set_debug_item_flag_b(gx_render_handle_t* handle, const char* name, int value) {
  DebugRender* debug = Renderer(handle);
  if (debug && name) debug->SetObjectDepthOnly(name, value != 0);
}

void gx_set_debug_item_size(gx_render_handle_t* handle, const char* name, float size) {
  DebugRender* debug = Renderer(handle);
  if (debug && name) debug->SetObjectSize(name, size);
}

void gx_set_debug_item_color(gx_render_handle_t* handle, const char* name, float r, float g, float b, float a) {
  DebugRender* debug = Renderer(handle);
  if (debug && name) debug->SetObjectColor(name, r, g, b, a);
}

void gx_remove_debug_item(gx_render_handle_t* handle, const char* name) {
  DebugRender* debug = Renderer(handle);
  if (debug && name) debug->DeleteObject(name);
}

void gx_clear_debug_item(gx_render_handle_t* handle, const char* name) {
  DebugRender* debug = Renderer(handle);
  if (debug && name) debug->ClearObjectVertices(name);
}

// Moves the debug camera, not an item. The last pointer is ignored, and a null in any of the other
// three vectors leaves the camera unchanged.
void gx_set_debug_object_pose(gx_render_handle_t* handle, const float eye[3], const float target[3],
                              const float up[3], const float*) {
  DebugRender* debug = Renderer(handle);
  if (debug == nullptr || eye == nullptr || target == nullptr || up == nullptr) return;
  debug->DebugCameraLookAt(Vec3(eye[0], eye[1], eye[2]), Vec3(target[0], target[1], target[2]),
                           Vec3(up[0], up[1], up[2]));
}

void gx_reset_debug_object(gx_render_handle_t* handle) {
  DebugRender* debug = Renderer(handle);
  if (debug == nullptr) return;
  // The view and lens the debug camera is made with when drawing starts.
  debug->DebugCameraLookAt(Vec3(3, 3, 3), Vec3(0, 0, 0), Vec3(0, 0, 1));
  debug->DebugCameraSetPerspective(30.0f, 1.5f, 0.2f, 20.0f);
}

// Draws at once when called, apart from the frame's own debug pass. Returns -1 without a renderer,
// else 0.
int gx_draw_debug_items(gx_render_handle_t* handle) {
  DebugRender* debug = Renderer(handle);
  if (debug == nullptr) return -1;
  debug->DrawFromDebugCamera();
  return 0;
}

void gx_hide_transient_debug_items(gx_render_handle_t* handle) {
  if (DebugRender* debug = Renderer(handle)) debug->ResetTransientObjects();
}
