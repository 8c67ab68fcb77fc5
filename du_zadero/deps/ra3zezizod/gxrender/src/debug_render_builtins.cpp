// Debug renderer built-ins: axis triads, line grids, the textured marker
// box, the point sets, the rotation marker, the debug camera and the passes.
#include <cmath>
#include <vector>

#include "gl/gl_headers.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/camera_entity.h"
#include "gxrender/debug_render.h"
#include "gxrender/mesh_draw_util.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/shader.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {

// Gives the indices 0 to n - 1, so an indexed draw walks the vertices in stored order.
std::vector<uint32_t> Sequence(size_t n) {
  std::vector<uint32_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(i);
  return out;
}

// A persistent line object filled with the given vertices, one line per pair.
void BuildLineObject(DebugRender& render, const std::string& name, int layout, int pass, int max_vertices,
                     const std::vector<float>& vertices, float size, float scale) {
  // The floats per vertex must agree with the layout given to CreateObject(), because
  // SetObjectVertices() rejects a float count that does not match.
  const int stride = layout == kDebugPositionNormalColor ? 9 : 3;
  const int count = static_cast<int>(vertices.size()) / stride;
  DebugObject* object = render.CreateObject(name, max_vertices, kDebugLines, layout, pass);
  // Without this flag ResetTransientObjects() would empty the object for good.
  object->persistent = true;
  object->size = size;
  // Seen only for the position-only layout; objects with vertex colours are drawn in those.
  const float cyan[4] = {0, 1, 1, 1};
  std::copy(cyan, cyan + 4, object->color);
  for (float& s : object->scale) s = scale;
  render.SetObjectVertices(name, vertices.data(), static_cast<int>(vertices.size()), count);
  const std::vector<uint32_t> indices = Sequence(static_cast<size_t>(count));
  // Comes after the vertices because it sets the final draw count. The small grid has 44 vertices:
  // 176 index bytes and 22 lines, which gives 44 indices to draw.
  render.SetObjectIndices(name, indices.data(), 4 * count, count / 2);
}

// The buffers are made at full capacity here, so SetPoints() can overwrite them in place with any
// smaller number of points.
std::unique_ptr<MeshBuffer> PointSet(int n) {
  std::unique_ptr<MeshBuffer> set(new MeshBuffer(false));
  set->primitive_mode = GL_POINTS;
  set->vertices.assign(static_cast<size_t>(n), Vertex{});
  set->indices = Sequence(static_cast<size_t>(n));
  set->UploadBuffers(GL_DYNAMIC_DRAW);
  return set;
}

void SetVertex(Vertex& v, float x, float y, float z, float u = 0.0f, float t = 0.0f) {
  // Clearing first keeps old values out of the fields that are not set below.
  v = Vertex{};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.uv[0] = u;
  v.uv[1] = t;
}

std::unique_ptr<MeshBuffer> GridBox() {
  struct Corner {
    float x, y, z, u, v;
  };
  // The box spans -0.1 to 0.1 in x and y and stands on z = 0 with height 0.2. Texture coordinates
  // run to 3, so a repeating texture shows three times along each edge.
  const float a = 0.1f, h = 0.2f;
  // Per face the corners a, b, c, d; triangles (a, b, c) and (c, d, a).
  const Corner faces[6][4] = {
      {{-a, -a, 0, 0, 0}, {a, -a, 0, 3, 0}, {a, a, 0, 3, 3}, {-a, a, 0, 0, 3}},
      {{-a, -a, h, 0, 0}, {a, -a, h, 3, 0}, {a, a, h, 3, 3}, {-a, a, h, 0, 3}},
      {{-a, a, h, 3, 0}, {-a, a, 0, 3, 3}, {-a, -a, 0, 0, 3}, {-a, -a, h, 0, 0}},
      {{a, a, h, 3, 0}, {a, a, 0, 3, 3}, {a, -a, 0, 0, 3}, {a, -a, h, 0, 0}},
      {{-a, -a, 0, 0, 3}, {a, -a, 0, 3, 3}, {a, -a, h, 3, 0}, {-a, -a, h, 0, 0}},
      {{-a, a, 0, 0, 3}, {a, a, 0, 3, 3}, {a, a, h, 3, 0}, {-a, a, h, 0, 0}},
  };
  std::unique_ptr<MeshBuffer> box(new MeshBuffer(false));
  const int order[6] = {0, 1, 2, 2, 3, 0};
  for (const auto& face : faces) {
    // The corners are written out per triangle, 6 faces * 6 = 36 vertices, because a corner has
    // different texture coordinates on different faces.
    for (int k : order) {
      Vertex v;
      SetVertex(v, face[k].x, face[k].y, face[k].z, face[k].u, face[k].v);
      box->vertices.push_back(v);
      BoundingBox::Extend(box->bounds, {v.position[0], v.position[1], v.position[2]});
    }
  }
  box->indices = Sequence(box->vertices.size());
  box->UploadBuffers(GL_STATIC_DRAW);
  return box;
}

