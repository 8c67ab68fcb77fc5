/*
 * Makes animated copies of one selected face and merges them into the detection result. parseJson
 * loads the animations and the groups that refer to them; then, frame by frame, update turns the
 * groups' transforms into frame-space matrices and builds moved copies of the face from them.
 * appendAnimatedFaces puts those copies into the detection, so it has to follow update within the
 * same frame. The selected face and the id numbering live in a common record that several modules
 * can share, and the selection in it must be made before update reads it.
 */
#include "mask_effects/head_animation_module.h"

#include <cmath>
#include <new>
#include <set>

#include "effect/module/package_manager.h"
#include "gl/mask_placement.h"
#include "human_action/result_copy.h"
#include "utils/log.h"
#include "utils/trs/trs_math.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Returns the entry itself or null, so callers need one null test for both a missing entry and an
// unusable placement.
const gx_segment_entry_t* UsableHeadEntry(const gx_segment_entry_t* entry) {
  return entry && UsableMaskPlacement(entry->offset.x, entry->offset.y, entry->scale.x, entry->scale.y,
                                      entry->rotate)
             ? entry
             : nullptr;
}

namespace {

constexpr float kRadToDeg = 57.29578f;

// The matrix is column-major with the translation in m[6] and m[7], and the bottom row is taken as
// 0, 0, 1. Scale 2 with translation (10, 20) sends (3, 4) to (16, 28).
gx_pointf_t MovePoint(const std::vector<float>& m, gx_pointf_t p) {
  return {m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7]};
}

void MovePoints(const std::vector<float>& m, gx_pointf_t* points, int count) {
  if (!points) return;
  for (int i = 0; i < count; ++i) points[i] = MovePoint(m, points[i]);
}

void MovePoints(const std::vector<float>& m, std::vector<gx_pointf_t>& points) {
  MovePoints(m, points.data(), static_cast<int>(points.size()));
}

// Column-major 3x3 inverse by cofactors over the determinant.
void InverseMat3(const float m[9], float out[9]) {
  // The letters name the matrix row by row, a b c being the top row, while the array runs down the
  // columns.
  const float a = m[0], b = m[3], c = m[6];
  const float d = m[1], e = m[4], f = m[7];
  const float g = m[2], h = m[5], i = m[8];
  // The determinant must not be zero. The matrix from makeHeadSpaceMatrix is a shift, a quarter
  // turn and a flip, so its determinant is -1.
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  const float r = 1.0f / det;
  out[0] = (e * i - f * h) * r;
  out[3] = -(b * i - c * h) * r;
  out[6] = (b * f - c * e) * r;
  out[1] = -(d * i - f * g) * r;
  out[4] = (a * i - c * g) * r;
  out[7] = -(a * f - c * d) * r;
  out[2] = (d * h - e * g) * r;
  out[5] = -(a * h - b * g) * r;
  out[8] = (a * e - b * d) * r;
}

// The mesh follows the copy's scale and translation: its reference matrix
// becomes X^-1 * reference, its inverse inverse * X; a matrix without scale
// on an axis (a quarter turn, where float rounding leaves a cosine of about
// 1e-8) would make X singular, so the matrices stay.
void MoveMesh(const std::vector<float>& m, du_zadero_face_mesh_t* mesh) {
  if (!mesh) return;
  // The test is relative to the squared length of the first column, so a small copy still passes:
  // a plain scale of 0.01 gives 1e-4 against a bound of 1e-10.
  const double diagonal = static_cast<double>(m[0]) * m[4];
  const double scale = static_cast<double>(m[0]) * m[0] + static_cast<double>(m[1]) * m[1];
  if (std::isfinite(diagonal) && std::isfinite(scale) && std::fabs(diagonal) > 1e-6 * scale) {
    // The translation sits in slots 3 and 7 here, unlike in m. X leaves out the turn, which the
    // vertices below do receive.
    const float x[16] = {m[0], 0, 0, m[6], 0, m[4], 0, m[7], 0, 0, 1, 0, 0, 0, 0, 1};
    float inverse[16], first[16], second[16];
    invertMatrix4x4(x, inverse);
    multiply4x4(inverse, mesh->reference_matrix, first);
    multiply4x4(mesh->inverse_reference_matrix, x, second);
    std::copy(first, first + 16, mesh->reference_matrix);
    std::copy(second, second + 16, mesh->inverse_reference_matrix);
  }
  if (!mesh->p_vertices) return;
  for (int v = 0; v < mesh->vertex_count; ++v) {
    gx_point3f_t& p = mesh->p_vertices[v];
    // Both old coordinates are saved first, because p.x is overwritten before p.y is computed.
    // Depth stays as it was.
    const float x = p.x, y = p.y;
    p.x = m[0] * x + m[3] * y + m[6];
    p.y = m[1] * x + m[4] * y + m[7];
  }
}

