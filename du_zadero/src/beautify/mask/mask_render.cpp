/*
 * Turns a frame's segmentation entries into mask textures, each with a placement in the upright
 * frame. UpdateSegmentMasks sends every entry through the same path: take the placement, turn the
 * texture coordinates, bring the placement upright, then upload the pixels directly or draw them
 * through DrawMask. The results live in kinds_ and faces_, from which currentMasks makes its
 * snapshot. positions_ and uvs_ are shared scratch lists that DrawMask uploads as they stand, so
 * they must be reset for each entry before drawing. updated_ tells a repeated update to keep the
 * placements already made.
 */
#include "beautify/mask/mask_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "gl/gl_quad.h"
#include "gl/mask_placement.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {
namespace {

const float kQuadPositions[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
const float kQuadUVs[8] = {0, 1, 0, 0, 1, 1, 1, 0};
// The four corners are stored in triangle-strip order (top left, bottom left, top right, bottom
// right); these indices give the same two triangles to glDrawElements with GL_TRIANGLES.
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 2, 1, 3};

// The entry of each kind, in update order (array members: their first
// entry).
using KindEntries = std::array<std::pair<uint64_t, const gx_segment_entry_t*>, 8>;
// A kind without an entry is still listed, with a null pointer: UpdateSegmentMask then erases its
// record, so a mask that vanished from the results does not linger from the frame before.
KindEntries EntriesOf(const gx_segment_set_t& s) {
  using namespace ar::effect;
  auto first = [](const gx_segment_entry_t* p, int n) { return n > 0 ? p : nullptr; };
  return {{{kMaskFigure, s.p_figure},
           {kMaskSky, s.p_sky},
           {kMaskSkin, s.p_skin},
           {kMaskHair, s.p_hair},
           {kMaskHead, first(s.p_head_segment, s.head_segment_count)},
           {kMaskFaceOcclusion, first(s.p_face_occlusion, s.face_occlusion_count)},
           {kMaskTrouserLeg, first(s.p_trouser_leg, s.trouser_leg_count)},
           {kMaskCloth, first(s.p_cloth, s.cloth_count)}}};
}

}  // namespace

bool UsablePlacement(const gx_segment_entry_t* entry) {
  if (UsableMaskPlacement(entry->offset.x, entry->offset.y, entry->scale.x, entry->scale.y,
                          entry->rotate))
    return true;
  DZ_LOGE("MaskRender: segment entry cannot be placed: offset (%f, %f), scale (%f, %f), rotate %d",
          entry->offset.x, entry->offset.y, entry->scale.x, entry->scale.y, entry->rotate);
  return false;
}

bool HasSegmentImage(const gx_segment_entry_t* entry) {
  return entry && entry->p_segment && entry->p_segment->data;
}

bool HasRefineBuffer(const gx_segment_entry_t* entry) {
  return entry && entry->p_extra_info && entry->extra_info_length > 0;
}

void EnsureRGBATexture(GXGLTexture& texture, int width, int height) {
  // The format counts as well as the size: a texture that last took a GL_LUMINANCE image directly
  // must become RGBA before it is used as a draw target.
  if (texture.m_textureId == 0 || texture.m_width != width || texture.m_height != height ||
      texture.m_format != GL_RGBA)
    texture.createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr);
}

void PlaceFromEntry(SegmentMaskTexture& rec, const gx_segment_entry_t& entry) {
  rec.offsetX = entry.offset.x, rec.offsetY = entry.offset.y;
  rec.scaleX = entry.scale.x, rec.scaleY = entry.scale.y;
  rec.rotation = entry.rotate;
  rec.width = entry.p_segment->width, rec.height = entry.p_segment->height;
}

// For odd r the result lies in an h x w frame. With w = 640 and h = 480, point (100, 50) becomes
// (430, 100) for r = 1, (540, 430) for r = 2 and (50, 540) for r = 3.
bool RotateFramePoint(float x, float y, int w, int h, int r, float* ox, float* oy) {
  switch (r) {
    case 0: *ox = x, *oy = y; return true;
    case 1: *ox = h - y, *oy = x; return true;
    case 2: *ox = w - x, *oy = h - y; return true;
    case 3: *ox = y, *oy = w - x; return true;
    default: DZ_LOGE("MaskRender: unknown rotateType: %d", r); return false;
  }
}

