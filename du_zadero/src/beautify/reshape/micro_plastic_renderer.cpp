/*
 * Runs the reshape stage for one frame and keeps the strengths that steer it. A render sorts the
 * faces into groups, then for each group plans the meshes, uploads them, chains the colour and
 * warp passes through two work textures and moves the output points. The planner holds one group
 * at a time, so points must be moved and dense points exported before the next group begins.
 * Strengths persist between frames, while the groups and the frame size are replaced by each
 * render with a valid size.
 */
#include "beautify/reshape/micro_plastic_renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "beautify/filters/face_mesh.h"
#include "beautify/filters/filter_support.h"

namespace dovoradad {
namespace beautify {

namespace {
bool MicroSlotIsSigned(int slot) {
  return (slot >= 1 && slot <= 5) || slot == 7 || slot == 8 || slot == 20;
}
}  // namespace

MicroPlasticRenderer::~MicroPlasticRenderer() { releaseGL(); }

bool MicroPlasticRenderer::setSlot(int slot, float value) {
  // NaN has to be refused here: both comparisons of the clamp below are false for it, so it would
  // be stored as it is.
  if (slot < 0 || slot >= kSlotCount || !std::isfinite(value)) return false;
  const float low = MicroSlotIsSigned(slot) ? -5.0f : 0.0f;
  const float stored = value < low ? low : (value > 5.0f ? 5.0f : value);
  slots_.values[slot] = stored;
  // The mask is built in 64 bits because slots go up to 35, past the width of a 32-bit shift.
  const uint64_t bit = uint64_t{1} << slot;
  // The bit follows the limited value, not the argument: -3 for slot 0 is stored as 0 and clears
  // the bit, 9 for slot 7 is stored as 5 and sets it. A strength of 0.0005 can still be read back
  // although its slot counts as inactive.
  slots_.active = std::fabs(stored) > 0.001f ? (slots_.active | bit) : (slots_.active & ~bit);
  return true;
}

void MicroPlasticRenderer::getSlot(int slot, float* out) const {
  if (slot >= 0 && slot < kSlotCount && out) *out = slots_.values[slot];
}

float MicroPlasticRenderer::slot(int slot) const {
  return slot >= 0 && slot < kSlotCount ? slots_.values[slot] : 0.0f;
}

bool MicroPlasticRenderer::isSlotActive(int slot) const {
  return slot >= 0 && slot < kSlotCount && slots_.on(slot);
}

void MicroPlasticRenderer::resetSlots() { slots_ = ReshapeSlots(); }

bool MicroPlasticRenderer::hasActiveSlot() const { return slots_.active != 0; }

// The destructor ends here too, so the object must be destroyed with its GL context current.
void MicroPlasticRenderer::releaseGL() {
  for (GXGLFrameBuffer* f : {&framebuffer_, &blurFramebufferA_, &blurFramebufferB_}) f->release();
  for (GXGLTexture* t : {&pingPong_[0], &pingPong_[1], &halfFaceTexture_, &blurTextureH_,
                         &blurTextureV_, &beautifyMaskTexture_, &appleLightTexture_,
                         &whitenLookupTexture_})
    t->release();
  for (GXGLShaderProgram* p :
       {&severalProgram_, &warpProgram_, &copyProgram_, &blurCopyProgram_, &blurProgram_})
    p->release();
  severalVariant_ = -1;
  for (GLuint* b : {&sourcePositionBuffer_, &targetPositionBuffer_, &texCoordBuffer_,
                    &indexBuffer_, &standardCoordBuffer_})
    DeleteBuffer(*b);
  planner_.forgetMesh();
}

void MicroPlasticRenderer::uploadGroup(bool warp) {
  const ReshapePlanner& p = planner_;
  // Sizes are in bytes, two per index and four per float.
  UploadBuffer(indexBuffer_, GL_ELEMENT_ARRAY_BUFFER, p.groupIndices.size() * 2,
               p.groupIndices.data(), GL_STATIC_DRAW);
  UploadBuffer(standardCoordBuffer_, GL_ARRAY_BUFFER, p.groupStandardCoords.size() * 4,
               p.groupStandardCoords.data(), GL_STATIC_DRAW);
  UploadBuffer(texCoordBuffer_, GL_ARRAY_BUFFER, p.texCoords.size() * 4, p.texCoords.data(),
               GL_STREAM_DRAW);
  UploadBuffer(sourcePositionBuffer_, GL_ARRAY_BUFFER, p.sourcePositions.size() * 4,
               p.sourcePositions.data(), GL_STREAM_DRAW);
  if (warp)
    UploadBuffer(targetPositionBuffer_, GL_ARRAY_BUFFER, p.targetPositions.size() * 4,
                 p.targetPositions.data(), GL_STREAM_DRAW);
}

// f is the face's place in the frame and member its place in the group planned last; they differ
// as soon as a group does not start at face 0.
void MicroPlasticRenderer::moveFacePoints(du_zadero_face_t* outFaces, int f, int member) {
  if (!outFaces || f < 0 || member < 0) return;
  const auto& warped = planner_.warpedPoints;
  // A mesh counts only with x and y for all 460 points, that is 920 floats; otherwise null is
  // passed on in its place.
  const bool planned = WarpActive(slots_.active) && static_cast<size_t>(member) < warped.size() &&
                       warped[static_cast<size_t>(member)].size() >= 2 * kDensePointCount;
  MoveReshapedFacePoints(slots_, planned ? warped[static_cast<size_t>(member)].data() : nullptr,
                         outFaces[f]);
}

void MicroPlasticRenderer::mapPointsThroughMesh(gx_pointf_t* points, int count) const {
  if (planner_.sourcePoints.empty() || planner_.warpedPoints.empty()) return;
  MapPointsThroughMesh(planner_.groupIndices, planner_.sourcePoints[0], planner_.warpedPoints[0],
                       points, count);
}

// Faces inside the box of the head that slot 35 shrank move with it.
void MicroPlasticRenderer::carryAlongHead(du_zadero_face_t* outFaces, int reshaped, int faceCount) {
  const std::vector<float>& t = planner_.targetPositions;
  // Without a single target point the box below would keep its inverted FLT_MAX limits.
  if (t.size() < 2) return;
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (size_t k = 0; k + 1 < t.size(); k += 2) {
    // Target positions run from -1 to 1 across the frame, so 0 in a frame 720 wide becomes pixel
    // 360.
    const float x = static_cast<float>(frameWidth_) * (t[k] + 1) / 2;
    const float y = static_cast<float>(frameHeight_) * (t[k + 1] + 1) / 2;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  const float W = maxX - minX, H = maxY - minY;
  const float Cx = (maxX + minX) / 2, Cy = (maxY + minY) / 2;
  // With slot 35 on, each face is its own group, so the group count equals the number of faces
  // render accepted.
  const int others = std::min(faceCount, static_cast<int>(groups_.size()));
  for (int j = 0; j < others; ++j) {
    if (j == reshaped) continue;
    const FaceBox box = ComputeFaceBox(outFaces[j], j);
    // Two boxes overlap when their centres are closer than half their summed sizes on both axes:
    // widths 200 and 100 with centres 140 apart overlap horizontally, since 140 < 150. The negated
    // form also skips a box with NaN in it.
    if (!(std::fabs(Cx - box.cx) < (W + box.width) / 2 && std::fabs(Cy - box.cy) < (H + box.height) / 2))
      continue;
    du_zadero_face_t& face = outFaces[j];
    if (face.p_extra_face_points && face.extra_face_points_count == 134)
      mapPointsThroughMesh(face.p_extra_face_points, 134);
    mapPointsThroughMesh(face.face106.points_array, 106);
  }
}

int MicroPlasticRenderer::render(GLuint src, int width, int height, const du_zadero_face_t* faces,
                                 int faceCount, du_zadero_face_t* outFaces, GLuint dst,
                                 const std::shared_ptr<std::vector<ExtraFacePoints>>& extraInfo) {
  groups_.clear();
  if (width <= 0 || height <= 0) return 0;
  faceCount = UsableFaceCount(faces, faceCount);
  frameWidth_ = width, frameHeight_ = height;
  EnsureWorkTexture(pingPong_[0], width, height);
  EnsureWorkTexture(pingPong_[1], width, height);
  const bool warpActive = WarpActive(slots_.active);
  const bool severalActive = SeveralActive(slots_.active);
  glDisable(GL_BLEND);
  // dst starts as a full copy of src, so a frame without faces still gives a complete picture.
  copyPass(src, dst);

  // The head pulls reshape one face at a time; so does the teeth whitening,
  // whose strength follows the one mouth the planner measured last.
  if (slots_.on(34) || slots_.on(35) || slots_.on(15)) {
    for (int i = 0; i < faceCount; ++i) groups_.push_back({i});
  } else {
    std::vector<FaceBox> boxes;
    for (int i = 0; i < faceCount; ++i) boxes.push_back(ComputeFaceBox(faces[i], i));
    groups_ = GroupFacesApart(boxes, static_cast<size_t>(kMaxGroupFaces));
  }

  // current is the picture so far and e the work texture to write next. With both stages on, the
  // first group retouches into texture 0, warps into dst and saves dst in texture 1; the second
  // reads 1 and writes 0. No pass thus reads the texture it draws into.
  GLuint current = src;
  int e = 0;
  for (const std::vector<int>& group : groups_) {
    const int n = static_cast<int>(group.size());
    planner_.beginGroup(n);
    for (int i = 0; i < n; ++i) {
      const int f = group[static_cast<size_t>(i)];
      // outFaces must arrive filled, since planning reads it when given. A face that an earlier
      // group's head pull carried along is therefore planned at its moved place.
      planner_.planFace(slots_, outFaces ? outFaces[f] : faces[f], width, height, i, n, f,
                        extraInfo.get());
    }
    uploadGroup(warpActive);

    GLuint G = current;
    if (severalActive) {
      if (warpActive) {
        G = pingPong_[e].m_textureId;
        e = (e + 1) % 2;
      } else {
        G = dst;
      }
      copyPass(current, G);
      // The mask covers slots 12 to 15. The blur takes src, not current, so it does not contain
      // the work of earlier groups.
      if (slots_.active & (uint64_t{0xf} << 12)) blurPass(src);
      severalPass(current, G, faces, group);
    }
    if (warpActive) {
      warpPass(G, dst);
      G = dst;
    }
    copyPass(G, pingPong_[e].m_textureId);
    current = pingPong_[e].m_textureId;
    e = (e + 1) % 2;

    if (outFaces) {
      if (slots_.on(35)) {
        // Slot 35 forces groups of one, so member 0 is the whole group and its mesh is the one the
        // other faces are mapped through.
        moveFacePoints(outFaces, group[0], 0);
        carryAlongHead(outFaces, group[0], faceCount);
      } else {
        for (int i = 0; i < n; ++i) moveFacePoints(outFaces, group[static_cast<size_t>(i)], i);
      }
    }
    if (extraInfo && warpActive) {
      // Entries are indexed by face in the frame, not by place in the group, so the size must
      // cover the whole frame.
      extraInfo->resize(static_cast<size_t>(faceCount));
      for (int i = 0; i < n; ++i) {
        const int f = group[static_cast<size_t>(i)];
        const int id = outFaces ? outFaces[f].face106.ID : faces[f].face106.ID;
        (*extraInfo)[static_cast<size_t>(f)].assignFromDensePoints(
            planner_.warpedPoints[static_cast<size_t>(i)], id);
      }
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 0;
}

}  // namespace beautify
}  // namespace dovoradad