// Brings a roll into the range above -180 up to and including 180: 370 becomes 10, -190 becomes
// 170 and -180 becomes 180. A value that is not finite is returned unchanged.
float WrappedRoll(float roll) {
  if (!std::isfinite(roll)) return roll;
  roll = std::fmod(roll, 360.0f);
  if (roll > 180.0f) roll -= 360.0f;
  if (roll <= -180.0f) roll += 360.0f;
  return roll;
}

// Just the first head entry is considered; if it is unusable, a later one does not take its place.
const gx_segment_entry_t* FirstHeadEntry(const du_zadero_human_action_t* detection) {
  if (!detection || !detection->p_segments) return nullptr;
  const gx_segment_set_t* set = detection->p_segments;
  if (!set->p_head_segment || set->head_segment_count < 1) return nullptr;
  return UsableHeadEntry(set->p_head_segment);
}

// A positive result implies that the detection and its face array are not null, which the callers
// rely on before indexing.
int FaceCount(const du_zadero_human_action_t* detection) {
  return detection && detection->p_face && detection->face_count > 0 ? detection->face_count : 0;
}

}  // namespace

// ---- common record ----

void GXHeadAnimationCommon::selectHeadFace(HeadAnimationCommon& common,
                                           const du_zadero_human_action_t* detection) {
  const gx_segment_entry_t* head = FirstHeadEntry(detection);
  if (FaceCount(detection) < 1 || !head) {
    common.words[kSelectedIndex] = -1;
    return;
  }
  // Face 0 stands in when no face carries the head entry's id; with face ids 7 and 9 and a head
  // entry for 9, the index becomes 1. The selected id is written on a match alone.
  common.words[kSelectedIndex] = 0;
  for (int i = 0; i < detection->face_count; ++i) {
    if (detection->p_face[i].face106.ID != head->face_id) continue;
    common.words[kSelectedIndex] = i;
    common.words[kSelectedId] = head->face_id;
    break;
  }
}

// ---- module ----

GXInsideHeadAnimationModule::GXInsideHeadAnimationModule(ZipManager* zipManager,
                                                         GXPackageManager* packageManager)
    : GXInsideHeadAnimationModule(zipManager, packageManager, nullptr) {}

GXInsideHeadAnimationModule::GXInsideHeadAnimationModule(
    ZipManager* zipManager, GXPackageManager* packageManager,
    std::shared_ptr<HeadAnimationCommon> common)
    : GXInsideBaseModule(zipManager, packageManager), common_(std::move(common)) {
  if (!common_) common_ = getHeadAnimationCommon();
  // A selection function that is already installed in the shared record is kept.
  if (common_ && !common_->update) common_->update = &GXHeadAnimationCommon::selectHeadFace;
}

GXInsideHeadAnimationModule::~GXInsideHeadAnimationModule() { clearCopies(); }

// The extra points match the copies by index, so both are dropped together.
void GXInsideHeadAnimationModule::clearCopies() {
  extraPoints_.clear();
  free_face_array(&copies_, &copyCount_);
}

int GXInsideHeadAnimationModule::selectedIndex() const {
  return common_ ? common_->words[GXHeadAnimationCommon::kSelectedIndex] : -1;
}

std::shared_ptr<GXHeadAnimation> GXInsideHeadAnimationModule::findHeadAnimation(int32_t id) const {
  const auto it = animations_.find(id);
  return it == animations_.end() ? nullptr : it->second;
}

int GXInsideHeadAnimationModule::readHeadAnimations(const Json& array) {
  for (const Json& element : array) {
    const Json& id = JsonMember(element, "id");
    if (!id.is_number()) {
      DZ_LOGE("failed to get \"head_animation\" id");
      return -8;
    }
    auto animation = std::make_shared<GXHeadAnimation>();
    const int result = animation->parse(element);
    if (result != 0) {
      DZ_LOGE("failed to parse head animation");
      return result;
    }
    // An id that occurs twice keeps the later animation. Entries read before a failing one stay in
    // the map.
    animations_[JsonInt(id)] = animation;
  }
  return 0;
}

