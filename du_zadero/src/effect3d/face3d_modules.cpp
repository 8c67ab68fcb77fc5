/*
 * Implements two face-bound 3D modules: a matte shown on a single face, and a face mesh with its
 * own geometry and morph animation. For the mesh module, updateInstances stores a state and pose
 * per face id, then update steps the states and rebuilds vertices, texture coordinates and
 * projections from those poses, so it has to run second. The accessors only read what the last
 * update left, and morphAnimation samples the parsed key frames at a state's current frame. The
 * free functions hold the arithmetic and touch no module state.
 */
#include "effect3d/face3d_modules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "effect/module/package_manager.h"
#include "effect/playback_params.h"
#include "effect3d/json3d.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

Mat4 Mat4::FromRowMajor(const float* rows) {
  Mat4 out;
  // Storage is column by column, so the input's element 1 (row 0, column 1) lands in m[4].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[static_cast<size_t>(c * 4 + r)] = rows[r * 4 + c];
  return out;
}

// ---- face matte ----

int GX3DFaceMatteModule::parse3DJson(const Json& part) {
  const int result = GXInside3DStickerModule::parse3DJson(part);
  // Without the key, the earlier mesh name stays in place.
  if (JsonHas(part, "occlusionMesh")) occlusionMesh_ = JsonString(part, "occlusionMesh");
  return result;
}

int GX3DFaceMatteModule::updateInstances(const du_zadero_human_action_t* detection) {
  GXInsideBase3DModule::updateInstances(detection);
  // One face shows the matte: the lowest key, so the choice is stable.
  int first = std::numeric_limits<int>::max();
  // With keys 3 and 7 only 3 becomes active. The choice is made anew on each call, so 7 takes over
  // once 3 is gone. An empty map simply activates nothing.
  for (const auto& entry : instanceStates_) first = std::min(first, entry.first);
  for (auto& entry : instanceStates_) entry.second.setActive(entry.first == first);
  return 0;
}

// ---- face mesh: key frames and geometry ----

GXMorphSample SampleKeyFrames(const std::vector<GXMorphKeyFrame>& keys, int32_t frameIndex,
                              int32_t blendShapeIndex) {
  GXMorphSample out;
  // Widened to 64 bits so that adding 1 to the largest frame index cannot overflow; the stored
  // number is clamped back.
  const int64_t next = int64_t{frameIndex} + 1;
  out.frameNumber = static_cast<int32_t>(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
  if (keys.empty()) {
    out.blendShapeIndex = blendShapeIndex;
    return out;
  }
  size_t f = 0;
  size_t d = 0;
  // Finds the first key later than frameIndex as f and the one before it as d, which relies on the
  // keys being in ascending order. Before the first key both are 0 and that key's values are held.
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].frameIndex > frameIndex) {
      f = i;
      d = i > 0 ? i - 1 : 0;
      break;
    }
  float alpha = keys[d].alpha;
  float weight = keys[d].weight;
  const int64_t span = int64_t{keys[f].frameIndex} - keys[d].frameIndex;
  // A span of 0 means both ends are the same key, so this also keeps the division below from
  // dividing by zero.
  if (span > 0) {
    // The sample is taken at the next frame, not the current one. With keys at frames 0 and 10 and
    // weights 0 and 1, frameIndex 4 gives 5 / 10 = 0.5, and frameIndex 9 already reaches the full
    // weight of 1.
    const int64_t into = std::max<int64_t>(next - keys[d].frameIndex, 0);
    const float t = static_cast<float>(static_cast<double>(into) / static_cast<double>(span));
    weight += t * (keys[f].weight - weight);
    alpha += t * (keys[f].alpha - alpha);
  }
  // The blend shape index is taken from the earlier key, as an index cannot be interpolated.
  out.blendShapeIndex = keys[d].blendShapeIndex;
  out.alpha = alpha;
  out.weight = weight;
  return out;
}

bool FaceMeshVertices(const du_zadero_face_mesh_t& mesh, const Mat4& pose, float width,
                      float height, std::vector<float>& vertices, std::vector<float>& texcoords) {
  vertices.clear();
  texcoords.clear();
  // The negated comparisons also refuse a NaN size, which a plain width < 1 test would let
  // through.
  if (!(width >= 1.0f) || !(height >= 1.0f) || !mesh.p_vertices || mesh.vertex_count < 0)
    return false;
  const size_t n = static_cast<size_t>(mesh.vertex_count);
  vertices.reserve(n * 3);
  texcoords.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const gx_point3f_t& v = mesh.p_vertices[i];
    float h[4];
    for (int r = 0; r < 4; ++r)
      h[r] = pose.at(r, 0) * v.x + pose.at(r, 1) * v.y + pose.at(r, 2) * v.z + pose.at(r, 3);
    // The perspective divide is impossible for this point, so the whole mesh is given up and no
    // partial lists are left behind.
    if (h[3] == 0.0f) {
      vertices.clear();
      texcoords.clear();
      return false;
    }
    vertices.push_back(h[0] / h[3]);
    vertices.push_back(h[1] / h[3]);
    vertices.push_back(h[2] / h[3]);
    // Texture coordinates use the vertex before the pose is applied: x = 320 in a 640 wide frame
    // gives 0.5.
    texcoords.push_back(v.x / width);
    texcoords.push_back(v.y / height);
  }
  return true;
}

