// Debug renderer: programs, the store of named debug objects and their
// draw paths.
#include "gxrender/debug_render.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gl/gl_headers.h"
#include "gxrender/camera_entity.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {

constexpr double kPi = 3.141592653589793;

const char kPointVertex[] =
    "attribute vec3 position;    uniform mat4 model;    uniform mat4 view;    uniform mat4 projection;    "
    "uniform vec4 pointcolor;    uniform float pointsize;    varying mediump vec4 vertex_color;    "
    "void main() {    vertex_color = pointcolor;    "
    "gl_Position = projection * view * model * vec4(position, 1.0);    gl_PointSize = pointsize;    }";
const char kLineVertex[] =
    "attribute vec3 position;    uniform mat4 model;    uniform mat4 view;    uniform mat4 projection;    "
    "uniform vec4 linecolor;    varying mediump vec4 vertex_color;    "
    "void main() {    vertex_color = linecolor;    "
    "gl_Position = projection * view * model * vec4(position, 1.0);    }";
// The alpha written here is fixed at 1.0, so vertex colours come out opaque under blending. The
// normal is declared because the nine-float vertex carries one, but it does not enter the result.
const char kColourVertex[] =
    "attribute vec3 position;    attribute vec3 normal;    attribute vec3 color;    uniform mat4 model;    "
    "uniform mat4 view;    uniform mat4 projection;    uniform float pointsize;    "
    "varying mediump vec4 vertex_color;    "
    "void main() {    vertex_color = vec4(color, 1.0);    "
    "gl_Position = projection * view * model * vec4(position, 1.0);    gl_PointSize = pointsize;    }";
const char kFlatColourFragment[] =
    "precision mediump float;    varying mediump vec4 vertex_color;    "
    "void main() {    gl_FragColor = vertex_color;    }";
// The second texture coordinate is flipped: 0 becomes 1, and 3 becomes -2. Mesh coordinates must
// therefore be given for the unflipped direction.
const char kTextureVertex[] =
    "attribute vec3 position;    attribute vec2 texCoord0;    uniform mat4 model;    uniform mat4 view;    "
    "uniform mat4 projection;    varying mediump vec2 TexCoord;    "
    "void main() {    TexCoord = vec2(texCoord0.x, 1.0 - texCoord0.y);    "
    "gl_Position = projection * view * model * vec4(position, 1.0);    }";
const char kTextureFragment[] =
    "precision mediump float;    uniform sampler2D texture0;    varying mediump vec2 TexCoord;    "
    "void main() {    gl_FragColor = texture2D(texture0, TexCoord);    }";
// The normal goes to the fragment stage without the model matrix, so shading follows the stored
// normal and not the object's rotation.
const char kLitVertex[] =
    "attribute vec3 position;    attribute vec3 normal;    attribute vec3 color;    uniform mat4 model;    "
    "uniform mat4 view;    uniform mat4 projection;    varying mediump vec3 vertex_normal;    "
    "void main() {    vertex_normal = normalize(normal);    "
    "gl_Position = projection * view * model * vec4(position, 1.0);    }";
// The dot product is used directly as a grey level. The vertex colour plays no part, and a surface
// turned away from the light gives a negative value, which shows as black in an ordinary colour
// buffer.
const char kLitFragment[] =
    "precision mediump float;    uniform vec3 lightdir;    varying mediump vec3 vertex_normal;    "
    "void main() {    float diffuse = dot(lightdir, vertex_normal);    "
    "gl_FragColor = vec4(diffuse, diffuse, diffuse, 1.0);    }";

// The result is non-null even when the build fails, so a null test on one of the program members
// tells whether Init() has run, not whether the shaders compiled.
std::unique_ptr<CShader> BuildProgram(const char* vertex, const char* fragment) {
  std::unique_ptr<CShader> program(new CShader());
  program->CompileAndLink(vertex, fragment);  // a failed build draws nothing useful
  return program;
}