MaskRender::MaskRender() = default;

MaskRender::~MaskRender() {
  GLuint buffers[4] = {positionBuffer_, uvBuffer_, mouthIndexBuffer_, meshIndexBuffer_};
  bool any = false;
  for (GLuint b : buffers) any = any || b != 0;
  // The four names are generated together in buildPrograms; glDeleteBuffers ignores any that are
  // 0.
  if (any) glDeleteBuffers(4, buffers);
}

// Rewrites a placement given in the mask's own turn as one in the upright frame and sets the turn
// to 0. A second call on the same record therefore does nothing, which UpdateSegmentMask relies on
// for records it keeps.
void MaskRender::NormalizePlacement(SegmentMaskTexture& rec, int W, int H, int r) {
  const int q = rec.rotation;
  if (q == 0) return;
  MaskPlacement p;
  p.offsetX = rec.offsetX, p.offsetY = rec.offsetY;
  p.scaleX = rec.scaleX, p.scaleY = rec.scaleY;
  p.width = rec.width, p.height = rec.height;
  if (UprightMaskPlacement(q, r, W, H, &p)) {
    rec.offsetX = p.offsetX, rec.offsetY = p.offsetY;
    rec.scaleX = p.scaleX, rec.scaleY = p.scaleY;
    rec.width = p.width, rec.height = p.height;
  } else {
    // An unknown turn puts the mask past the upright frame: no mask.
    DZ_LOGE("MaskRender: unknown rotateType: %d", q);
    // The offset becomes the frame's far corner: for W = 640, H = 480 and r = 1 it is (480, 640),
    // so no part of the mask falls inside the frame.
    rec.offsetX = static_cast<float>(r % 2 == 1 ? H : W);
    rec.offsetY = static_cast<float>(r % 2 == 1 ? W : H);
    if (q % 2 == 1) std::swap(rec.width, rec.height);
  }
  rec.rotation = 0;
}

void MaskRender::setQuadLists() {
  positions_.assign(kQuadPositions, kQuadPositions + 8);
  uvs_.assign(kQuadUVs, kQuadUVs + 8);
}

// Rotates the coordinates about the texture centre (0.5, 0.5) by -q quarter turns; for q = 1 the
// corner (0, 1) becomes (1, 1). The list is changed in place, so calls add up unless setQuadLists
// runs in between.
void MaskRender::turnUVs(int q) {
  if (q == 0) return;
  const float theta = -static_cast<float>(q) * 1.5707964f;
  const float c = std::cos(theta), s = std::sin(theta);
  for (size_t i = 0; i + 1 < uvs_.size(); i += 2) {
    // Both values are read before either is written, since each result needs the old pair.
    const float u = uvs_[i] - 0.5f, v = uvs_[i + 1] - 0.5f;
    uvs_[i] = c * u - s * v + 0.5f;
    uvs_[i + 1] = s * u + c * v + 0.5f;
  }
}