void UploadViewProjection(CShader& program, const Mat4& view, const Mat4& projection) {
  // The vertices drawn this way are already in the space that the view matrix expects, so the
  // model matrix is the identity.
  program.SetUniformMatrix4fv("model", 1, false, Mat4::Identity().m, -1);
  program.SetUniformMatrix4fv("view", 1, false, view.m, -1);
  program.SetUniformMatrix4fv("projection", 1, false, projection.m, -1);
}

}  // namespace

// Makes three unit lines from the origin, x in red, y in green and z in blue, as 6 vertices of 9
// floats. The end of the y axis is position (0, 1, 0), normal (0, 0, 0), colour (0, 1, 0). The
// zero normal just fills the layout, as the coloured program does not use it.
std::vector<float> BuildAxisVertices() {
  std::vector<float> out;
  for (int axis = 0; axis < 3; ++axis) {
    float colour[3] = {0, 0, 0};
    colour[axis] = 1.0f;
    for (int end = 0; end < 2; ++end) {
      float position[3] = {0, 0, 0};
      if (end == 1) position[axis] = 1.0f;
      out.insert(out.end(), position, position + 3);
      out.insert(out.end(), {0.0f, 0.0f, 0.0f});
      out.insert(out.end(), colour, colour + 3);
    }
  }
  return out;
}

// Lays a square grid on z = 0, centred on the origin, with n cells to each side of the centre. For
// n = 5 and size 1 the spacing is 0.1 and the lines run from -0.5 to 0.5, 11 in each direction,
// which is 44 vertices. The check for n <= 0 also keeps the division from having a zero divisor.
std::vector<float> BuildGridLines(int n, float size) {
  std::vector<float> out;
  if (n <= 0) return out;
  const float s = size / float(2 * n);
  for (int j = -n; j <= n; ++j) {
    out.insert(out.end(), {s * j, -n * s, 0.0f, s * j, n * s, 0.0f});
  }
  for (int i = -n; i <= n; ++i) {
    out.insert(out.end(), {-n * s, s * i, 0.0f, n * s, s * i, 0.0f});
  }
  return out;
}

void DebugRender::BuildBuiltins() {
  BuildLineObject(*this, plane_axis_name_, kDebugPositionNormalColor, kDebugWorldPass, 6, BuildAxisVertices(), 3.0f,
                  1.0f);
  BuildLineObject(*this, grid_plane_name_, kDebugPositionOnly, kDebugWorldPass, 84, BuildGridLines(5, 1.0f), 3.0f,
                  1.0f);
  grid_box_ = GridBox();
  points_2d_ = PointSet(max_points_);
  points_3d_ = PointSet(max_points_);
  // The four corners are all zero until SetMarkerRotation() places them; the line loop joins the
  // last to the first.
  rotation_marker_.reset(new MeshBuffer(false));
  rotation_marker_->primitive_mode = GL_LINE_LOOP;
  rotation_marker_->vertices.assign(4, Vertex{});
  rotation_marker_->indices = Sequence(4);
  rotation_marker_->UploadBuffers(GL_DYNAMIC_DRAW);
  debug_camera_.reset(new CCameraEntity({3, 3, 3}, {0, 0, 0}, {0, 0, 1}, 30.0f, 0.2f, 20.0f, 1.5f));
  // Ten cells per side need 2 * 21 lines, exactly the 84 vertices reserved. A finer grid needs a
  // larger number here, or SetObjectVertices() cuts off the last lines.
  BuildLineObject(*this, land_grid_name_, kDebugPositionOnly, kDebugCameraPass, 84, BuildGridLines(10, 10.0f), 1.0f,
                  1.0f);
  BuildLineObject(*this, land_axis_name_, kDebugPositionNormalColor, kDebugCameraPass, 6, BuildAxisVertices(), 1.0f,
                  3.0f);
}

