// The face-mesh model's GPU pass: the frame is copied into the output, the
// reshaped face is drawn over it textured with the frame's own pixels at
// their tracked places, and the face's key points and mesh points are moved
// with the reshape in the engine's copy of the detection.
#include <mutex>

#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_instance.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Model point -> clip space through "invMatrix"; the depth keeps the face's
// own depth order ((z / d + 5) / 10 for image depth z and depth scale d).
const char kFaceBakeVertex[] = R"(
attribute vec4 aPosition;
attribute vec2 aTexcoord;
uniform mat4 invMatrix;
varying vec2 UV;
varying vec4 pos;
void main() {
  pos = invMatrix * aPosition;
  pos.x = -pos.x;
  pos.y = -pos.y;
  pos.z = -(pos.z - 5.0) / 10.0;
  UV = aTexcoord;
  gl_Position = pos;
}
)";

const char kFaceBakeFragment[] = R"(
precision highp float;
uniform sampler2D mainTexture;
uniform vec3 lineColor;
uniform float weight;
varying vec2 UV;
varying vec4 pos;
void main() {
  vec4 colour = texture2D(mainTexture, UV);
  gl_FragColor = mix(colour, vec4(lineColor, 1.0), weight);
}
)";

const char kFacePassVertex[] = R"(
attribute vec4 aPosition;
attribute vec2 aTexcoord;
uniform mat4 invMatrix;
varying vec2 UV;
varying vec4 pos;
void main() {
  pos = aPosition;
  UV = aTexcoord;
  gl_PointSize = 5.0;
  gl_Position = aPosition;
}
)";

const char kFacePassFragment[] = R"(
precision highp float;
uniform sampler2D mainTexture;
uniform vec3 lineColor;
varying vec2 UV;
varying vec4 pos;
void main() {
  gl_FragColor = mix(texture2D(mainTexture, UV), vec4(lineColor, 1.0), 0.0);
}
)";

const char kFaceUvFragment[] = R"(
precision highp float;
varying vec2 UV;
varying vec4 pos;
void main() {
  gl_FragColor = vec4(UV.x, UV.y, 0.0, 1.0);
}
)";

bool EnsureFaceProgram(GXGLShaderProgram& program, const char* vertex, const char* fragment) {
  if (program.id() != 0 && glIsProgram(program.id())) return true;
  program.release();
  return program.create(vertex, fragment);
}

// Image position of model point p: the first two components of M x (p, 1)
// for column-major M, then x = W/2 - W/2 X, y = H/2 - H/2 Y.
gx_pointf_t FaceModelToImage(const float* M, const float* p, int width, int height) {
  const float X = M[0] * p[0] + M[4] * p[1] + M[8] * p[2] + M[12];
  const float Y = M[1] * p[0] + M[5] * p[1] + M[9] * p[2] + M[13];
  const float hw = static_cast<float>(width) / 2.0f, hh = static_cast<float>(height) / 2.0f;
  return {hw - hw * X, hh - hh * Y};
}

// Every index of the list names one of `count` vertices.
bool FaceListInside(const std::vector<int>& list, size_t count) {
  for (int index : list)
    if (index < 0 || static_cast<size_t>(index) >= count) return false;
  return true;
}

}  // namespace

bool FaceMeshModel::ensurePrograms() {
  const bool bake = EnsureFaceProgram(bakeProgram_, kFaceBakeVertex, kFaceBakeFragment);
  const bool pass = EnsureFaceProgram(passProgram_, kFacePassVertex, kFacePassFragment);
  const bool uv = EnsureFaceProgram(uvProgram_, kFacePassVertex, kFaceUvFragment);
  return bake && pass && uv;
}