// Builds a counter-clockwise turn about one axis (0 = x, 1 = y, 2 = z). The two other axes are
// picked in cyclic order: axis 2 gives a = 0 and b = 1, so 90 degrees sends (1, 0, 0) to (0, 1,
// 0). Four cells are written, so the rest must already be those of an identity matrix.
Mat4 Rotation(int axis, float degrees) {
  const float r = static_cast<float>(double(degrees) * kPi / 180.0);
  const float c = std::cos(r), s = std::sin(r);
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  Mat4 m;
  m(a, a) = c;
  m(a, b) = -s;
  m(b, a) = s;
  m(b, b) = c;
  return m;
}

// Call after Use(): plain GL uniform calls write to the program in use, and each draw path keeps
// that order.
void UploadMatrices(CShader& program, const Mat4& model, const RenderContext& context) {
  program.SetUniformMatrix4fv("model", 1, false, model.m, -1);
  program.SetUniformMatrix4fv("view", 1, false, context.view.m, -1);
  program.SetUniformMatrix4fv("projection", 1, false, context.projection.m, -1);
}

// Colour alpha below 1 draws blended without the depth test.
void BeginAlphaRule(const float color[4]) {
  // Alpha of exactly 1 takes the opaque branch, which also sets its state explicitly, so such an
  // object does not depend on what was drawn before it.
  if (color[3] < 1.0f) {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
  }
}

// Pairs with BeginAlphaRule() and must get the same colour. It goes back to a fixed state, depth
// test on and blending off, rather than to the caller's. The opaque branch of Begin has already
// set that state, so nothing is needed for it. The blend function stays changed.
void EndAlphaRule(const float color[4]) {
  if (color[3] < 1.0f) {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
  }
}

// Binds both buffers and the attributes at 0 (position) and, for layout 1,
// 2 (normal) and 1 (colour); returns the locations it enabled.
std::vector<GLuint> BindObjectBuffers(const DebugObject& object) {
  glBindBuffer(GL_ARRAY_BUFFER, object.buffers->vertex.name());
  // Stride() counts floats and GL wants bytes, hence the factor 4. With nine floats per vertex the
  // stride is 36 bytes.
  const GLsizei stride = object.Stride() * 4;
  std::vector<GLuint> enabled{0};
  glEnableVertexAttribArray(0);
  // The attribute pointer captures the buffer bound to GL_ARRAY_BUFFER at this moment, so the bind
  // above has to come first. Any program used with these buffers needs its position at location 0.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  if (object.layout == kDebugPositionNormalColor) {
    glEnableVertexAttribArray(2);
    // Byte offset 12 skips the three position floats, and 24 below skips position and normal. A
    // change to the vertex layout has to be made here, in Stride() and in the code that fills the
    // vertices.
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
    enabled.push_back(2);
    enabled.push_back(1);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, object.buffers->index.name());
  return enabled;
}

void DrawAndUnbind(const DebugObject& object, GLenum mode, const std::vector<GLuint>& enabled) {
  // With an index buffer bound, the null pointer means offset 0 in that buffer. A draw_count of 0
  // draws nothing, which is how emptied objects disappear while keeping their buffers.
  glDrawElements(mode, object.draw_count, GL_UNSIGNED_INT, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Arrays left enabled would still be read by later draws that use other buffers, so exactly the
  // locations that were enabled are turned off.
  for (GLuint location : enabled) glDisableVertexAttribArray(location);
}

// Points count as a line kind here: the test picks the kinds whose draw count can follow from the
// vertex count alone. It relies on the enum values from points to line loop being contiguous.
bool IsLineKind(int32_t kind) { return kind >= kDebugPoints && kind <= kDebugLineLoop; }

}  // namespace

// Composes translation * Rx * Ry * Rz * scale, so a vertex is scaled first, then turned about z, y
// and x, and moved last. With scale 2, a z rotation of 90 degrees and position (1, 0, 0), the
// point (1, 0, 0) goes to (2, 0, 0), then (0, 2, 0), then (1, 2, 0).
Mat4 DebugObject::ModelMatrix() const {
  Mat4 t;
  t[12] = position[0];
  t[13] = position[1];
  t[14] = position[2];
  Mat4 s;
  s[0] = scale[0];
  s[5] = scale[1];
  s[10] = scale[2];
  Mat4 m = Mat4::Multiply(t, Rotation(0, rotation[0]));
  m = Mat4::Multiply(m, Rotation(1, rotation[1]));
  m = Mat4::Multiply(m, Rotation(2, rotation[2]));
  return Mat4::Multiply(m, s);
}