void DebugRender::SetOverlayBox(float left, float right, float bottom, float top, float near_plane,
                                float far_plane) {
  const float box[6] = {left, right, bottom, top, near_plane, far_plane};
  std::copy(box, box + 6, overlay_box_);
}

// A negative n counts as 0, and n above max_points_ is cut to it. Null data with n above 0 leaves
// the old points, while n = 0 empties the set even with null data. Before Init() the set is null
// and the count is not touched.
void DebugRender::SetPoints(MeshBuffer* set, int* count, const float* xyz, int n) {
  if (set == nullptr) return;
  if (n < 0) n = 0;
  if (xyz == nullptr && n > 0) return;
  n = n < max_points_ ? n : max_points_;
  *count = n;
  set->vertices.assign(static_cast<size_t>(n), Vertex{});
  for (int k = 0; k < n; ++k) SetVertex(set->vertices[k], xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]);
  set->bounds.Reset();
  // The GPU store keeps its full capacity, so this write fits, and the indices from PointSet()
  // still cover the first n vertices. draw_count below limits what is drawn.
  if (n > 0) set->vertex_buffer.UpdateContent(0, int64_t(n) * int64_t(sizeof(Vertex)), set->vertices.data());
  set->draw_count = n;
}

void DebugRender::Set2DPoints(const float* xyz, int n) { SetPoints(points_2d_.get(), &point_count_2d_, xyz, n); }
void DebugRender::Set3DPoints(const float* xyz, int n) { SetPoints(points_3d_.get(), &point_count_3d_, xyz, n); }

// Writes the matrix row by row and expects a unit quaternion; any other length would distort it.
// For z = w = 0.7071 the rows are about (0, -1, 0), (1, 0, 0) and (0, 0, 1), a turn of 90 degrees
// about z.
void DebugRender::QuatToMatrix3(float x, float y, float z, float w, float out[9]) {
  const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                      2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                      2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
  std::copy(r, r + 9, out);
}

void DebugRender::SetMarkerRotation(float x, float y, float z, float w) {
  if (rotation_marker_ == nullptr) return;
  double theta_degrees = 0.0;
  // orientation_ holds what the last DrawWorld() or DrawOverlay() was given, so a changed
  // orientation shows in the marker only when this method is called after such a draw.
  switch (orientation_) {
    case 1:
      theta_degrees = 180.0;
      break;
    case 2:
      theta_degrees = 90.0;
      break;
    case 3:
      theta_degrees = -90.0;
      break;
    default:
      break;
  }
  const float theta = static_cast<float>(theta_degrees * 3.141592653589793 / 180.0);
  const float c = std::cos(theta), s = std::sin(theta);
  float r[9];
  QuatToMatrix3(x, y, z, w, r);
  const float corners[4][2] = {{-0.2f, -0.2f}, {-0.2f, 0.2f}, {0.2f, 0.2f}, {0.2f, -0.2f}};
  for (int k = 0; k < 4; ++k) {
    // R(q) transposed applied to (cx, cy, 0).
    const float cx = corners[k][0], cy = corners[k][1];
    const float px = r[0] * cx + r[3] * cy;
    const float py = r[1] * cx + r[4] * cy;
    const float pz = r[2] * cx + r[5] * cy;
    // Turns the corner by -theta about z and moves it to around z = -2, in front of a viewer at
    // the origin looking along -z. With orientation 2 and no rotation, the corner (-0.2, -0.2)
    // ends at (-0.2, 0.2, -2).
    SetVertex(rotation_marker_->vertices[k], px * c + py * s, -px * s + py * c, pz - 2.0f);
  }
  rotation_marker_->bounds.Reset();
  rotation_marker_->vertex_buffer.UpdateContent(0, 4 * int64_t(sizeof(Vertex)), rotation_marker_->vertices.data());
}

void DebugRender::DebugCameraLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
  if (debug_camera_) debug_camera_->LookAt(eye, target, up);
}

void DebugRender::DebugCameraSetPerspective(float fov, float aspect, float near_plane, float far_plane) {
  if (debug_camera_) debug_camera_->SetPerspective(fov, aspect, near_plane, far_plane);
}