int FaceMeshModel::render(GX3DMicroPlasticInstance* instance, int width, int height, GLuint source,
                          GLuint destination, du_zadero_human_action_t* detection) {
  if (width < 1 || height < 1) {
    DZ_LOGE("face mesh render size invalid %d x %d", width, height);
    return -4;
  }
  textureDrawer_.copyTexture(source, width, height, destination);
  // A load on the module's thread replaces the sub-meshes: skip this frame.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  GXMicroPlasticFrameSource* frame = instance ? instance->frameSource() : nullptr;
  if (frame == nullptr) {
    DZ_LOGE("no micro plastic frame data to render");
    return -4;
  }
  if (!ensurePrograms()) {
    DZ_LOGE("the face mesh render program is invalid");
    return -4;
  }
  const std::vector<float>& drawPositions = frame->drawPositions();
  const std::vector<float>& drawTexcoords = frame->drawTexcoords();
  const size_t drawVertices = std::min(drawPositions.size() / 3, drawTexcoords.size() / 2);
  // The application's list indexes the draw arrays: one outside them is
  // refused for this frame.
  const bool listUsable = faceTriangles_.size() >= 3;
  const bool listInside = listUsable && FaceListInside(faceTriangles_, drawVertices);
  if (listUsable && !listInside)
    DZ_LOGE("face mesh list names points outside the %zu mesh points", drawVertices);

  bakeFramebuffer_.bindTexture(destination, width, height);
  bakeFramebuffer_.attachDepthBuffer(width, height);
  bakeProgram_.use();
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glDepthMask(GL_TRUE);
  glClearDepthf(5.0f);  // clamped to 1
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glCullFace(GL_BACK);
  // Attributes and indices come from client memory.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  for (int s : instance->subMeshes()) {
    if (s != faceIndex_) {
      bakeBlendShape(s);
      if (subMesh(s) == nullptr) continue;
    }
    const FaceSubMesh* sub = subMesh(s);
    if (sub == nullptr) continue;
    const float* positions;
    const float* texcoords;
    const void* indices;
    size_t count;
    if (s == faceIndex_ && listUsable) {
      if (!listInside) continue;
      positions = drawPositions.data();
      texcoords = drawTexcoords.data();
      indices = faceTriangles_.data();
      count = faceTriangles_.size();
    } else {
      if (sub->texcoords.size() / 2 < sub->positions.size() / 3) {
        DZ_LOGE("submesh %s has %zu texcoords for %zu vertices", sub->name.c_str(),
                sub->texcoords.size() / 2, sub->positions.size() / 3);
        continue;
      }
      positions = sub->positions.data();
      texcoords = sub->texcoords.data();
      indices = sub->indices.data();
      count = sub->indices.size();
    }
    if (count == 0) continue;
    bakeProgram_.setVertexAttribute("aPosition", 3, positions);
    bakeProgram_.setVertexAttribute("aTexcoord", 2, texcoords);
    bakeProgram_.setUniformMatrix4fv("invMatrix", frame->inverseMatrix());
    bakeProgram_.setTexture("mainTexture", source, 0);
    bakeProgram_.setUniform1f("weight", 0.0f);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices);
  }

  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  bakeProgram_.disableVertexAttributes();
  // Later passes draw without depth.
  glDisable(GL_DEPTH_TEST);
  bakeFramebuffer_.unbind(-1);

  if (listUsable && !listInside) return 0;
  writeBackPoints(instance, *frame, width, height, detection);
  return 0;
}

void FaceMeshModel::writeBackPoints(GX3DMicroPlasticInstance* instance,
                                    GXMicroPlasticFrameSource& frame, int width, int height,
                                    du_zadero_human_action_t* detection) {
  (void)instance;
  if (detection == nullptr || detection->face_count < 1 || detection->p_face == nullptr) return;
  du_zadero_face_t& face = detection->p_face[0];
  const FaceSubMesh* sub = subMesh(faceIndex_);
  if (sub == nullptr) return;
  const size_t faceVertices = sub->positions.size() / 3;
  const du_zadero_face_mesh_t* mesh = face.p_face_mesh;
  const int meshPoints = mesh != nullptr && mesh->p_vertices != nullptr ? mesh->vertex_count : 0;
  const float* M = frame.inverseMatrix();

  // Image position of default vertex v: its face vertex, reshaped; a vertex
  // without a face vertex stays where it was tracked.
  auto imageOf = [&](int v, gx_pointf_t& out) {
    const auto it = objToFbx_.find(v);
    if (it != objToFbx_.end() && !it->second.empty()) {
      const int k = it->second.front();
      if (k < 0 || static_cast<size_t>(k) >= faceVertices) return false;
      out = FaceModelToImage(M, &sub->positions[3 * size_t(k)], width, height);
      return true;
    }
    if (v < 0 || v >= meshPoints) return false;
    out = {mesh->p_vertices[v].x, mesh->p_vertices[v].y};
    return true;
  };

  const bool extra = face.p_extra_face_points != nullptr && face.extra_face_points_count > 0;
  const int keyCount = 106 + (extra ? face.extra_face_points_count : 0);
  for (const auto& entry : frame.keypointMap()) {
    const int i = entry.first;
    if (i < 0 || i >= keyCount) continue;
    const GXKeypointTriangle& at = entry.second;
    if (at.triangle < 0 || 3 * size_t(at.triangle) + 2 >= faceTriangles_.size()) continue;
    gx_pointf_t a, b, c;
    const int* t = &faceTriangles_[3 * size_t(at.triangle)];
    if (!imageOf(t[0], a) || !imageOf(t[1], b) || !imageOf(t[2], c)) continue;
    const gx_pointf_t moved = {at.wa * a.x + at.wb * b.x + at.wc * c.x,
                               at.wa * a.y + at.wb * b.y + at.wc * c.y};
    if (i <= 105)
      face.face106.points_array[i] = moved;
    else
      face.p_extra_face_points[i - 106] = moved;
  }

  if (meshPoints <= 0) return;
  const float* B = mesh->inverse_reference_matrix;  // row-major, model to image
  for (int j = 0; j < meshPoints; ++j) {
    const auto it = objToFbx_.find(j);
    if (it == objToFbx_.end()) {
      DZ_LOGE("no point in obf 2 fbx dic: %d", j);
      continue;
    }
    if (it->second.empty()) continue;  // not reshaped: stays as tracked
    const int k = it->second.front();
    if (k < 0 || static_cast<size_t>(k) >= faceVertices) {
      DZ_LOGE("check obj to fbx dic result error: %d, %d", j, k);
      continue;
    }
    const float* p = &sub->positions[3 * size_t(k)];
    gx_point3f_t& q = mesh->p_vertices[j];
    q.x = B[0] * p[0] + B[1] * p[1] + B[2] * p[2] + B[3];
    q.y = B[4] * p[0] + B[5] * p[1] + B[6] * p[2] + B[7];
    q.z = B[8] * p[0] + B[9] * p[1] + B[10] * p[2] + B[11];
  }
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