bool FaceMeshProjection(const du_zadero_face_mesh_t& mesh, float width, float height, Mat4& out) {
  const float s = mesh.inverse_scale;
  // The scale is a divisor below, so zero, infinity and NaN are refused before out is written.
  if (!(width >= 1.0f) || !(height >= 1.0f) || s == 0.0f || !std::isfinite(s)) return false;
  // Laid out row by row and applied after the inverse reference matrix. For a point with w = 1 and
  // width 640, x = 0 maps to 1, 320 to 0 and 640 to -1; y runs the same way over the height.
  const float n[16] = {-2.0f / width, 0.0f, 0.0f, 1.0f,         0.0f, -2.0f / height, 0.0f, 1.0f,
                       0.0f,          0.0f, -1.0f / s, 0.0f,    0.0f, 0.0f,           0.0f, 1.0f};
  const Mat4 q = Mat4::FromRowMajor(mesh.inverse_reference_matrix);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += n[r * 4 + k] * q.at(k, c);
      out.m[static_cast<size_t>(c * 4 + r)] = sum;
    }
  return true;
}

// ---- face mesh module ----

GXModuleInstanceState GX3DFaceMeshStickerModule::makeInstanceState(int32_t key) {
  GXModuleInstanceState state = GXInside3DStickerModule::makeInstanceState(key);
  // Mesh states start invisible and count the frames of the morph animation.
  state.init(key, GX_STATE_INVISIBLE, animFrameCount_);
  // The interval is in milliseconds, so 25 frames per second give 40. A rate at or below the
  // threshold gives 0 instead of a division.
  state.setFrameInterval(animFPS_ > kNoClockInterval ? 1000.0f / animFPS_ : 0.0f);
  return state;
}

int GX3DFaceMeshStickerModule::parse3DJson(const Json& part) {
  GXInside3DStickerModule::parse3DJson(part);
  // The submesh index is the one required key; animInfo may be absent, and the animation fields
  // then keep their values.
  if (!JsonHas(part, "faceSubmeshIndex")) {
    DZ_LOGE("no face mesh specified in json.");
    return -8;
  }
  faceSubmeshIndex_ = JsonInt(JsonMember(part, "faceSubmeshIndex"));
  if (JsonHas(part, "animInfo")) {
    const Json& info = JsonMember(part, "animInfo");
    animBlendShapeIndex_ = JsonInt(info, "animBlendshapeIndex", 0);
    animFrameCount_ = JsonInt(info, "animFrameCount", animFrameCount_);
    animFPS_ = JsonFloat(info, "animFPS", animFPS_);
    animLoopFinish_ = JsonInt(info, "animLoopFinish", animLoopFinish_);
    const Json& frames = JsonArray(JsonMember(info, "animKeyFrames"));
    keyFrames_.assign(frames.size(), GXMorphKeyFrame{});
    // Carries the last key forward, so a field left out of the JSON repeats its predecessor: after
    // a weight of 0.5, a key with only frame_index 10 also has 0.5. The first key falls back to
    // the struct's defaults.
    GXMorphKeyFrame previous;
    for (size_t i = 0; i < frames.size(); ++i) {
      GXMorphKeyFrame& key = keyFrames_[i];
      key.frameIndex = JsonInt(frames[i], "frame_index", previous.frameIndex);
      key.alpha = JsonFloat(frames[i], "frame_alpha", previous.alpha);
      key.weight = JsonFloat(frames[i], "blendshape_weight", previous.weight);
      key.blendShapeIndex = animBlendShapeIndex_;
      previous = key;
    }
  }
  return 0;
}

int GX3DFaceMeshStickerModule::updateInstances(const du_zadero_human_action_t* detection) {
  if (!detection || !detection->p_face) return 0;
  const int n = std::min(detection->face_count, maxTargets_);
  for (int i = 0; i < n; ++i) {
    const du_zadero_face_t& face = detection->p_face[i];
    ensureState(face.face106.ID);
    // A face that arrives without a mesh keeps the pose from its last frame with one.
    if (face.p_face_mesh)
      poseMatrices_[face.face106.ID] = Mat4::FromRowMajor(face.p_face_mesh->reference_matrix);
  }
  return 0;
}