void DebugRender::DrawGridBox(const RenderContext& context, const Mat4& view, const Mat4& projection) {
  if (grid_box_ == nullptr || !EnsureMeshBuffers(*grid_box_, GL_STATIC_DRAW)) return;
  CShader& program = *texture_program_;
  program.Use();
  const GLint sampler = program.GetUniformLocation("texture0");
  // A location of -1 means the linked program has no such uniform, and the texture lookup is then
  // skipped. A missing texture is reported, but the box is still drawn.
  if (sampler != -1) {
    CTexture* grid = context.resource_cache != nullptr ? context.resource_cache->GetGridTexture() : nullptr;
    if (grid == nullptr || !grid->IsValid()) {
      GX3D_REPORT("==== de3rido error ==== GridTexture in CCacheResourceManager is invalid");
    } else {
      grid->Bind(GL_TEXTURE0);
      glUniform1i(sampler, 0);
    }
  }
  UploadViewProjection(program, view, projection);
  grid_box_->Draw();
  program.Unuse();
}

void DebugRender::DrawPointSet(MeshBuffer* set, bool check_buffers, const Mat4& view, const Mat4& projection,
                               const float color[4]) {
  if (set == nullptr) return;
  // The 2D set asks for this check and the 3D set does not. The program is dereferenced below
  // without a test, which DrawOverlay() has made beforehand.
  if (check_buffers && !EnsureMeshBuffers(*set, GL_DYNAMIC_DRAW)) return;
  CShader& program = *point_program_;
  program.Use();
  UploadViewProjection(program, view, projection);
  program.SetUniform1f("pointsize", -1, 10.0f);
  program.SetUniform4fv("pointcolor", 1, color, -1);
  set->Draw();
  program.Unuse();
}

void DebugRender::DrawRotationMarker(const Mat4& view, const Mat4& projection) {
  if (rotation_marker_ == nullptr || !EnsureMeshBuffers(*rotation_marker_, GL_DYNAMIC_DRAW)) return;
  CShader& program = *line_program_;
  program.Use();
  UploadViewProjection(program, view, projection);
  const float cyan[4] = {0, 1, 1, 1};
  program.SetUniform4fv("linecolor", 1, cyan, -1);
  rotation_marker_->Draw();
  program.Unuse();
}

void DebugRender::DrawWorld(const RenderContext& context, int orientation) {
  orientation_ = orientation;
  // This width serves the vertex-coloured lines, which set none of their own.
  glLineWidth(3.0f);
  if (show_grid_box_ && texture_program_ != nullptr) DrawGridBox(context, context.view, context.projection);
  DrawObjects(kDebugWorldPass, context);
  glLineWidth(1.0f);
}

void DebugRender::DrawOverlay(const RenderContext& context, int orientation) {
  orientation_ = orientation;
  GLboolean depth_mask = GL_TRUE;
  // The depth state is read before it is changed and restored at the end. In between, depth
  // testing and writing are off, so the overlay covers the scene and leaves its depth values
  // alone.
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glLineWidth(3.0f);
  if (point_program_ != nullptr) {
    if (show_2d_points_) {
      const float yellow[4] = {1, 1, 0, 1};
      // The 2D points skip the camera: the view is the identity and the box from SetOverlayBox()
      // decides which coordinates fall on the screen.
      DrawPointSet(points_2d_.get(), true, Mat4::Identity(), OrthographicMatrix(overlay_box_[0], overlay_box_[1], overlay_box_[2], overlay_box_[3], overlay_box_[4],
                                             overlay_box_[5]), yellow);
    }
    if (show_3d_points_) {
      const float cyan[4] = {0, 1, 1, 1};
      DrawPointSet(points_3d_.get(), false, context.view, context.projection, cyan);
    }
    // The marker's corners are already relative to the viewer, so the scene's projection is used
    // but not its view.
    if (show_rotation_marker_) DrawRotationMarker(Mat4::Identity(), context.projection);
  }
  glLineWidth(1.0f);
  glDepthMask(depth_mask);
  if (depth_test) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

void DebugRender::DrawFromDebugCamera() {
  if (debug_camera_ == nullptr) return;
  glLineWidth(1.0f);
  // A separate context keeps the scene camera out of this pass. The position is filled in as well
  // because DrawLitPath() takes its light direction from it.
  RenderContext context;
  context.view = debug_camera_->GetViewMatrix();
  context.projection = debug_camera_->projection();
  const Vec3 position = debug_camera_->GetPosition();
  context.camera_position[0] = position.x;
  context.camera_position[1] = position.y;
  context.camera_position[2] = position.z;
  DrawObjects(kDebugCameraPass, context);
  glLineWidth(1.0f);
}

}  // namespace gxrender
