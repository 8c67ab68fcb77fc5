// Inspection geometry drawn over the 3D scene: named debug objects (point,
// line and triangle sets a caller fills) and the built-in helpers (grids,
// axis triads, a textured marker box, 2D and 3D point sets, a rotation
// marker) with their draw passes. GL thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/math.h"
#include "gxrender/mesh_buffer.h"

namespace gxrender {

class CShader;
class CCameraEntity;
class RenderContext;

enum DebugPrimitive : int32_t {
  kDebugPoints = 0,
  kDebugLines = 1,
  kDebugLineStrip = 2,
  kDebugLineLoop = 3,
  kDebugTriangles = 4,
};

enum DebugVertexLayout : int32_t {
  kDebugPositionOnly = 0,   // 3 floats, 12 bytes
  kDebugPositionNormalColor = 1,  // 9 floats, 36 bytes
};

// Pass flags of a debug object.
constexpr int32_t kDebugWorldPass = 2;
constexpr int32_t kDebugCameraPass = 4;

struct DebugBuffers {
  int32_t kind = 4;
  int32_t vertex_bytes = 0;
  int32_t index_bytes = 0;
  CVertexBuffer vertex{GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW};
  CVertexBuffer index{GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW};
};

struct DebugObject {
  std::string name;
  bool persistent = false;
  bool flat = false;
  int32_t kind = kDebugPoints;
  int32_t gl_mode = GL_POINTS;
  int32_t gl_index_type = GL_UNSIGNED_INT;
  int32_t layout = kDebugPositionOnly;
  bool visible = true;
  bool depth_only = false;
  int32_t pass_flags = kDebugCameraPass;
  int32_t max_vertices = 2000;
  int32_t vertex_count = 0;
  int32_t draw_count = 0;
  float scale[3] = {1, 1, 1};
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // degrees about X, Y, Z
  float size = 6.0f;
  float color[4] = {1, 1, 1, 0.5f};
  std::unique_ptr<DebugBuffers> buffers;

  // T(position)·Rx·Ry·Rz·S(scale).
  Mat4 ModelMatrix() const;
  int32_t Stride() const { return layout == kDebugPositionNormalColor ? 9 : 3; }
};

class DebugRender {
 public:
  DebugRender();
  DebugRender(const DebugRender&) = delete;
  DebugRender& operator=(const DebugRender&) = delete;
  ~DebugRender();

  // Release, then the five programs and the built-ins. Always 1.
  int Init();
  // Programs, built-in meshes, the debug camera and every named object.
  // Safe to repeat.
  void Release();
  void ClearObjects();
  bool initialized() const { return line_program_ != nullptr; }

  // ---- named objects (unknown names are ignored) ----
  // Replaces an object of the same name. A size past the 32-bit range, a
  // non-positive maximum or an unknown kind or layout gives no buffers.
  DebugObject* CreateObject(const std::string& name, int max_vertices, int kind, int layout, int pass_flags);
  // float_count must be vertex_count x stride; at most max vertices are kept.
  void SetObjectVertices(const std::string& name, const float* data, int float_count, int vertex_count);
  // Refused when the bytes do not fit the index buffer, an index names a
  // vertex past the maximum, or the draw count would run past the buffer.
  void SetObjectIndices(const std::string& name, const uint32_t* data, int byte_size, int primitive_count);
  void SetObjectSize(const std::string& name, float size);
  void SetObjectColor(const std::string& name, float r, float g, float b, float a);
  void SetObjectFlat(const std::string& name, bool flat);
  void SetObjectDepthOnly(const std::string& name, bool depth_only);
  void SetObjectVisible(const std::string& name, bool visible);
  void SetPlaneAxisVisible(bool visible) { SetObjectVisible(plane_axis_name_, visible); }
  void SetGridPlaneVisible(bool visible) { SetObjectVisible(grid_plane_name_, visible); }
  void DeleteObject(const std::string& name);
  void ClearObjectVertices(const std::string& name);
  void ResetTransientObjects();
  DebugObject* FindObject(const std::string& name);

  void DrawObjects(int pass_mask, const RenderContext& context);
  void DrawObject(int pass, DebugObject& object, const RenderContext& context);
  void DrawShadowReceivers(const RenderContext& context);
  void DrawShadowReceiver(DebugObject& object, const RenderContext* context);