DebugRender::DebugRender() = default;

DebugRender::~DebugRender() { Release(); }

// May be called again: everything is dropped first, including objects that callers created, and
// the built-ins are made anew. The return value is 1 whether or not the shaders compiled.
int DebugRender::Init() {
  Release();
  line_program_ = BuildProgram(kLineVertex, kFlatColourFragment);
  point_program_ = BuildProgram(kPointVertex, kFlatColourFragment);
  texture_program_ = BuildProgram(kTextureVertex, kTextureFragment);
  colour_program_ = BuildProgram(kColourVertex, kFlatColourFragment);
  lit_program_ = BuildProgram(kLitVertex, kLitFragment);
  BuildBuiltins();
  return 1;
}

// Afterwards the draw calls find null programs, no camera and an empty store, and so draw nothing
// until the next Init().
void DebugRender::Release() {
  line_program_.reset();
  point_program_.reset();
  texture_program_.reset();
  colour_program_.reset();
  lit_program_.reset();
  grid_box_.reset();
  points_2d_.reset();
  points_3d_.reset();
  rotation_marker_.reset();
  debug_camera_.reset();
  ClearObjects();
}

void DebugRender::ClearObjects() { objects_.clear(); }

// The store keeps ownership. The pointer is good until the object is deleted, replaced under the
// same name or cleared with the others.
DebugObject* DebugRender::FindObject(const std::string& name) {
  auto it = objects_.find(name);
  return it == objects_.end() ? nullptr : it->second.get();
}

// Replaces any object of the same name, which ends the life of pointers to the old one. The result
// is non-null even if no buffers could be made; such an object has empty buffers or sizes that the
// setters check, so its name can still be used.
DebugObject* DebugRender::CreateObject(const std::string& name, int max_vertices, int kind, int layout,
                                       int pass_flags) {
  objects_.erase(name);
  std::unique_ptr<DebugObject> object(new DebugObject());
  object->name = name;
  object->kind = kind;
  object->layout = layout;
  object->pass_flags = pass_flags;
  object->max_vertices = max_vertices;
  CreateObjectBuffers(*object);
  DebugObject* raw = object.get();
  objects_[name] = std::move(object);
  return raw;
}

void DebugRender::CreateObjectBuffers(DebugObject& object) {
  // Indexed by kind, so the order must match the enum: points, lines, line strip, line loop,
  // triangles. The range check that follows protects the lookup.
  static const GLenum kModes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES};
  if (object.kind < kDebugPoints || object.kind > kDebugTriangles) return;
  object.gl_mode = static_cast<int32_t>(kModes[object.kind]);
  if (object.layout != kDebugPositionOnly && object.layout != kDebugPositionNormalColor) return;
  const int64_t m = object.max_vertices;
  // An early return here or above leaves buffers null, and the vertex setter, the index setter and
  // DrawObject() all skip an object in that state.
  if (m <= 0) return;
  // Triangle objects get room for 3 * m triangles, that is 9 * m indices: 100 vertices give 900
  // indices in 3600 bytes. The sums are done in 64 bits so that the limit check sees the true
  // size; m = 60000000 would need 2160000000 index bytes and is turned down.
  const int64_t index_count = object.kind == kDebugTriangles ? 9 * m : m;
  const int64_t index_bytes = 4 * index_count;
  const int64_t vertex_bytes = m * object.Stride() * 4;
  if (index_bytes > std::numeric_limits<int32_t>::max() || vertex_bytes > std::numeric_limits<int32_t>::max()) {
    return;  // such a store cannot be described to GL
  }
  std::vector<uint32_t> indices(static_cast<size_t>(index_count));
  if (object.kind == kDebugTriangles) {
    // Degenerate triangles until the caller supplies indices; kept within
    // the vertex store.
    for (int64_t k = 0; k < 3 * m; ++k) {
      for (int r = 0; r < 3; ++r) indices[static_cast<size_t>(3 * k + r)] = static_cast<uint32_t>(k % m);
    }
  } else {
    // Indices 0 to m - 1 in order let points and lines be drawn as soon as they have vertices,
    // without a call to SetObjectIndices().
    for (int64_t k = 0; k < m; ++k) indices[static_cast<size_t>(k)] = static_cast<uint32_t>(k);
  }
  object.buffers.reset(new DebugBuffers());
  DebugBuffers& b = *object.buffers;
  if (b.vertex.create(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, vertex_bytes, nullptr) &&
      b.index.create(GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW, index_bytes, indices.data())) {
    // The sizes are recorded only once both stores exist. SetObjectVertices() and
    // SetObjectIndices() compare against them before writing.
    b.vertex_bytes = static_cast<int32_t>(vertex_bytes);
    b.index_bytes = static_cast<int32_t>(index_bytes);
  }
}