int GXInsideHeadAnimationModule::parseJson(const Json& part, const std::string&) {
  const Json& animations = JsonMember(part, "head_animations");
  if (!animations.is_array()) {
    DZ_LOGE("failed to get json value of field: \"head_animations\" ");
    return -8;
  }
  replaceFace_ = JsonBool(part, "replaceFace", replaceFace_);
  // The animations have to be read before the groups, which look them up by id.
  const int read = readHeadAnimations(animations);
  if (read != 0) {
    DZ_LOGE("failed to parse child of field: \"head_animations\"");
    return read;
  }
  const Json& groups = JsonMember(part, "group_head");
  // A missing group list is not an error: the module loads and has no transforms to play.
  if (!groups.is_array()) {
    DZ_LOGE("failed to get json array of field: \"group_head\"");
    setRenderIndexRange(4000, 0);
    return 0;
  }
  for (const Json& element : groups) {
    // The lookup captures this module, so a group must not use it after the module is gone.
    auto group = std::make_shared<GXGroupHeadAnimation>(
        [this](int32_t id) { return findHeadAnimation(id); });
    const int result = group->parse(element);
    if (result != 0) {
      DZ_LOGE("failed to parse multi head");
      return result;
    }
    groups_.push_back(group);
  }
  setRenderIndexRange(4000, 0);
  return 0;
}

// States are keyed by face id and not by index, so a face keeps its state when the detector
// reorders the faces. The settings below are applied once, when an id first appears: a target of
// 25 frames a second gives an interval of 40 ms.
int GXInsideHeadAnimationModule::updateInstances(const du_zadero_human_action_t* detection) {
  const int faces = FaceCount(detection);
  for (int i = 0; i < faces; ++i) {
    const int id = detection->p_face[i].face106.ID;
    if (instanceStates_.count(id)) continue;
    GXModuleInstanceState& state = instanceStates_[id];
    state.init(id, GX_STATE_INVISIBLE, 1);
    state.setActive(true);
    state.setFrameInterval(targetFPS_ > kNoClockInterval ? 1000.0f / targetFPS_ : 0.0f);
    state.setAllowDiscardFrame(allowDiscardFrame_);
  }
  return 0;
}

int GXInsideHeadAnimationModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                                  GXEventList& events, int32_t targetId) {
  if (!common_) return 0;
  // Ids above the base belong to copies, which have no state of their own. This needs the base to
  // be no lower than the ids of real faces.
  if (targetId > common_->words[GXHeadAnimationCommon::kIdBase]) return 0;  // copies
  // A negative target stands for the selected face.
  if (targetId < 0) targetId = common_->words[GXHeadAnimationCommon::kSelectedId];
  if (GXModuleInstanceState* instance = findInstanceState(targetId))
    applyStateToInstance(state, param, 1, events, *instance);
  return 0;
}

int GXInsideHeadAnimationModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                        const du_zadero_human_action_t* detection,
                                        GXEventList& events, int32_t rotation, float elapsedMs) {
  // Cleared before anything can return early, so that a frame without a usable face leaves no
  // matrices or copies from the previous one.
  matrices_.clear();
  angles_.clear();
  clearCopies();
  frameWidth_ = width;
  frameHeight_ = height;
  const int base = GXInsideBaseModule::update(frameNumber, width, height, detection, events,
                                              rotation, elapsedMs);
  if (base != 0) return base;
  const int i = selectedIndex();
  // A selection made for another detection names no face of this one.
  if (i < 0 || i >= FaceCount(detection)) return 0;
  const int id = detection->p_face[i].face106.ID;
  GXModuleInstanceState* state = findInstanceState(id);
  if (!state) return -4;
  if (state->getState() == GX_STATE_INVISIBLE) return 0;
  if (packageManager_) packageManager_->ensureRenderInstance(this, id);
  // A failure here leaves matrices_ empty, so updateFacePoint makes no copies; the states are
  // still pruned and the result is returned at the end.
  const int result = updateHeadTransforms(detection, i, *state, width, height, rotation);
  // Builds the copies without extra points. A later call with extra info rebuilds them from the
  // same matrices and gives them the same ids.
  updateFacePoint(detection, nullptr);
  std::set<int> present;
  for (int k = 0; k < detection->face_count; ++k) present.insert(detection->p_face[k].face106.ID);
  for (auto it = instanceStates_.begin(); it != instanceStates_.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    // The state is reported before it is erased, while it still exists; erase returns the next
    // valid iterator.
    noteDropped(it->second);
    it = instanceStates_.erase(it);
  }
  return result;
}