  // ---- built-in helpers ----
  void ShowGridBox(bool on) { show_grid_box_ = on; }
  void Show2DPoints(bool on) { show_2d_points_ = on; }
  void Show3DPoints(bool on) { show_3d_points_ = on; }
  void ShowRotationMarker(bool on) { show_rotation_marker_ = on; }
  void SetOverlayBox(float left, float right, float bottom, float top, float near_plane, float far_plane);
  // n < 0 counts as 0; null points with n > 0 change nothing.
  void Set2DPoints(const float* xyz, int n);
  void Set3DPoints(const float* xyz, int n);
  // Quaternion as x, y, z, w.
  void SetMarkerRotation(float x, float y, float z, float w);
  void DebugCameraLookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
  void DebugCameraSetPerspective(float fov, float aspect, float near_plane, float far_plane);
  // Rotation matrix of (x, y, z, w), row by row.
  static void QuatToMatrix3(float x, float y, float z, float w, float out[9]);

  // ---- passes ----
  void DrawWorld(const RenderContext& context, int orientation);
  void DrawOverlay(const RenderContext& context, int orientation);
  void DrawFromDebugCamera();

  // Read by tests and the engine interface.
  int max_points() const { return max_points_; }
  int point_count_2d() const { return point_count_2d_; }
  int point_count_3d() const { return point_count_3d_; }
  MeshBuffer* grid_box() const { return grid_box_.get(); }
  MeshBuffer* points_2d() const { return points_2d_.get(); }
  MeshBuffer* points_3d() const { return points_3d_.get(); }
  MeshBuffer* rotation_marker() const { return rotation_marker_.get(); }
  CCameraEntity* debug_camera() const { return debug_camera_.get(); }
  const std::map<std::string, std::unique_ptr<DebugObject>>& objects() const { return objects_; }

 private:
  void CreateObjectBuffers(DebugObject& object);
  void BuildBuiltins();
  void DrawPointPath(DebugObject& object, const RenderContext& context);
  void DrawLinePath(DebugObject& object, const RenderContext& context, GLenum mode);
  void DrawColouredPath(DebugObject& object, const RenderContext& context);
  void DrawLitPath(DebugObject& object, const RenderContext& context);
  void DrawGridBox(const RenderContext& context, const Mat4& view, const Mat4& projection);
  void DrawPointSet(MeshBuffer* set, bool check_buffers, const Mat4& view, const Mat4& projection,
                    const float color[4]);
  void DrawRotationMarker(const Mat4& view, const Mat4& projection);
  void SetPoints(MeshBuffer* set, int* count, const float* xyz, int n);

  float overlay_box_[6] = {-1, 1, -1, 1, -50, 50};
  int32_t orientation_ = 0;
  bool show_grid_box_ = false;
  bool show_2d_points_ = false;
  bool show_3d_points_ = false;
  bool show_rotation_marker_ = false;
  std::unique_ptr<CShader> point_program_;
  std::unique_ptr<CShader> line_program_;
  std::unique_ptr<CShader> texture_program_;
  std::unique_ptr<CShader> colour_program_;
  std::unique_ptr<CShader> lit_program_;
  int32_t max_points_ = 1000;
  int32_t point_count_2d_ = 0;
  int32_t point_count_3d_ = 0;
  std::unique_ptr<MeshBuffer> grid_box_;
  std::unique_ptr<MeshBuffer> points_2d_;
  std::unique_ptr<MeshBuffer> points_3d_;
  std::unique_ptr<MeshBuffer> rotation_marker_;
  std::unique_ptr<CCameraEntity> debug_camera_;
  std::string plane_axis_name_ = "planeaxis";
  std::string grid_plane_name_ = "gridplane";
  std::string land_grid_name_ = "landgrid";
  std::string land_axis_name_ = "landaxis";
  std::map<std::string, std::unique_ptr<DebugObject>> objects_;
};

// Built-in geometry, exposed for tests: six layout-1 vertices (position,
// normal, colour) of an axis triad, and the 8n + 4 position-only vertices of
// a line grid in the z = 0 plane with spacing size / (2n).
std::vector<float> BuildAxisVertices();
std::vector<float> BuildGridLines(int n, float size);

}  // namespace gxrender