void MaskRender::uploadIndices(GLuint buffer, const std::vector<uint16_t>& indices) {
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
               indices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool MaskRender::buildPrograms() {
  // All four names come from one call, so testing the first is enough.
  if (positionBuffer_ == 0) {
    GLuint names[4];
    glGenBuffers(4, names);
    positionBuffer_ = names[0], uvBuffer_ = names[1], mouthIndexBuffer_ = names[2],
    meshIndexBuffer_ = names[3];
  }
  if (copyProgram_.id() == 0 &&
      !copyProgram_.create(PassThroughVertexShader, PassThroughFragmentShader))
    return false;
  if (thresholdProgram_.id() == 0 &&
      !thresholdProgram_.create(PassThroughVertexShader, MaskThresholdFragment(false)))
    return false;
  if (blurProgram_.id() == 0 && !blurProgram_.create(PassThroughVertexShader, kMaskBlurFragment))
    return false;
  return true;
}

// Draws source into target through the mesh in positions_, uvs_ and indexBuffer, which the caller
// must have prepared. With thresholds the target has the size passed in; without them it follows
// the source, with the sides swapped for an odd turn, so a 256 x 128 source turned once gives 128
// x 256. turns affects only that size: the turning itself is already in uvs_.
void MaskRender::DrawMask(const gx_segment_entry_t* entry, GXGLTexture& source,
                          GXGLTexture& target, GLuint indexBuffer, uint32_t indexCount, int width,
                          int height, int turns) {
  if (!buildPrograms()) {
    DZ_LOGE("MaskRender: mask programs cannot be made");
    return;
  }
  const bool threshold = SegmentThresholdMode(entry->min_thres, entry->max_thres);
  int tw = width, th = height;
  if (!threshold) {
    tw = source.m_width, th = source.m_height;
    if (turns % 2 != 0) std::swap(tw, th);
  }
  if (tw <= 0 || th <= 0) return;
  EnsureRGBATexture(target, tw, th);
  GXGLTexture* input = &source;
  glDisable(GL_BLEND);
  // Only a single-channel source is blurred and then thresholded. Any other format keeps input at
  // source, which selects the plain copy program further down.
  if (threshold && source.m_format == GL_LUMINANCE) {
    EnsureRGBATexture(blur_, source.m_width, source.m_height);
    framebuffer_.bindTexture(blur_.m_textureId, blur_.m_width, blur_.m_height);
    blurProgram_.use();
    blurProgram_.setTexture("uSrcTex", source.m_textureId, 0);
    blurProgram_.setUniform2f("u_texstep", 1.0f / source.m_width, 1.0f / source.m_height);
    blurProgram_.setUniform2f("u_kernel", 1.0f, 0.11111111f);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    blurProgram_.setVertexAttribute("aPosition", 2, kQuadPositions);
    blurProgram_.setVertexAttribute("aTexCoord", 2, kQuadUVs);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    blurProgram_.disableVertexAttributes();
    input = &blur_;
  }
  framebuffer_.bindTexture(target.m_textureId, tw, th);
  const float white[4] = {1, 1, 1, 1};
  // Pixels the mesh does not cover stay white.
  framebuffer_.clear(white);
  GXGLShaderProgram& program = input == &blur_ ? thresholdProgram_ : copyProgram_;
  program.use();
  const GLuint buffers[2] = {positionBuffer_, uvBuffer_};
  const std::vector<float>* lists[2] = {&positions_, &uvs_};
  const char* names[2] = {"aPosition", "aTexCoord"};
  for (int i = 0; i < 2; ++i) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lists[i]->size() * sizeof(float)),
                 lists[i]->data(), GL_STREAM_DRAW);
    program.setVertexAttribute(names[i], 2, nullptr);
  }
  program.setTexture("uSrcTex", input->m_textureId, 0);
  if (input == &blur_) {
    const float low = entry->min_thres, high = entry->max_thres;
    // The third value is the reciprocal of the range: limits 0.25 and 0.75 give 2.
    program.setUniform3f("u_threshold", low, high, 1.0f / (high - low));
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.disableVertexAttributes();
  framebuffer_.unbind(0);
}