// Scales and shifts the corners within the upright image, then turns them into the frame as handed
// in. With rotation 1 and height 720 the upright point (100, 50) lands at (50, 620). An unknown
// rotation is logged and treated as 0.
void GXInsideHeadAnimationModule::mapSegmentCorners(float corners[8], const gx_pointf_t& scale,
                                                    const gx_pointf_t& offset, int rotation,
                                                    int width, int height) {
  for (int k = 0; k < 4; ++k) {
    const float x = corners[2 * k] * scale.x + offset.x;
    const float y = corners[2 * k + 1] * scale.y + offset.y;
    float u = x, v = y;
    switch (rotation) {
      case 0: break;
      case 1: u = y; v = static_cast<float>(height) - x; break;
      case 2: u = static_cast<float>(width) - x; v = static_cast<float>(height) - y; break;
      case 3: u = static_cast<float>(width) - y; v = x; break;
      default: DZ_LOGE("unknown rotateType: %d", rotation);
    }
    corners[2 * k] = u;
    corners[2 * k + 1] = v;
  }
}

// Builds the map from frame to head space: the anchor moves to the origin, the quarter turn
// follows and y is flipped to point up. With rotation 0 and the anchor at (100, 200), the point
// (110, 190) becomes (10, 10).
void GXInsideHeadAnimationModule::makeHeadSpaceMatrix(const gx_pointf_t& anchor, int rotation,
                                                      float out[9]) {
  int quarter = rotation;
  if (rotation < 0 || rotation > 3) {
    DZ_LOGE("unknown rotateType: %d", rotation);
    quarter = 0;
  }
  // Tables of exact values keep the quarter turns free of the rounding that cos and sin would
  // bring.
  static const float kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
  const float c = kCos[quarter], s = kSin[quarter];
  const float t[9] = {1, 0, 0, 0, 1, 0, -anchor.x, -anchor.y, 1};
  const float r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  const float f[9] = {1, 0, 0, 0, -1, 0, 0, 0, 1};
  float rt[9];
  MultiplyMat3(r, t, rt);
  MultiplyMat3(f, rt, out);
}