// float_count must be exactly vertex_count times the stride, or the call changes nothing. Vertices
// beyond max_vertices are cut off: eight vertices of nine floats (72 floats) sent to an object
// made for six store 6 * 9 * 4 = 216 bytes.
void DebugRender::SetObjectVertices(const std::string& name, const float* data, int float_count, int vertex_count) {
  DebugObject* object = FindObject(name);
  if (object == nullptr || data == nullptr || !object->buffers || vertex_count < 0) return;
  const int64_t stride = object->Stride();
  if (int64_t(float_count) != int64_t(vertex_count) * stride) return;
  const int32_t count = vertex_count < object->max_vertices ? vertex_count : object->max_vertices;
  const int64_t bytes = stride * count * 4;
  if (bytes > object->buffers->vertex_bytes) return;  // the store could not be made
  object->vertex_count = count;
  object->buffers->vertex.UpdateContent(0, bytes, data);
  // Line kinds become drawable at once with all their vertices. Triangles keep their draw count
  // until SetObjectIndices() sets it.
  if (IsLineKind(object->kind)) object->draw_count = count;
}

// For line kinds call this after SetObjectVertices(), which resets draw_count to the vertex count.
// All checks come before the upload, so a rejected call leaves the old indices and count in place.
void DebugRender::SetObjectIndices(const std::string& name, const uint32_t* data, int byte_size,
                                   int primitive_count) {
  DebugObject* object = FindObject(name);
  if (object == nullptr || data == nullptr || !object->buffers) return;
  if (byte_size < 0 || primitive_count < 0 || byte_size > object->buffers->index_bytes) return;
  const int64_t supplied = byte_size / 4;
  for (int64_t i = 0; i < supplied; ++i) {
    // Indices are held against the size of the vertex store and not the current vertex_count, so
    // an index may refer to a vertex uploaded later. One index out of range rejects the whole
    // call.
    if (data[i] >= static_cast<uint32_t>(object->max_vertices)) return;
  }
  const int64_t b = primitive_count;
  // Points ignore primitive_count and keep one index per vertex.
  int64_t draw = IsLineKind(object->kind) ? object->vertex_count : object->draw_count;
  switch (object->kind) {
    case kDebugLines:
      draw = 2 * b;
      break;
    case kDebugLineStrip:
      // A strip of b segments needs one index more than it has segments, four segments taking
      // five. A loop closes itself, so b segments need just b.
      draw = b + 1;
      break;
    case kDebugLineLoop:
      draw = b;
      break;
    case kDebugTriangles:
      draw = 3 * b;
      break;
    default:
      break;
  }
  // The limit is the whole index store, not the indices supplied now. If fewer are supplied than
  // drawn, the remainder are those already in the store.
  if (draw > object->buffers->index_bytes / 4) return;
  object->buffers->index.UpdateContent(0, byte_size, data);
  object->draw_count = static_cast<int32_t>(draw);
}

// The size is a point size for points and a line width in DrawLinePath(). Lines with vertex
// colours ignore it and take the line width current in GL. Like the setters below, it does nothing
// for an unknown name.
void DebugRender::SetObjectSize(const std::string& name, float size) {
  if (DebugObject* o = FindObject(name)) o->size = size;
}