int GX3DFaceMeshStickerModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                      const du_zadero_human_action_t* detection,
                                      GXEventList& events, int32_t rotation, float elapsedMs) {
  GXInsideBase3DModule::update(frameNumber, width, height, detection, events, rotation, elapsedMs);
  for (auto& entry : instanceStates_) {
    GXModuleInstanceState& state = entry.second;
    state.advanceFrame();
    if (animLoopFinish_ != 1) continue;
    // A loop limit of 0 counts as finished after one loop, a limit of 3 after three, and a
    // negative limit never finishes.
    const int32_t loops = state.getMaxLoops();
    const bool done = loops == 0 ? state.getLoopCount() >= 1
                                 : loops > 0 && state.getLoopCount() >= loops;
    if (!done) continue;
    // Must be read before applyTransition changes the state; a state coming out of invisibility
    // then gets its render instance requested.
    const bool wasInvisible = state.getState() == GX_STATE_INVISIBLE;
    GXLastFrameParam last;
    state.applyTransition(GX_STATE_LAST_FRAME, &last, frameCount());
    if (wasInvisible && packageManager_)
      packageManager_->ensureRenderInstance(this, state.getTargetId());
  }
  // Runs after the states have moved, so a face that has just become visible gets its vertices in
  // the same update.
  updateGeometry(detection, static_cast<float>(width), static_cast<float>(height));
  return 0;
}

void GX3DFaceMeshStickerModule::updateGeometry(const du_zadero_human_action_t* detection,
                                               float width, float height) {
  // Vertices and texture coordinates last for one update only, while poses and projections stay
  // until replaced or erased.
  meshVertices_.clear();
  meshTexcoords_.clear();
  if (!detection || !detection->p_face) return;
  for (int i = 0; i < detection->face_count; ++i) {
    const du_zadero_face_t& face = detection->p_face[i];
    if (!face.p_face_mesh) continue;
    const int32_t id = face.face106.ID;
    const du_zadero_face_mesh_t& mesh = *face.p_face_mesh;
    const GXModuleInstanceState* state = findInstanceState(id);
    const auto pose = poseMatrices_.find(id);
    Mat4 projection;
    // A degenerate face is skipped whole: its accessors answer -1.
    const bool usable = mesh.p_vertices && mesh.vertex_count >= 0 &&
                        FaceMeshProjection(mesh, width, height, projection);
    if (!usable) {
      // The mesh maps were emptied above, but a projection from an earlier frame would survive, so
      // it is removed explicitly.
      projectionMatrices_.erase(id);
      continue;
    }
    // Vertices are built only for a visible state with a known pose. An invisible face still gets
    // its projection below, as long as it has a pose.
    if (state && state->getState() != GX_STATE_INVISIBLE && pose != poseMatrices_.end()) {
      std::vector<float> vertices;
      std::vector<float> texcoords;
      if (!FaceMeshVertices(mesh, pose->second, width, height, vertices, texcoords)) {
        projectionMatrices_.erase(id);
        continue;
      }
      meshVertices_[id] = std::move(vertices);
      meshTexcoords_[id] = std::move(texcoords);
    }
    if (pose != poseMatrices_.end()) projectionMatrices_[id] = projection;
  }
}

// Only the two lasting maps need clearing here, since updateGeometry empties the mesh maps itself.
void GX3DFaceMeshStickerModule::onTargetPruned(int32_t key) {
  poseMatrices_.erase(key);
  projectionMatrices_.erase(key);
}

int GX3DFaceMeshStickerModule::poseMatrix(int32_t faceId, Mat4& out) const {
  const auto it = poseMatrices_.find(faceId);
  if (it == poseMatrices_.end()) return -1;
  out = it->second;
  return 0;
}

int GX3DFaceMeshStickerModule::projectionMatrix(int32_t faceId, Mat4& out) const {
  const auto it = projectionMatrices_.find(faceId);
  if (it == projectionMatrices_.end()) return -1;
  out = it->second;
  return 0;
}

int GX3DFaceMeshStickerModule::meshPoints(int32_t faceId, std::vector<float>& vertices,
                                          std::vector<float>& texcoords) const {
  const auto v = meshVertices_.find(faceId);
  const auto t = meshTexcoords_.find(faceId);
  // Both lists must exist, and on -1 neither output is changed. On success the caller receives
  // copies.
  if (v == meshVertices_.end() || t == meshTexcoords_.end()) return -1;
  vertices = v->second;
  texcoords = t->second;
  return 0;
}

int GX3DFaceMeshStickerModule::morphAnimation(int32_t faceId, GXMorphSample* out) {
  if (!out) {
    DZ_LOGE("no input morph anim data.");
    return -1;
  }
  // A face without a state gives -4, as distinct from -1 for a null output. With a state but no
  // key frames, the call still succeeds and returns a sample holding the module's blend shape
  // index.
  const GXModuleInstanceState* state = findInstanceState(faceId);
  if (!state) {
    DZ_LOGE("no state inst with face id %d in 3D facemesh sticker module %s", faceId,
            getName().c_str());
    return -4;
  }
  *out = SampleKeyFrames(keyFrames_, state->getFrameIndex(), animBlendShapeIndex_);
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