int GXInsideHeadAnimationModule::updateHeadTransforms(const du_zadero_human_action_t* detection,
                                                      int faceIndex,
                                                      const GXModuleInstanceState& state,
                                                      int width, int height, int rotation) {
  const gx_segment_entry_t* head = FirstHeadEntry(detection);
  if (!head || !head->p_segment || faceIndex < 0 || faceIndex >= FaceCount(detection)) {
    DZ_LOGE("head detect result is null");
    return -1;
  }
  // The head mask as it stands upright (the renderer draws it so): a mask
  // with its own turn, given in the frame as handed in, is placed where
  // that turn stands it.
  MaskPlacement placed;
  placed.offsetX = head->offset.x, placed.offsetY = head->offset.y;
  placed.scaleX = head->scale.x, placed.scaleY = head->scale.y;
  placed.width = head->p_segment->width, placed.height = head->p_segment->height;
  UprightMaskPlacement(head->rotate, rotation, width, height, &placed);
  const float w = static_cast<float>(placed.width), h = static_cast<float>(placed.height);
  // The corners run top left, bottom left, top right, bottom right; quad_ and colorCoords_ keep
  // this order.
  const float corners[8] = {0, 0, 0, h, w, 0, w, h};
  std::copy(corners, corners + 8, quad_);
  mapSegmentCorners(quad_, {placed.scaleX, placed.scaleY}, {placed.offsetX, placed.offsetY},
                    rotation, width, height);
  // The colour coordinates are the corners over the frame size, so they say where the head lies in
  // the frame and can leave 0 to 1 when its box does. Width and height must not be zero.
  for (int k = 0; k < 4; ++k) {
    colorCoords_[2 * k] = quad_[2 * k] / static_cast<float>(width);
    colorCoords_[2 * k + 1] = quad_[2 * k + 1] / static_cast<float>(height);
  }
  const du_zadero_106_t& face = detection->p_face[faceIndex].face106;
  // The distance between contour points 0 and 32 is the face's size in the frame, handed to the
  // groups as the length unit of their transforms.
  const float unit = std::hypot(face.points_array[0].x - face.points_array[32].x,
                                face.points_array[0].y - face.points_array[32].y);
  std::vector<std::vector<float>> matrices;
  bool any = false;
  for (const auto& group : groups_) {
    std::vector<std::vector<float>> own;
    switch (state.getState()) {
      case GX_STATE_FIRST_FRAME: own = group->getFirstFrameHeadTransformMatrices(unit); break;
      case GX_STATE_LAST_FRAME: own = group->getLastFrameHeadTransformMatrices(unit); break;
      // Nothing has been added to matrices_ at this point, so an invisible state yields no copies.
      case GX_STATE_INVISIBLE: return 0;
      default: own = group->getPlayingHeadTransformMatrices(state.getPlayingTime(), unit);
    }
    // Set once a group has been asked, even if it returned no matrix; without groups the message
    // is logged and the result is still 0.
    any = true;
    matrices.insert(matrices.end(), own.begin(), own.end());
  }
  if (!any) DZ_LOGE("no head transform");
  int anchorIndex = common_ ? common_->words[GXHeadAnimationCommon::kAnchorKeyPoint] : 49;
  // Guards the index into the 106 face points; an index out of range falls back to the same point
  // that is used without a common record.
  if (anchorIndex < 0 || anchorIndex >= 106) anchorIndex = 49;
  float q[9], qi[9];
  makeHeadSpaceMatrix(face.points_array[anchorIndex], rotation, q);
  InverseMat3(q, qi);
  // The animation acts in head space, so it is wrapped as inverse(q) * m * q. With the anchor at
  // (100, 200), a scale of 2 takes (110, 190) to (10, 10), then (20, 20), and back to (120, 180).
  for (const auto& m : matrices) {
    float mq[9];
    std::vector<float> frame(9);
    MultiplyMat3(m.data(), q, mq);
    MultiplyMat3(qi, mq, frame.data());
    matrices_.push_back(std::move(frame));
    // The angle is read from the head-space matrix and kept at the same index as the frame matrix,
    // since updateFacePoint pairs the two.
    angles_.push_back(std::atan2(m[1], m[0]) * kRadToDeg);
  }
  return 0;
}

void GXInsideHeadAnimationModule::updateFacePoint(const du_zadero_human_action_t* detection,
                                                  const std::shared_ptr<GXExtraInfo>& extraInfo) {
  if (matrices_.empty() || !common_) return;
  // The counter restarts at the base on each build, so the copies keep their ids from frame to
  // frame as long as the face and their number stay the same.
  common_->words[GXHeadAnimationCommon::kIdCounter] = common_->words[GXHeadAnimationCommon::kIdBase];
  clearCopies();
  const int f = selectedIndex();
  // No copies from a face the detection does not hold.
  if (f < 0 || f >= FaceCount(detection)) return;
  const int n = static_cast<int>(matrices_.size());
  copies_ = new (std::nothrow) du_zadero_face_t[static_cast<size_t>(n)]();
  if (!copies_) return;
  copyCount_ = n;
  // The face index f is used for both lists, so extra info is taken just when it holds one record
  // per face.
  const bool withExtra =
      extraInfo && static_cast<int64_t>(extraInfo->size()) == detection->face_count;
  if (withExtra) extraPoints_.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const std::vector<float>& m = matrices_[static_cast<size_t>(k)];
    du_zadero_face_t& copy = copies_[k];
    copy_face_array(&copy, &detection->p_face[f], 1);
    // With base 1000, face id 7 and three copies, the ids are 1008, 1009 and 1010; with
    // replaceFace_ the first copy keeps 7 and the others become 1008 and 1009.
    if (!(k == 0 && replaceFace_)) {
      int32_t& counter = common_->words[GXHeadAnimationCommon::kIdCounter];
      counter += 1;
      copy.face106.ID += counter;
    }
    if (withExtra) {
      ExtraFacePoints& record = extraPoints_[static_cast<size_t>(k)];
      record = (*extraInfo)[static_cast<size_t>(f)];
      record.faceId = copy.face106.ID;
      MovePoints(m, record.forehead);
      MovePoints(m, record.lips);
      MovePoints(m, record.ring);
    }
    MovePoints(m, copy.face106.points_array, 106);
    copy.face106.roll = WrappedRoll(copy.face106.roll + angles_[static_cast<size_t>(k)]);
    MovePoints(m, copy.p_extra_face_points, copy.extra_face_points_count);
    MovePoints(m, copy.p_tongue_points, copy.tongue_points_count);
    MovePoints(m, copy.p_eyeball_center, copy.eyeball_center_points_count);
    MovePoints(m, copy.p_eyeball_contour, copy.eyeball_contour_points_count);
    // Each copy's mesh follows its own matrix.
    MoveMesh(m, copy.p_face_mesh);
  }
}