void DebugRender::SetObjectColor(const std::string& name, float r, float g, float b, float a) {
  if (DebugObject* o = FindObject(name)) {
    o->color[0] = r;
    o->color[1] = g;
    o->color[2] = b;
    o->color[3] = a;
  }
}

// Applies to triangles with normals: they are then filled in the object's one colour through the
// line program instead of being lit.
void DebugRender::SetObjectFlat(const std::string& name, bool flat) {
  if (DebugObject* o = FindObject(name)) o->flat = flat;
}

void DebugRender::SetObjectDepthOnly(const std::string& name, bool depth_only) {
  if (DebugObject* o = FindObject(name)) o->depth_only = depth_only;
}

void DebugRender::SetObjectVisible(const std::string& name, bool visible) {
  if (DebugObject* o = FindObject(name)) o->visible = visible;
}

void DebugRender::DeleteObject(const std::string& name) { objects_.erase(name); }

// The buffers and the indices in them stay. New vertices make a line object visible again, while a
// triangle object also needs its draw count set by SetObjectIndices().
void DebugRender::ClearObjectVertices(const std::string& name) {
  if (DebugObject* o = FindObject(name)) o->vertex_count = o->draw_count = 0;
}

// Empties the objects that are refilled regularly. The built-in grids and axes are marked
// persistent, since nothing would fill them again.
void DebugRender::ResetTransientObjects() {
  for (auto& entry : objects_) {
    if (!entry.second->persistent) entry.second->vertex_count = entry.second->draw_count = 0;
  }
}

void DebugRender::DrawObjects(int pass_mask, const RenderContext& context) {
  for (auto& entry : objects_) {
    // pass_flags is a bit mask, so one object can take part in several passes.
    if (entry.second->pass_flags & pass_mask) DrawObject(pass_mask, *entry.second, context);
  }
}

void DebugRender::DrawObject(int pass, DebugObject& object, const RenderContext& context) {
  // Init() and Release() set and clear the programs together, so this one null test covers the
  // programs that the draw paths dereference unchecked.
  if (!object.buffers || !object.visible || line_program_ == nullptr) return;
  if (object.layout == kDebugPositionNormalColor) {
    switch (object.kind) {
      case kDebugPoints:
      case kDebugLines:
      case kDebugLineStrip:
        DrawColouredPath(object, context);
        break;
      case kDebugTriangles:
        if (object.flat) {
          DrawLinePath(object, context, static_cast<GLenum>(object.gl_mode));
        } else if (pass != kDebugCameraPass && object.depth_only && context.shader_manager != nullptr) {
          // With colour writes off the triangles fill just the depth buffer, hiding what is drawn
          // behind them later. Afterwards all four channels are switched on, whatever the mask was
          // before.
          glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
          DrawLitPath(object, context);
          glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        } else {
          DrawLitPath(object, context);
        }
        break;
      // A line loop in this layout draws nothing; below, the same holds for loops and triangles
      // that have positions only.
      default:
        break;
    }
  } else if (object.layout == kDebugPositionOnly) {
    if (object.kind == kDebugLines || object.kind == kDebugLineStrip) {
      DrawLinePath(object, context, object.kind == kDebugLineStrip ? GL_LINE_STRIP : GL_LINES);
    }
    if (object.kind == kDebugPoints) DrawPointPath(object, context);
  }
}

void DebugRender::DrawPointPath(DebugObject& object, const RenderContext& context) {
  CShader& program = *point_program_;
  program.Use();
  const std::vector<GLuint> enabled = BindObjectBuffers(object);
  UploadMatrices(program, object.ModelMatrix(), context);
  BeginAlphaRule(object.color);
  program.SetUniform1f("pointsize", -1, object.size);
  program.SetUniform4fv("pointcolor", 1, object.color, -1);
  DrawAndUnbind(object, GL_POINTS, enabled);
  EndAlphaRule(object.color);
  program.Unuse();
}