// Turns the picture by moving the quad's corners while the texture coordinates stay fixed, the
// reverse of turnUVs. For t = 1 the corner (-1, -1) moves to (-1, 1), a clockwise quarter turn
// with y pointing up. width and height are the target's size, so the caller swaps them for an odd
// turn.
void MaskRender::RotateTexture(GLuint source, GLuint target, int width, int height, int t) {
  if (source == 0 || target == 0 || width == 0 || height == 0) return;
  if (rotationProgram_.id() == 0 &&
      !rotationProgram_.create(PassThroughVertexShader, PassThroughFragmentShader))
    return;
  rotationFramebuffer_.bindTexture(target, width, height);
  const float white[4] = {1, 1, 1, 1};
  rotationFramebuffer_.clear(white);
  const float theta = -static_cast<float>(t) * 1.5707964f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float base[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
  const float uv[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  float positions[8];
  for (int i = 0; i < 4; ++i) {
    positions[2 * i] = c * base[2 * i] - s * base[2 * i + 1];
    positions[2 * i + 1] = s * base[2 * i] + c * base[2 * i + 1];
  }
  glDisable(GL_BLEND);
  rotationProgram_.use();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  rotationProgram_.setVertexAttribute("aPosition", 2, positions);
  rotationProgram_.setVertexAttribute("aTexCoord", 2, uv);
  rotationProgram_.setTexture("uSrcTex", source, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  rotationProgram_.disableVertexAttributes();
  rotationFramebuffer_.unbind(0);
}

// Leaves the kind in one of three states: filled from the entry's image, filled by the refine step
// from its extra data, or erased. An entry that has an image but an unusable placement is erased
// and does not fall back to refining.
void MaskRender::UpdateSegmentMask(const gx_segment_entry_t* entry, uint64_t kind, int W, int H,
                                   int r) {
  if (!entry) {
    kinds_.erase(kind);
    return;
  }
  // sw x sh is the size of the upright frame.
  int sw = W, sh = H;
  if (r % 2 != 0) std::swap(sw, sh);
  setQuadLists();
  if (HasSegmentImage(entry) && UsablePlacement(entry)) {
    SegmentMaskTexture& rec = kinds_[kind];
    // After an update in the same frame the record keeps the placement it has; only its pixels are
    // replaced below.
    if (!(updated_ && rec.texture->m_textureId != 0)) {
      PlaceFromEntry(rec, *entry);
      if (updated_)
        DZ_LOGE("MaskRender: did not call UpdateMask after beautify, but use the result after it: %llx",
                static_cast<unsigned long long>(kind));
    }
    // The entry's pixels are drawn stood upright by its own turn: a record
    // kept from an earlier update this frame is upright already, but the
    // pixels come from the entry again.
    turnUVs(entry->rotate);
    NormalizePlacement(rec, W, H, r);
    // Pixels that need neither thresholds nor a turn go straight into the record's texture; the
    // others pass through upload_ and a draw.
    if (SegmentThresholdMode(entry->min_thres, entry->max_thres) || entry->rotate != 0) {
      if (!UploadSegmentImage(entry->p_segment, upload_)) {
        kinds_.erase(kind);
        return;
      }
      DrawMask(entry, upload_, *rec.texture, meshIndexBuffer_, quadIndexCount_, sw, sh,
               entry->rotate);
    } else if (!UploadSegmentImage(entry->p_segment, *rec.texture)) {
      kinds_.erase(kind);
    }
    return;
  }
  if (!HasSegmentImage(entry) && HasRefineBuffer(entry)) {
    SegmentMaskTexture& rec = kinds_[kind];
    rec.texture->createWithFilter(GL_RGBA, GL_LINEAR, sw, sh, nullptr);
    // The refine target spans the whole upright frame, so its placement is the identity.
    rec.offsetX = rec.offsetY = 0.0f;
    rec.scaleX = rec.scaleY = 1.0f;
    rec.rotation = 0;
    rec.width = sw, rec.height = sh;
    const du_zadero_texture_t target{rec.texture->m_textureId, sw, sh, 6};
    const int result = postProcessor_.refineOnGpu(entry, &sourceTexture, r, kind, &target);
    if (result != 0)
      DZ_LOGE("MaskRender: segment refine error: %d for type: %llx", result,
              static_cast<unsigned long long>(kind));
    return;
  }
  kinds_.erase(kind);
}

void MaskRender::RemoveStaleFaceMasks(const std::vector<int32_t>& kept) {
  for (auto it = faces_.begin(); it != faces_.end();) {
    // erase returns the following iterator; advancing the erased one would be undefined.
    if (std::find(kept.begin(), kept.end(), it->first) == kept.end()) it = faces_.erase(it);
    else ++it;
  }
}

// The caller must have checked the entry with HasSegmentImage and UsablePlacement, since p_segment
// is dereferenced at once. Masks are keyed by face_id, so of two entries for one face the later
// wins.
void MaskRender::UpdateMouthMask(const gx_segment_entry_t* entry, int W, int H, int r) {
  SegmentMaskTexture& rec = faces_[entry->face_id];
  PlaceFromEntry(rec, *entry);
  setQuadLists();
  // Has to come before NormalizePlacement, which resets rec.rotation to 0.
  turnUVs(rec.rotation);
  NormalizePlacement(rec, W, H, r);
  // A refused mask leaves the face without a mouth mask, as a refused kind
  // is left without one: its record still holds the frame before's pixels.
  if (SegmentThresholdMode(entry->min_thres, entry->max_thres) || entry->rotate != 0) {
    if (!UploadSegmentImage(entry->p_segment, upload_)) {
      faces_.erase(entry->face_id);
      return;
    }
    // A thresholded mouth is drawn at its own upright size, not at the frame size used for the
    // kinds.
    DrawMask(entry, upload_, *rec.texture, meshIndexBuffer_, quadIndexCount_, rec.width,
             rec.height, entry->rotate);
  } else if (!UploadSegmentImage(entry->p_segment, *rec.texture)) {
    faces_.erase(entry->face_id);
  }
}

// Returns 0 on every path. A missing result clears all masks, whereas an empty frame size or a
// failed program build leaves the old ones, and updated_, as they were.
int MaskRender::UpdateSegmentMasks(const du_zadero_human_action_t* result, int32_t W, int32_t H,
                                   int32_t r) {
  if (!result || !result->p_segments) {
    kinds_.clear();
    faces_.clear();
    return 0;
  }
  if (W <= 0 || H <= 0) return 0;
  if (!buildPrograms()) {
    DZ_LOGE("MaskRender: mask programs cannot be made");
    return 0;
  }
  const gx_segment_set_t& set = *result->p_segments;
  setQuadLists();
  // Both update functions draw with this buffer and quadIndexCount_, so they must be set before
  // the loops.
  uploadIndices(meshIndexBuffer_, kQuadIndices);
  quadIndexCount_ = 6;
  for (const auto& kind : EntriesOf(set)) UpdateSegmentMask(kind.second, kind.first, W, H, r);
  if (set.p_mouth_parse && set.mouth_parse_count > 0) {
    std::vector<int32_t> handled;
    for (int i = 0; i < set.mouth_parse_count; ++i) {
      const gx_segment_entry_t* entry = &set.p_mouth_parse[i];
      // A skipped face is not added to handled, so RemoveStaleFaceMasks drops the mask it had
      // before.
      if (!HasSegmentImage(entry) || !UsablePlacement(entry)) continue;
      UpdateMouthMask(entry, W, H, r);
      handled.push_back(entry->face_id);
    }
    RemoveStaleFaceMasks(handled);
  } else {
    faces_.clear();
  }
  // Set last, because UpdateSegmentMask reads the flag during the loop to learn whether an earlier
  // update already ran.
  updated_ = true;
  return 0;
}

ar::effect::GXFrameMasks MaskRender::currentMasks() {
  ar::effect::GXFrameMasks masks;
  auto copy = [](const SegmentMaskTexture& rec) {
    ar::effect::GXMaskTexture out;
    // Only the GL name is copied; the record still owns the texture, and erasing or re-creating it
    // makes the name in the snapshot stale.
    out.id = rec.texture->m_textureId;
    out.width = rec.width, out.height = rec.height;
    out.offsetX = rec.offsetX, out.offsetY = rec.offsetY;
    out.scaleX = rec.scaleX, out.scaleY = rec.scaleY;
    out.rotation = rec.rotation;
    return out;
  };
  for (const auto& kind : kinds_) masks.kinds[kind.first] = copy(kind.second);
  for (const auto& face : faces_) masks.mouths[face.first] = copy(face.second);
  masks.hairBand[0] = hairBand_[0];
  masks.hairBand[1] = hairBand_[1];
  return masks;
}

}  // namespace beautify
}  // namespace dovoradad