void GXInsideHeadAnimationModule::appendAnimatedFaces(
    du_zadero_human_action_t* detection, const std::shared_ptr<GXExtraInfo>& extraInfo) {
  if (copyCount_ < 1 || !copies_ || !detection) return;
  const int c = FaceCount(detection);
  // Checked before anything changes, so on a mismatch the detection stays as it was.
  if (extraInfo && static_cast<int64_t>(extraInfo->size()) != c) {
    DZ_LOGE("head animation: original face extra info is not consistency with human action");
    return;
  }
  // A face whose id is a copy's (the replaced face, or a copy appended
  // earlier in the frame) takes that copy's place; only the other copies are
  // appended, so appending again leaves the same faces.
  std::vector<bool> held(static_cast<size_t>(copyCount_), false);
  std::vector<int> copyOf(static_cast<size_t>(c), -1);
  for (int j = 0; j < c; ++j)
    for (int k = 0; k < copyCount_; ++k)
      if (detection->p_face[j].face106.ID == copies_[k].face106.ID) {
        copyOf[static_cast<size_t>(j)] = k;
        held[static_cast<size_t>(k)] = true;
        break;
      }
  // Faces 7 and 9 with copies 7 and 1008 give n = 3: the copy of 7, the face 9, then 1008. On a
  // second call both copies are held and n stays 3.
  int n = c;
  for (int k = 0; k < copyCount_; ++k) n += held[static_cast<size_t>(k)] ? 0 : 1;
  auto* faces = new (std::nothrow) du_zadero_face_t[static_cast<size_t>(n)]();
  if (!faces) return;
  int next = 0;
  for (int j = 0; j < c; ++j) {
    const int k = copyOf[static_cast<size_t>(j)];
    copy_face_array(&faces[next++], k >= 0 ? &copies_[k] : &detection->p_face[j], 1);
  }
  for (int k = 0; k < copyCount_ && next < n; ++k)
    if (!held[static_cast<size_t>(k)]) copy_face_array(&faces[next++], &copies_[k], 1);
  // The old array is released after the new one has been filled from it. Its count is passed by
  // address, so a local variable stands in for the detection's field.
  int oldCount = detection->face_count;
  free_face_array(&detection->p_face, &oldCount);
  detection->p_face = faces;
  detection->face_count = next;

  // Extra points exist just when updateFacePoint was given matching extra info; otherwise the
  // records are left alone.
  if (!extraInfo || static_cast<int>(extraPoints_.size()) != copyCount_) return;
  for (int k = 0; k < copyCount_; ++k) {
    const ExtraFacePoints& moved = extraPoints_[static_cast<size_t>(k)];
    if (!held[static_cast<size_t>(k)]) {
      // Records are added in the order in which the faces were appended, so the two lists stay
      // parallel.
      extraInfo->push_back(moved);
      continue;
    }
    // A copy that took the place of a face updates the record with its id in place, which keeps
    // the list's length.
    for (ExtraFacePoints& record : *extraInfo)
      if (record.faceId == moved.faceId) {
        record.forehead = moved.forehead;
        record.lips = moved.lips;
        record.ring = moved.ring;
        record.outerRing = moved.outerRing;
      }
  }
  if (static_cast<int64_t>(extraInfo->size()) != detection->face_count)
    DZ_LOGE("head animation: new face extra info is not consistency with human action");
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