// Lines of a position-only object and flat triangles: the line program in
// the object's colour.
void DebugRender::DrawLinePath(DebugObject& object, const RenderContext& context, GLenum mode) {
  // The width is not put back here, so it also applies to vertex-coloured lines drawn later in the
  // same pass. DrawWorld() and DrawFromDebugCamera() reset it to 1 when they finish.
  glLineWidth(object.size);
  CShader& program = *line_program_;
  program.Use();
  const std::vector<GLuint> enabled = BindObjectBuffers(object);
  UploadMatrices(program, object.ModelMatrix(), context);
  BeginAlphaRule(object.color);
  program.SetUniform4fv("linecolor", 1, object.color, -1);
  DrawAndUnbind(object, mode, enabled);
  EndAlphaRule(object.color);
  program.Unuse();
}

// Uses the colours in the vertices and ignores object.color, so the alpha rule is not applied and
// the current depth and blend state holds.
void DebugRender::DrawColouredPath(DebugObject& object, const RenderContext& context) {
  CShader& program = *colour_program_;
  program.Use();
  const std::vector<GLuint> enabled = BindObjectBuffers(object);
  UploadMatrices(program, object.ModelMatrix(), context);
  program.SetUniform1f("pointsize", -1, object.size);
  DrawAndUnbind(object, static_cast<GLenum>(object.gl_mode), enabled);
  program.Unuse();
}

void DebugRender::DrawLitPath(DebugObject& object, const RenderContext& context) {
  CShader& program = *lit_program_;
  program.Use();
  const std::vector<GLuint> enabled = BindObjectBuffers(object);
  UploadMatrices(program, object.ModelMatrix(), context);
  // The light direction is the unit vector from the world origin towards the camera. A camera at
  // (0, 3, 4) gives (0, 0.6, 0.8), so a face with normal (0, 0, 1) gets grey level 0.8.
  Vec3 light(context.camera_position[0], context.camera_position[1], context.camera_position[2]);
  light.Normalize();
  const float dir[3] = {light.x, light.y, light.z};
  program.SetUniform3fv("lightdir", 1, dir, -1);
  DrawAndUnbind(object, static_cast<GLenum>(object.gl_mode), enabled);
  program.Unuse();
}

// Takes every visible triangle object with normals, whatever its pass flags.
void DebugRender::DrawShadowReceivers(const RenderContext& context) {
  for (auto& entry : objects_) {
    DebugObject& o = *entry.second;
    if (o.visible && o.buffers && o.layout == kDebugPositionNormalColor && o.kind == kDebugTriangles) {
      DrawShadowReceiver(o, &context);
    }
  }
}

void DebugRender::DrawShadowReceiver(DebugObject& object, const RenderContext* context) {
  if (context == nullptr || context->shadow_pass_shader == nullptr) return;
  if (!object.visible || !object.buffers || object.layout != kDebugPositionNormalColor ||
      object.kind != kDebugTriangles) {
    return;
  }
  // Blending is remembered because this draw needs it on whatever the caller had, and it is put
  // back at the end. The blend function is not.
  const GLboolean blending = glIsEnabled(GL_BLEND);
  CShader& program = *context->shadow_pass_shader;
  program.Use();
  UploadMatrices(program, object.ModelMatrix(), *context);
  program.SetUniform1f("UpOffset", -1, 0.02f);
  program.SetUniformMatrix4fv("matlightMVP", 1, false, context->light_view_projection.m, -1);
  const GLint shadow_map = program.GetUniformLocation("shadowmapTex");
  // Without a shadow map or a matching uniform the triangles are still drawn, with the sampler
  // left as it was. Unit 0 in Bind() and the 0 given to the sampler must agree.
  if (context->shadow_map != nullptr && shadow_map != -1) {
    context->shadow_map->Bind(GL_TEXTURE0);
    glUniform1i(shadow_map, 0);
  }
  program.SetUniform1f("shadowIntensity", -1, 0.5f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const std::vector<GLuint> enabled = BindObjectBuffers(object);
  DrawAndUnbind(object, GL_TRIANGLES, enabled);
  program.Unuse();
  if (blending) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
}

}  // namespace gxrender
