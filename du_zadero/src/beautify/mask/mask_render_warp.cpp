// The mask hub's face-following warps: mouth masks and segmentation masks
// carried from the faces before reshaping onto the reshaped ones, the hair
// band widened by the reshape, and masks redrawn by a head-animation
// instance.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "beautify/mask/mask_render.h"
#include "effect/render/render_instance.h"
#include "face_geometry/delaunay.h"
#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"
#include "gl/mask_placement.h"
#include "utils/log.h"
#include "utils/segment_mask.h"

namespace dovoradad {
namespace beautify {
namespace {

// Carries masks from the faces of one detection result onto those of another by drawing each mask
// texture through a triangle mesh, with uvs taken from the first faces and positions from the
// second. Mouth masks live in faces_ under the face ID, the others in kinds_ under their kind,
// each record pairing a texture with its place in the upright frame. UpdateMask runs the mouth
// pass, then the segmentation pass, and sets updated_; from then on a pass prefers a stored
// texture to the entry's pixels. uvs_, positions_, upload_ and copySource_ are scratch shared by
// the passes, so one mask must be drawn before the next is prepared.
constexpr int kMeshPointsPerFace = 221;
constexpr int kRingPoints = 50;
const float kCorners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
const float kCornerUVs[8] = {0, 0, 1, 0, 1, 1, 0, 1};

// An empty list gives null, so callers can treat it like a single entry that is absent.
const gx_segment_entry_t* First(const gx_segment_entry_t* p, int n) { return n > 0 ? p : nullptr; }

// The strict comparison gives a tie to the lower index; with no faces the result is -1, which must
// be tested before it is used as an index.
int HighestScoreFace(const du_zadero_human_action_t* result) {
  if (!result || !result->p_face || result->face_count < 1) return -1;
  int best = 0;
  for (int i = 1; i < result->face_count; ++i)
    if (result->p_face[i].face106.score > result->p_face[best].face106.score) best = i;
  return best;
}

int GLTextureLimit() {
  // Starts at 0 so that a query which writes nothing falls through to 4096 instead of refusing
  // each box.
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  return limit > 0 ? limit : 4096;
}

bool ImagesDiffer(const gx_image_t* a, const gx_image_t* b) {
  return a->width != b->width || a->height != b->height || a->stride != b->stride ||
         a->pixel_format != b->pixel_format;
}

void LogMouthMismatch(const gx_image_t* a, const gx_image_t* b) {
  DZ_LOGW("MaskRender: mouth mask image dismatch, source size: [%d, %d], dest size: [%d, %d]",
          a->width, a->height, b->width, b->height);
}

// Extras hold a usable record for every one of n faces.
bool ExtrasUsable(const ar::effect::GXExtraInfo* extras, int n) {
  return extras && static_cast<int>(extras->size()) >= n;
}

// The face's lip and forehead points from its extras when the lists are
// whole, else computed from the first 114 points of P (pixels).
void AppendLipsAndForehead(std::vector<gx_pointf_t>& P, const ExtraFacePoints* extra, int W,
                           int H) {
  // The lists are taken only as a pair and only at full length. They are in pixels like P, and
  // their 57 points bring the 114 already there to 171.
  if (extra && extra->lips.size() == 40 && extra->forehead.size() == 17) {
    P.insert(P.end(), extra->lips.begin(), extra->lips.end());
    P.insert(P.end(), extra->forehead.begin(), extra->forehead.end());
    return;
  }
  // The helpers work in 0..1 coordinates, so the points are divided by the frame size here and the
  // new ones multiplied back below.
  DensePoints unit;
  unit.reserve(P.size() * 2 + 120);
  for (const gx_pointf_t& p : P) AppendDensePoint(unit, {p.x / W, p.y / H});
  // Marks where the helpers start appending. Only points from here on are copied into P, so the
  // detected points keep their exact pixel values.
  const size_t before = DensePointCount(unit);
  append_lip_contour_points(unit);
  append_forehead_points(unit, W, H, 0);
  for (size_t i = before; i < DensePointCount(unit); ++i) {
    const gx_pointf_t q = DensePoint(unit, i);
    P.push_back({q.x * W, q.y * H});
  }
}

// Returns only the ring points derived from P, in pixels, and leaves P itself alone, so the caller
// can alter the ring before appending it.
std::vector<gx_pointf_t> OuterRing(const std::vector<gx_pointf_t>& P, int W, int H) {
  DensePoints unit;
  for (const gx_pointf_t& p : P) AppendDensePoint(unit, {p.x / W, p.y / H});
  const size_t before = DensePointCount(unit);
  append_face_outer_ring_points(unit, W, H, 0, 0.5f);
  std::vector<gx_pointf_t> ring;
  for (size_t i = before; i < DensePointCount(unit); ++i) {
    const gx_pointf_t q = DensePoint(unit, i);
    ring.push_back({q.x * W, q.y * H});
  }
  return ring;
}

std::vector<gx_pointf_t> KeyPointsAndPlaceholders(const du_zadero_face_t& face) {
  std::vector<gx_pointf_t> P(face.face106.points_array, face.face106.points_array + 106);
  // Slots 106 to 113 are filled with zeros so that lip points start at index 114 on both sides.
  // Uvs and positions pair by index, so a shift on one side would tie each later point to the
  // wrong partner.
  P.resize(114, gx_pointf_t{0.0f, 0.0f});
  return P;
}

}  // namespace

// Turns a frame point into the upright frame. When RotateFramePoint refuses, a list's first point
// passes through unturned and a later one repeats the point before it, so the list keeps its
// length. Callers must pass first at the start of each list, or a refused point would take its
// value from the previous face.
gx_pointf_t MaskRender::Orient(gx_pointf_t p, int W, int H, int r, bool first) {
  float x = 0.0f, y = 0.0f;
  if (RotateFramePoint(p.x, p.y, W, H, r, &x, &y)) lastPoint_ = {x, y};
  else if (first) lastPoint_ = p;
  return lastPoint_;
}

uint32_t MaskRender::TriangulatePositions(GLuint buffer) {
  // The triangles are made from the positions, the shape being drawn, and the uvs just follow by
  // index. positions_ must be filled first, and may hold no more than 65536 points because the
  // indices are narrowed to 16 bits.
  const std::vector<double> points(positions_.begin(), positions_.end());
  DelaunayTriangulation triangulation(points);
  std::vector<uint16_t> indices;
  indices.reserve(triangulation.triangles.size());
  for (size_t index : triangulation.triangles) indices.push_back(static_cast<uint16_t>(index));
  uploadIndices(buffer, indices);
  return static_cast<uint32_t>(indices.size());
}

// ---- mouth masks ----

void MaskRender::UpdateMouthMasks(const du_zadero_human_action_t* before,
                                  const du_zadero_human_action_t* after, int W, int H, int r) {
  const gx_segment_set_t* sb = before->p_segments;
  const gx_segment_set_t* sa = after->p_segments;
  if (before->face_count < 1 || after->face_count < 1 || !before->p_face || !after->p_face || !sb ||
      !sa || !sb->p_mouth_parse || !sa->p_mouth_parse || sb->mouth_parse_count < 1 ||
      sa->mouth_parse_count < 1) {
    // With no mouth to follow, the masks of earlier frames are dropped rather than left on faces
    // that may have moved.
    faces_.clear();
    return;
  }
  // Faces and mouth entries pair by index on both sides, so the shortest of the four lists sets
  // the limit.
  const int n = std::min({before->face_count, after->face_count, sb->mouth_parse_count,
                          sa->mouth_parse_count});
  const int limit = GLTextureLimit();
  std::vector<int32_t> kept;
  for (int i = 0; i < n; ++i) {
    const gx_segment_entry_t* E = &sb->p_mouth_parse[i];
    const gx_segment_entry_t* E2 = &sa->p_mouth_parse[i];
    if (!HasSegmentImage(E) || !HasSegmentImage(E2)) continue;
    // A difference is only logged: the pixels and placement come from E, while E2 just has to have
    // an image.
    if (ImagesDiffer(E->p_segment, E2->p_segment)) LogMouthMismatch(E->p_segment, E2->p_segment);
    const int32_t id = after->p_face[i].face106.ID;
    // The lookup creates a record for a new ID, which is why the failing paths below erase it
    // again before moving on.
    SegmentMaskTexture& R = faces_[id];
    GXGLTexture* source = &upload_;
    if (updated_ && R.texture->m_textureId != 0) {
      // The record's texture is the source and also the target of DrawMask, and GL leaves reading
      // a texture while drawing into it undefined, so it is copied out first.
      EnsureRGBATexture(copySource_, R.texture->m_width, R.texture->m_height);
      glDisable(GL_BLEND);
      copier_.copy(R.texture->m_textureId, R.texture->m_width, R.texture->m_height,
                   copySource_.m_textureId);
      source = &copySource_;
    } else {
      if (!UsablePlacement(E) || !UploadSegmentImage(E->p_segment, upload_)) {
        faces_.erase(id);
        continue;
      }
      PlaceFromEntry(R, *E);
      if (updated_) DZ_LOGE("MaskRender: did not call UpdateMask after beautify, but use the result after it");
    }
    // The turn is read before NormalizePlacement works on the record. A mask stored by an earlier
    // pass has rotation 0, so only a freshly placed entry can bring a turn here.
    const int q = R.rotation;
    NormalizePlacement(R, W, H, r);
    // The four corners hold the first 8 floats and are overwritten once the box is known. With the
    // 20 mouth points the list comes to 24 pairs, matching positions_ below.
    uvs_.assign(kCornerUVs, kCornerUVs + 8);
    for (int k = 84; k <= 103; ++k) {
      const gx_pointf_t p = Orient(before->p_face[i].face106.points_array[k], W, H, r, k == 84);
      // Frame pixel to mask pixel to 0..1: with offsetX 100, scaleX 2 and width 50, a point at x
      // 150 is mask pixel 25 and gives u 0.5.
      uvs_.push_back((p.x - R.offsetX) / R.scaleX / R.width);
      uvs_.push_back((p.y - R.offsetY) / R.scaleY / R.height);
    }
    // The box starts as the whole mask and can only grow, so a mouth that opens past the old edge
    // gets room while nothing already in the mask is cut off.
    float minU = 0, minV = 0, maxU = R.width - 1.0f, maxV = R.height - 1.0f;
    std::vector<gx_pointf_t> mouth;
    bool finite = true;
    for (int k = 84; k <= 103; ++k) {
      const gx_pointf_t p = Orient(after->p_face[i].face106.points_array[k], W, H, r, k == 84);
      // NaN has to be tracked apart: std::min and std::max keep their first argument when the
      // second is NaN, so the box alone would look valid.
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
      mouth.push_back(p);
      const float u = (p.x - R.offsetX) / R.scaleX, v = (p.y - R.offsetY) / R.scaleY;
      minU = std::min(minU, u), maxU = std::max(maxU, u);
      minV = std::min(minV, v), maxV = std::max(maxV, v);
    }
    // Worked out in double and checked against the limit before the cast to int, since casting a
    // value out of int's range is undefined. Width 100 with a point at u -10 gives 99 + 10 + 1 =
    // 110.
    const double bw = std::floor(static_cast<double>(maxU) - minU + 1.0),
                 bh = std::floor(static_cast<double>(maxV) - minV + 1.0);
    // A box of non-finite points, or one no texture can hold, is skipped.
    if (!finite || !(bw >= 1.0 && bw <= limit) || !(bh >= 1.0 && bh <= limit)) {
      DZ_LOGE("MaskRender: mouth box of face %d unusable", id);
      faces_.erase(id);
      continue;
    }
    const int w = static_cast<int>(bw), h = static_cast<int>(bh);
    // The box, in mask pixels from minU, minV: where the mouth reaches past
    // the mask its corners lie past the mask's own.
    const float X = R.offsetX + minU * R.scaleX, Y = R.offsetY + minV * R.scaleY;
    // In that example the corners run from -10 to 100 mask pixels, so u goes from -0.1 to 1.0: the
    // old mask keeps its scale and the added strip samples past its edge.
    const float corners[8] = {minU, minV, minU + w, minV, minU + w, minV + h, minU, minV + h};
    for (int k = 0; k < 8; k += 2) {
      uvs_[k] = corners[k] / R.width;
      uvs_[k + 1] = corners[k + 1] / R.height;
    }
    // The uvs so far refer to the upright mask. They are turned together, corners included, into
    // the source's own pixel layout, so this must follow the corner rewrite.
    turnUVs(q);
    positions_.assign(kCorners, kCorners + 8);
    for (const gx_pointf_t& p : mouth) {
      // Positions are relative to the new box: with minU -10 and w 110, a point at old mask pixel
      // 45 lies 55 pixels in and lands at 0, the middle.
      positions_.push_back((p.x - X) / R.scaleX / w * 2.0f - 1.0f);
      positions_.push_back((p.y - Y) / R.scaleY / h * 2.0f - 1.0f);
    }
    mouthIndexCount_ = TriangulatePositions(mouthIndexBuffer_);
    // The record takes the new box only now, because the uvs above needed the old offset and size.
    // The scale is unchanged, and rotation is 0 since the result is drawn upright.
    R.offsetX = X, R.offsetY = Y;
    R.rotation = 0;
    R.width = w, R.height = h;
    DrawMask(E, *source, *R.texture, mouthIndexBuffer_, mouthIndexCount_, w, h, 0);
    // Only a face that reached the draw gets here; a skipped one is missing from the list given to
    // RemoveStaleFaceMasks.
    kept.push_back(id);
  }
  RemoveStaleFaceMasks(kept);
}

// ---- segmentation masks ----

bool MaskRender::BuildFaceWarpMesh(const du_zadero_face_t* beforeFaces, int beforeCount,
                                   const du_zadero_face_t* afterFaces, int afterCount,
                                   SegmentMaskTexture& rec, int W, int H, int r,
                                   const Extras* extrasBefore, const Extras* extrasAfter) {
  const int n = std::min({beforeCount, afterCount, kMaxWarpFaces});
  // Extras are used per side and only when they cover all n faces; otherwise that side's points
  // are computed from its key points.
  const bool usableBefore = ExtrasUsable(extrasBefore, n);
  const bool usableAfter = ExtrasUsable(extrasAfter, n);
  // The turn is saved before NormalizePlacement works on the record in place; the uvs and the
  // positions then share one placement.
  const int q = rec.rotation;
  NormalizePlacement(rec, W, H, r);
  // One mapping serves both lists: a point that did not move gets u 0.25 as its uv and -0.5 as its
  // position, the same spot in the target, so the mesh shifts only what the faces shift.
  auto texCoord = [&](gx_pointf_t p, bool first, std::vector<float>& out, bool position) {
    const gx_pointf_t o = Orient(p, W, H, r, first);
    const float u = (o.x - rec.offsetX) / rec.scaleX / rec.width;
    const float v = (o.y - rec.offsetY) / rec.scaleY / rec.height;
    out.push_back(position ? u * 2.0f - 1.0f : u);
    out.push_back(position ? v * 2.0f - 1.0f : v);
  };
  uvs_.assign(kCornerUVs, kCornerUVs + 8);
  std::vector<std::vector<gx_pointf_t>> rings(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const ExtraFacePoints* extra = usableBefore ? &(*extrasBefore)[i] : nullptr;
    std::vector<gx_pointf_t> P = KeyPointsAndPlaceholders(beforeFaces[i]);
    AppendLipsAndForehead(P, extra, W, H);
    std::vector<gx_pointf_t> ring = OuterRing(P, W, H);
    if (extra)  // the reshaped ring, as far as list C reaches
      for (size_t k = 0; k < ring.size() && k < extra->ring.size(); ++k) ring[k] = extra->ring[k];
    P.insert(P.end(), ring.begin(), ring.end());
    // Kept for the second loop, where this ring is the starting point for the same face.
    rings[i] = ring;
    for (size_t k = 0; k < P.size(); ++k) texCoord(P[k], k == 0, uvs_, false);
    // 114 key points and placeholders, 40 lip, 17 forehead and 50 ring points make 221. Another
    // count is only logged.
    if (P.size() != kMeshPointsPerFace) DZ_LOGE("MaskRender: uv coord is not valid %zu", P.size() * 2);
  }
  // Only the uvs are turned, as they address the source's pixels; the positions stay upright
  // because the target is.
  turnUVs(q);
  positions_.assign(kCorners, kCorners + 8);
  for (int i = 0; i < n; ++i) {
    const ExtraFacePoints* extra = usableAfter ? &(*extrasAfter)[i] : nullptr;
    std::vector<gx_pointf_t> P = KeyPointsAndPlaceholders(afterFaces[i]);
    AppendLipsAndForehead(P, extra, W, H);
    // Starts from the ring of the first faces, not one computed from the second. A ring point
    // without an entry in the extras therefore has matching uv and position and stays still, which
    // holds the mask in place around the face.
    std::vector<gx_pointf_t> ring = rings[i];
    if (extra)
      for (size_t k = 0; k < ring.size() && k < extra->ring.size(); ++k) ring[k] = extra->ring[k];
    P.insert(P.end(), ring.begin(), ring.end());
    for (size_t k = 0; k < P.size(); ++k) texCoord(P[k], k == 0, positions_, true);
    if (P.size() != kMeshPointsPerFace) DZ_LOGE("MaskRender: vertex is not valid %zu", P.size() * 2);
  }
  // Uv and position lists pair point for point; a short face list on one
  // side leaves the longer list's tail unused.
  const size_t points = std::min(uvs_.size(), positions_.size());
  uvs_.resize(points);
  positions_.resize(points);
  try {
    warpIndexCount_ = TriangulatePositions(meshIndexBuffer_);
  } catch (const std::exception& e) {
    // Zeroed so that the count of an earlier mesh cannot be drawn with these points.
    warpIndexCount_ = 0;
    DZ_LOGE("MaskRender: warp mesh not made: %s", e.what());
    return false;
  }
  return true;
}

// Fills target from its own stored pixels if an earlier pass left some, else from the entry's
// image, else from its refine buffer. False means the image could not be uploaded, and the caller
// then drops the record.
bool MaskRender::DrawWarpedMask(const gx_segment_entry_t* entry, uint64_t kind,
                                GXGLTexture& target, int sw, int sh, int r) {
  if (updated_ && target.m_textureId != 0) {
    // The target cannot be read while it is drawn into, so its pixels are moved to copySource_
    // first. They were stored upright, hence the 0 turn.
    EnsureRGBATexture(copySource_, target.m_width, target.m_height);
    glDisable(GL_BLEND);
    copier_.copy(target.m_textureId, target.m_width, target.m_height, copySource_.m_textureId);
    DrawMask(entry, copySource_, target, meshIndexBuffer_, warpIndexCount_, sw, sh, 0);
    return true;
  }
  if (HasSegmentImage(entry)) {
    if (!UploadSegmentImage(entry->p_segment, upload_)) return false;
    DrawMask(entry, upload_, target, meshIndexBuffer_, warpIndexCount_, sw, sh, entry->rotate);
  } else if (HasRefineBuffer(entry)) {
    // The texture must exist before its ID goes into out. The refined mask is written straight
    // into the target, so the mesh is not drawn on this route.
    target.createWithFilter(GL_RGBA, GL_LINEAR, sw, sh, nullptr);
    const du_zadero_texture_t out{target.m_textureId, sw, sh, 6};
    const int result = postProcessor_.refineOnGpu(entry, &sourceTexture, r, kind, &out);
    if (result != 0)
      DZ_LOGE("MaskRender: segment refine failed: %d for type: %llx", result,
              static_cast<unsigned long long>(kind));
  }
  if (updated_) DZ_LOGE("MaskRender: did not call UpdateMask after beautify, but use the result after it");
  return true;
}

// Returns 1 only when the kind has a mask for this frame. Each path that returns 0 erases the
// record, so a texture found in kinds_ is not left over from a failed warp.
int MaskRender::WarpSegmentMask(const du_zadero_face_t* beforeFaces, int beforeCount,
                                const du_zadero_face_t* afterFaces, int afterCount,
                                const gx_segment_entry_t* beforeEntry,
                                const gx_segment_entry_t* afterEntry, uint64_t kind, int W, int H,
                                int r, const Extras* extrasBefore, const Extras* extrasAfter) {
  // A kind the frame does not give (no entry, or one with neither an image
  // nor a refine buffer) or cannot follow (no face) has no mask for it: a
  // record it has holds the frame before's mask and goes, as on the route
  // without a reshape.
  if (!beforeEntry || !afterEntry || beforeCount < 1 || afterCount < 1 || !beforeFaces ||
      !afterFaces || !(HasSegmentImage(beforeEntry) || HasRefineBuffer(beforeEntry)) ||
      !(HasSegmentImage(afterEntry) || HasRefineBuffer(afterEntry))) {
    kinds_.erase(kind);
    return 0;
  }
  int sw = W, sh = H;
  // The upright frame swaps its sides on an odd quarter turn: 1280x720 with r 1 becomes 720x1280.
  // Comparing with 0 also covers negative odd turns, where % gives -1.
  if (r % 2 != 0) std::swap(sw, sh);
  SegmentMaskTexture& rec = kinds_[kind];
  // A stored mask keeps the placement it was drawn with; only a new one is placed from the entry.
  if (!(updated_ && rec.texture->m_textureId != 0)) {
    // A refine buffer alone covers the whole upright frame at scale 1. An entry with both uses its
    // image's placement, in line with DrawWarpedMask, which also tries the image first.
    if (HasRefineBuffer(beforeEntry) && !HasSegmentImage(beforeEntry)) {
      rec.offsetX = rec.offsetY = 0.0f;
      rec.scaleX = rec.scaleY = 1.0f;
      rec.width = sw, rec.height = sh;
      rec.rotation = 0;
    } else {
      if (!UsablePlacement(beforeEntry)) {
        kinds_.erase(kind);
        return 0;
      }
      PlaceFromEntry(rec, *beforeEntry);
    }
    if (updated_)
      DZ_LOGE("MaskRender: did not call UpdateMask after beautify, but use the result after it: %llx",
              static_cast<unsigned long long>(kind));
  }
  // A mesh that cannot be made (faces or a placement that map to no finite
  // point) or a mask that is refused leaves the kind without a mask for the
  // frame: the record, placed anew or not, still holds the frame before's
  // pixels, which the later passes would take as this frame's mask.
  if (rec.width <= 0 || rec.height <= 0 ||
      !BuildFaceWarpMesh(beforeFaces, beforeCount, afterFaces, afterCount, rec, W, H, r,
                         extrasBefore, extrasAfter) ||
      !DrawWarpedMask(beforeEntry, kind, *rec.texture, sw, sh, r)) {
    kinds_.erase(kind);
    return 0;
  }
  return 1;
}

void MaskRender::ComputeHairBand(const gx_segment_entry_t* hair, int r, int W, int H) {
  // Set before the early returns, so that without a readable mask the band is empty, its start
  // past its end. Values run from -1 at the frame's first row to 1 at its last.
  hairBand_[0] = 1.0f, hairBand_[1] = -1.0f;
  // Without pixels or rows there is no band to find. The mask is read as its
  // upload reads it: grey rows at its stride (0: packed), a float mask as
  // grey levels (its bytes put hair in rows without any), a stride short of
  // a row or past the frame limit refused.
  if (!HasSegmentImage(hair)) return;
  std::vector<uint8_t> scratch;
  GreyMaskView image;
  if (!GreyMaskOf(hair->p_segment, scratch, &image)) return;
  // The band runs along the upright frame's rows. A mask with a quarter turn
  // of its own is read along the lines its turn stands upright, and placed
  // where the hub places it upright.
  SegmentMaskTexture upright;
  PlaceFromEntry(upright, *hair);
  const int q = upright.rotation >= 1 && upright.rotation <= 3 ? upright.rotation : 0;
  upright.rotation = q;
  NormalizePlacement(upright, W, H, r);
  const int rows = upright.height;
  // A row counts as soon as one pixel's level lies strictly below max_thres: at 0.5, a byte of 127
  // (0.498) counts and 128 (0.502) does not.
  auto rowHasHair = [&](int Y) {
    for (int X = 0; X < upright.width; ++X) {
      int x = 0, y = 0;
      UprightMaskPixel(q, X, Y, image.width, image.height, &x, &y);
      if (image.data[static_cast<size_t>(y) * image.stride + x] / 255.0f < hair->max_thres)
        return true;
    }
    return false;
  };
  // These values stand for no hair: with 100 rows, -1 and 101 map to -1.02 and 1.02, so the band
  // then covers the full frame.
  int top = -1, bottom = rows + 1;
  for (int y = 0; y < rows; ++y)
    if (rowHasHair(y)) {
      top = y;
      break;
    }
  for (int y = rows - 1; y >= 0 && top >= 0; --y)
    if (rowHasHair(y)) {
      // One past the last row with hair. Rows 20 to 59 of a whole-frame mask of 100 give top 20
      // and bottom 60, a band from -0.6 to 0.2.
      bottom = y + 1;
      break;
    }
  // The band lies in the upright frame: a mask of part of the frame puts
  // the rows holding hair in its box (mask v = b * frame v + d; b = 1 and
  // d = 0 for a whole-frame mask, which keeps its rows as they are). Without
  // hair the band stays past both edges of the frame.
  float place[9];
  QuarterTurnMatrix(0, place);
  if (top >= 0)
    PlaceMaskMatrix(((r % 4) + 4) % 4, W, H, upright.offsetX, upright.offsetY, upright.scaleX,
                    upright.scaleY, upright.width, rows, place);
  // Solves mask v = b * frame v + d for the frame. A mask on the lower half has b 2 and d -1, so
  // its row 0 maps to 0.5 of the frame, which is 0 in the band.
  auto frameRow = [&](int y) { return (static_cast<float>(y) / rows - place[7]) / place[4]; };
  hairBand_[0] = std::min(1.0f, frameRow(top) * 2.0f - 1.0f);
  hairBand_[1] = std::max(-1.0f, frameRow(bottom) * 2.0f - 1.0f);
}

// Computes the plain band, then widens both ends by the farthest move of an outer ring point, so
// that hair pushed along by the reshape still falls inside.
void MaskRender::ExpandHairBand(const gx_segment_entry_t* hair, int r, int W, int H,
                                const Extras* extrasBefore, const Extras* extrasAfter) {
  // The band is set by the first pass only; a later one leaves it as it is.
  if (updated_) return;
  // Done before the extras are checked, so the plain band stands when there are none to widen it
  // with.
  ComputeHairBand(hair, r, W, H);
  if (!HasSegmentImage(hair) || !extrasBefore || !extrasAfter || extrasBefore->empty() ||
      extrasAfter->empty())
    return;
  float d = 0.0f;
  const size_t records = std::min(extrasBefore->size(), extrasAfter->size());
  for (size_t i = 0; i < records; ++i) {
    const auto& a = (*extrasBefore)[i].ring;
    const auto& b = (*extrasAfter)[i].ring;
    const size_t points = std::min({a.size(), b.size(), static_cast<size_t>(kRingPoints)});
    for (size_t k = 0; k < points; ++k) {
      const float dist = std::hypot(a[k].x - b[k].x, a[k].y - b[k].y);
      // One largest move is kept over all faces and points; a non-finite distance is passed over,
      // as it would otherwise swallow the band.
      if (std::isfinite(dist)) d = std::max(d, dist);
    }
  }
  // The band runs along rows of the upright frame, whose height is W on an odd turn.
  const float side = static_cast<float>(r % 2 == 0 ? H : W);
  if (!(side > 0)) return;
  // The move as a share of the height, with a tenth added, doubled because the band spans 2 units:
  // 20 pixels of 1000 give 0.044, turning -0.6..0.2 into -0.644..0.244.
  const float g = d / side * 1.1f * 2.0f;
  hairBand_[0] = std::min(1.0f, std::max(-1.0f, hairBand_[0] - g));
  hairBand_[1] = std::min(1.0f, std::max(-1.0f, hairBand_[1] + g));
}

void MaskRender::WarpSegmentMasks(const du_zadero_human_action_t* before,
                                  const du_zadero_human_action_t* after, int W, int H, int r,
                                  const Extras* extrasBefore, const Extras* extrasAfter) {
  using namespace ar::effect;
  // Needs p_segments on both results, which UpdateMask has checked before calling.
  const gx_segment_set_t& b = *before->p_segments;
  const gx_segment_set_t& a = *after->p_segments;
  // Each row pairs the entry of the first result with that of the second. Kinds that come as lists
  // follow their first entry only.
  const std::pair<uint64_t, std::pair<const gx_segment_entry_t*, const gx_segment_entry_t*>> kinds[] = {
      {kMaskHair, {b.p_hair, a.p_hair}},
      {kMaskFaceOcclusion,
       {First(b.p_face_occlusion, b.face_occlusion_count), First(a.p_face_occlusion, a.face_occlusion_count)}},
      {kMaskSky, {b.p_sky, a.p_sky}},
      {kMaskSkin, {b.p_skin, a.p_skin}},
      {kMaskFigure, {b.p_figure, a.p_figure}},
      {kMaskTrouserLeg,
       {First(b.p_trouser_leg, b.trouser_leg_count), First(a.p_trouser_leg, a.trouser_leg_count)}},
      {kMaskCloth, {First(b.p_cloth, b.cloth_count), First(a.p_cloth, a.cloth_count)}},
  };
  for (const auto& kind : kinds) {
    const int did = WarpSegmentMask(before->p_face, before->face_count, after->p_face,
                                    after->face_count, kind.second.first, kind.second.second,
                                    kind.first, W, H, r, extrasBefore, extrasAfter);
    // Without a hair mask for this frame the band is not touched.
    if (did && kind.first == kMaskHair)
      ExpandHairBand(kind.second.first, r, W, H, extrasBefore, extrasAfter);
  }
  const int i = HighestScoreFace(before);
  // The head mask follows a single face, and the best one must sit at the same index on both
  // sides, since i picks the face and the extras from both.
  if (i < 0 || i != HighestScoreFace(after)) {
    kinds_.erase(kMaskHead);  // no head to follow: none for this frame
    return;
  }
  // The call below passes one face, for which BuildFaceWarpMesh reads record 0. The chosen face's
  // record is copied into a list of its own, or face 0's points would be used.
  Extras oneBefore, oneAfter;
  const Extras* eb = nullptr;
  const Extras* ea = nullptr;
  if (extrasBefore && extrasAfter && static_cast<int>(extrasBefore->size()) == before->face_count &&
      static_cast<int>(extrasAfter->size()) == after->face_count) {
    oneBefore.push_back((*extrasBefore)[i]);
    oneAfter.push_back((*extrasAfter)[i]);
    eb = &oneBefore, ea = &oneAfter;
  }
  WarpSegmentMask(&before->p_face[i], 1, &after->p_face[i], 1,
                  First(b.p_head_segment, b.head_segment_count),
                  First(a.p_head_segment, a.head_segment_count), kMaskHead, W, H, r, eb, ea);
}

// Returns -1 for missing results, a negative size or the same result twice, and 0 otherwise, also
// when there was nothing to do.
int MaskRender::UpdateMask(const du_zadero_human_action_t* before,
                           const du_zadero_human_action_t* after, int32_t W, int32_t H, int32_t r,
                           const Extras* extrasBefore, const Extras* extrasAfter) {
  if (!before || !after || W < 0 || H < 0) {
    DZ_LOGE("MaskRender: origin image size is less than 0 OR human action invalid");
    return -1;
  }
  if (before == after) {
    DZ_LOGW("two human actions is the same");
    return -1;
  }
  if (!before->p_segments || !after->p_segments) return 0;
  if (W == 0 || H == 0 || !buildPrograms()) return 0;
  UpdateMouthMasks(before, after, W, H, r);
  WarpSegmentMasks(before, after, W, H, r, extrasBefore, extrasAfter);
  lastRotation_ = r;
  LogGLError("after updateMask");
  // Set only after both passes, as each tests it to choose between entry pixels and stored
  // textures. The early returns leave it as it was.
  updated_ = true;
  return 0;
}

// ---- after a head animation ----

void MaskRender::RenderInstanceOnMasks(ar::effect::GXRenderInstance* instance,
                                       const du_zadero_human_action_t* result, int r) {
  using namespace ar::effect;
  if (!instance) return;
  if (!initTexture_) initTexture_ = std::make_shared<InitTextureUtil>();
  for (uint64_t kind : {kMaskFigure, kMaskFaceOcclusion, kMaskSky, kMaskSkin, kMaskCloth}) {
    // A kind without a mask gets an empty record here and is skipped by the texture test.
    SegmentMaskTexture& rec = kinds_[kind];
    GXGLTexture& mask = *rec.texture;
    if (mask.m_textureId == 0) continue;
    const int w = mask.m_width, h = mask.m_height;
    GXRenderFrameContext context;
    context.width = w;
    context.height = h;
    context.detection = const_cast<du_zadero_human_action_t*>(result);
    if (r == 0) {
      // The instance needs an input other than its output, so it reads a copy and draws back into
      // the mask.
      EnsureRGBATexture(rotationA_, w, h);
      glDisable(GL_BLEND);
      copier_.copy(mask.m_textureId, w, h, rotationA_.m_textureId);
      context.inputTexture = rotationA_.m_textureId;
      context.outputTexture = mask.m_textureId;
      instance->render(context);
      continue;
    }
    // The instance draws in the frame's orientation: the mask is turned into
    // it, drawn over, and turned back.
    const int fw = r % 2 != 0 ? h : w, fh = r % 2 != 0 ? w : h;
    EnsureRGBATexture(rotationA_, fw, fh);
    EnsureRGBATexture(rotationB_, fw, fh);
    // rotationB_ serves each kind in turn, so it is initialized again before the instance draws
    // into it.
    initTexture_->initialize(rotationB_, false, 255);
    RotateTexture(mask.m_textureId, rotationA_.m_textureId, fw, fh, r);
    context.inputTexture = rotationA_.m_textureId;
    context.outputTexture = rotationB_.m_textureId;
    context.width = fw;
    context.height = fh;
    context.rotate = r;
    instance->render(context);
    // The opposite turn puts the result back upright at the mask's own size.
    RotateTexture(rotationB_.m_textureId, mask.m_textureId, w, h, -r);
  }
}

void MaskRender::UpdateExtendMouthMask(const du_zadero_human_action_t* before,
                                       const du_zadero_human_action_t* after, int W, int H,
                                       int r) {
  // Takes the mouth mask of the best-scoring face and redraws it, with a margin around the lips,
  // onto that face and onto those with high IDs.
  if (!before || !after || before->face_count < 1 || after->face_count < 1 || !before->p_face ||
      !after->p_face || !before->p_segments || !after->p_segments)
    return;
  const gx_segment_set_t& sb = *before->p_segments;
  const gx_segment_set_t& sa = *after->p_segments;
  if (!sb.p_mouth_parse || !sa.p_mouth_parse || sb.mouth_parse_count < 1 || sa.mouth_parse_count < 1)
    return;
  // The entry is looked up with the face's index, which is valid only while the two lists have the
  // same length.
  if (before->face_count != sb.mouth_parse_count) {
    DZ_LOGE("MaskRender: UpdateExtendMouthMask, old human face count #%d and mouth_parse count #%d mismatch.",
            before->face_count, sb.mouth_parse_count);
    return;
  }
  if (after->face_count != sa.mouth_parse_count) {
    DZ_LOGE("MaskRender: UpdateExtendMouthMask, new human face count #%d and mouth_parse count #%d mismatch.",
            after->face_count, sa.mouth_parse_count);
    return;
  }
  // The two indices may differ, as the faces are matched by ID below. Neither is -1, since both
  // counts were checked above.
  const int f = HighestScoreFace(before), g = HighestScoreFace(after);
  const du_zadero_106_t& bf = before->p_face[f].face106;
  if (bf.ID != after->p_face[g].face106.ID) {
    DZ_LOGE("MaskRender: mask render: missing highest score face");
    return;
  }
  const gx_segment_entry_t* E = &sb.p_mouth_parse[f];
  const gx_segment_entry_t* E2 = &sa.p_mouth_parse[g];
  if (!HasSegmentImage(E) || !HasSegmentImage(E2)) return;
  if (ImagesDiffer(E->p_segment, E2->p_segment)) LogMouthMismatch(E->p_segment, E2->p_segment);
  if (!buildPrograms()) return;
  GXGLTexture* source = &upload_;
  // The source's place in the upright frame, its size there and the turn
  // that stands its pixels upright.
  SegmentMaskTexture placed;
  int q = 0;
  const auto found = faces_.find(bf.ID);
  if (updated_ && found != faces_.end() && found->second.texture->m_textureId != 0) {
    GXGLTexture& t = *found->second.texture;
    EnsureRGBATexture(copySource_, t.m_width, t.m_height);
    glDisable(GL_BLEND);
    copier_.copy(t.m_textureId, t.m_width, t.m_height, copySource_.m_textureId);
    source = &copySource_;
    // Copied, because the loop below writes new offsets and sizes into this same record when it
    // reaches bf.ID. q stays 0: a stored mask is already upright.
    placed = found->second;
  } else {
    if (updated_) DZ_LOGE("MaskRender: did not call UpdateMask after beautify, but use the result after it");
    if (!UploadSegmentImage(E->p_segment, upload_)) return;
    // The entry's pixels as they come, in their own turn.
    PlaceFromEntry(placed, *E);
    q = placed.rotation;
    NormalizePlacement(placed, W, H, r);
  }
  const float offX = placed.offsetX, offY = placed.offsetY;
  const float scX = placed.scaleX, scY = placed.scaleY;
  // All of these end up as divisors or copy sizes, so zero and negative values stop here; the
  // negated tests also catch NaN.
  if (!(scX > 0) || !(scY > 0) || placed.width <= 0 || placed.height <= 0 ||
      source->m_width <= 0 || source->m_height <= 0)
    return;
  // The outer lip points pushed out to twice their distance from the mouth
  // centre, then the 20 mouth points.
  auto mouthPoints = [](const du_zadero_106_t& face) {
    const gx_pointf_t* p = face.points_array;
    const gx_pointf_t c = {(p[87].x + p[93].x) * 0.5f, (p[87].y + p[93].y) * 0.5f};
    std::vector<gx_pointf_t> points;
    // With the centre at x 100, a lip point at 120 moves to 140. The 12 outline points and the 20
    // mouth points make 32, in the same order for each face.
    for (int k = 84; k <= 95; ++k) points.push_back({c.x + 2 * (p[k].x - c.x), c.y + 2 * (p[k].y - c.y)});
    for (int k = 84; k <= 103; ++k) points.push_back(p[k]);
    return points;
  };
  // No corners are added, unlike in the other meshes, so the mesh ends at the pushed-out outline.
  uvs_.clear();
  const std::vector<gx_pointf_t> from = mouthPoints(bf);
  for (size_t k = 0; k < from.size(); ++k) {
    const gx_pointf_t o = Orient(from[k], W, H, r, k == 0);
    uvs_.push_back((o.x - offX) / scX / placed.width);
    uvs_.push_back((o.y - offY) / scY / placed.height);
  }
  // The uvs are built and turned once and then serve each target face, so the loop must rebuild
  // positions_ alone.
  turnUVs(q);
  const int limit = GLTextureLimit();
  for (int j = 0; j < after->face_count; ++j) {
    const du_zadero_106_t& face = after->p_face[j].face106;
    // Besides the source face, only IDs from 65536 up receive the mask.
    if (face.ID != bf.ID && face.ID < 65536) continue;
    std::vector<gx_pointf_t> to = mouthPoints(face);
    // The minimum starts at the upright frame's far edge and the maximum at 0, so the box closes
    // in on the points rather than starting at full size.
    float minX = (r % 2 == 0 ? W : H) - 1.0f, minY = (r % 2 == 0 ? H : W) - 1.0f, maxX = 0, maxY = 0;
    bool finite = true;
    for (size_t k = 0; k < to.size(); ++k) {
      to[k] = Orient(to[k], W, H, r, k == 0);
      finite = finite && std::isfinite(to[k].x) && std::isfinite(to[k].y);
      // Only the pushed-out outline sets the box, while the finite test covers all 32 points.
      if (k < 12) {
        minX = std::min(minX, to[k].x), maxX = std::max(maxX, to[k].x);
        minY = std::min(minY, to[k].y), maxY = std::max(maxY, to[k].y);
      }
    }
    const double bw = std::floor(static_cast<double>(maxX) - minX + 1.0),
                 bh = std::floor(static_cast<double>(maxY) - minY + 1.0);
    // Skipped before faces_ is touched, so this face keeps the record it had, if any.
    if (!finite || !(bw >= 1.0 && bw <= limit) || !(bh >= 1.0 && bh <= limit)) continue;
    const int w = static_cast<int>(bw), h = static_cast<int>(bh);
    positions_.clear();
    for (const gx_pointf_t& p : to) {
      // With minX 300 and maxX 499, w is 200 and a point at x 400 lands at 0.
      positions_.push_back((p.x - minX) / w * 2.0f - 1.0f);
      positions_.push_back((p.y - minY) / h * 2.0f - 1.0f);
    }
    // The mesh spans the w x h box at (minX, minY), one frame pixel a mask
    // pixel, whatever the size of the texture it is drawn into.
    SegmentMaskTexture& rec = faces_[face.ID];
    rec.offsetX = minX, rec.offsetY = minY;
    rec.scaleX = rec.scaleY = 1.0f;
    rec.width = w, rec.height = h;
    rec.rotation = 0;
    uint32_t count = 0;
    try {
      count = TriangulatePositions(mouthIndexBuffer_);
    } catch (const std::exception& e) {
      DZ_LOGE("MaskRender: triangulation failed: %s", e.what());
      EnsureRGBATexture(*rec.texture, w, h);
      glDisable(GL_BLEND);
      // Without triangles the source is copied in unwarped, and the remaining faces are not
      // visited.
      copier_.copy(source->m_textureId, w, h, rec.texture->m_textureId);
      return;
    }
    DrawMask(E, *source, *rec.texture, mouthIndexBuffer_, count, w, h, q);
  }
}

// The instance redraws masks in kinds_, then the mouth mask in faces_ is extended. The result is 0
// even when either step had nothing to draw.
int MaskRender::UpdateMasksWithInstance(const du_zadero_human_action_t* before,
                                        const du_zadero_human_action_t* after,
                                        ar::effect::GXRenderInstance* instance, int32_t W,
                                        int32_t H, int32_t r) {
  RenderInstanceOnMasks(instance, before, r);
  UpdateExtendMouthMask(before, after, W, H, r);
  return 0;
}

}  // namespace beautify
}  // namespace dovoradad
