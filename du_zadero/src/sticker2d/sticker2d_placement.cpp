// Where a 2D sticker's quad lies on its target: an anchor from key points, a
// scale from a key-point distance against the sticker's own standard, a
// rotation from the head pose or the frame, and the 3x3 transform the
// renderer draws the quad corners through.
#include <cmath>

#include "effect/module/package_manager.h"
#include "sticker2d/sticker2d_module.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr float kStickerDegToRad = 0.017453292f;
// |cos| below this would blow the tilt compensation up (0 at +-90 degrees).
constexpr float kStickerMinCos = 1e-3f;

// Corner `corner` (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, as
// seen upright) of the box [left, right] x [top, bottom] of a frame that
// `orientation` quarter turns make upright, in the frame's pixels: the
// screen's corners (106..109) and a hand box's (110..113) are named as the
// package's author sees them, not as the turned frame holds them.
void StickerBoxCorner(int corner, int orientation, float left, float top, float right,
                      float bottom, float& x, float& y) {
  // Corners as (right?, bottom?) per orientation.
  static const int kCorners[4][4][2] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                        {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
                                        {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
                                        {{1, 0}, {1, 1}, {0, 0}, {0, 1}}};
  const int* c = kCorners[orientation & 3][corner];
  x = c[0] ? right : left;
  y = c[1] ? bottom : top;
}

// Frame corner of index 106..109 under an orientation (quarter turns).
void StickerFrameCorner(int index, int orientation, float w, float h, float& x, float& y) {
  StickerBoxCorner(index - 106, orientation, 0.0f, 0.0f, w, h, x, y);
}

float StickerAbsCos(float degrees) {
  return std::max(std::fabs(std::cos(degrees * kStickerDegToRad)), kStickerMinCos);
}

}  // namespace

bool GXInside2DStickerModule::humanKeyPoint(int index, int32_t targetId,
                                            const du_zadero_human_action_t* detection,
                                            int orientation, float& x, float& y) const {
  x = y = 0.0f;
  if (index >= 106 && index <= 109) {
    StickerFrameCorner(index, orientation, static_cast<float>(frameWidth_),
                       static_cast<float>(frameHeight_), x, y);
    return true;
  }
  if (!detection) return false;
  if (index >= 0 && index < 106) {
    for (int i = 0; detection->p_face && i < detection->face_count; ++i) {
      const du_zadero_106_t& face = detection->p_face[i].face106;
      if (face.ID != targetId) continue;
      x = face.points_array[index].x;
      y = face.points_array[index].y;
      return true;
    }
    return false;
  }
  if (index < 110 || index > 114) return false;
  bool found = false;
  for (int i = 0; detection->p_hand && i < detection->hand_count; ++i) {
    const gx_hand_record_t& hand = detection->p_hand[i];
    if (hand.id != targetId) continue;
    const gx_rect_t& r = hand.rect;
    if (index < 114) {
      // The box's corners as the hand stands upright: the sticker is turned
      // with the frame's content, and so are the corners it is placed by.
      StickerBoxCorner(index - 110, frameRotation_, static_cast<float>(r.left),
                       static_cast<float>(r.top), static_cast<float>(r.right),
                       static_cast<float>(r.bottom), x, y);
    } else if (hand.p_key_points && hand.key_points_count > 0) {
      x = hand.p_key_points[0].x;
      y = hand.p_key_points[0].y;
    }
    found = true;
  }
  return found;
}

bool GXInside2DStickerModule::animalKeyPoint(int index, int32_t targetId, int orientation,
                                             float& x, float& y) const {
  x = y = 0.0f;
  if (index >= 106 && index <= 109) {
    StickerFrameCorner(index, orientation, static_cast<float>(frameWidth_),
                       static_cast<float>(frameHeight_), x, y);
    return true;
  }
  if (index < 0 || index >= 106) return false;
  for (const du_zadero_106_t& face : animalFaces_) {
    if (face.ID != targetId) continue;
    x = face.points_array[index].x;
    y = face.points_array[index].y;
    return true;
  }
  return false;
}

bool GXInside2DStickerModule::lookup(int index, int32_t targetId,
                                     const du_zadero_human_action_t* detection, bool animal,
                                     int orientation, float& x, float& y) const {
  return animal ? animalKeyPoint(index, targetId, orientation, x, y)
                : humanKeyPoint(index, targetId, detection, orientation, x, y);
}

bool GXInside2DStickerModule::meanPoint(const std::vector<int32_t>& indices, int32_t targetId,
                                        const du_zadero_human_action_t* detection, bool animal,
                                        float& x, float& y) const {
  x = y = 0.0f;
  if (indices.empty()) return false;
  for (const int32_t index : indices) {
    float px = 0.0f, py = 0.0f;
    lookup(index, targetId, detection, animal, displayRotation_, px, py);
    x += px;
    y += py;
  }
  x /= static_cast<float>(indices.size());
  y /= static_cast<float>(indices.size());
  return true;
}

void GXInside2DStickerModule::placeOnHuman(GX2DStickerInstanceState& record,
                                           const du_zadero_human_action_t* detection) {
  placeRecord(record, detection, false);
}

void GXInside2DStickerModule::placeOnAnimal(GX2DStickerInstanceState& record) {
  placeRecord(record, nullptr, true);
}

void GXInside2DStickerModule::placeRecord(GX2DStickerInstanceState& record,
                                          const du_zadero_human_action_t* detection,
                                          bool animal) {
  const int32_t t = record.targetId;
  // 1. Anchor.
  float xa, ya, xb, yb;
  const bool hasX = meanPoint(anchorX_, t, detection, animal, xa, ya);
  const bool hasY = meanPoint(anchorY_, t, detection, animal, xb, yb);
  float ax = 0.0f, ay = 0.0f;
  // What the part's settings lack holds for every frame: said once.
  std::string lacks;
  if (!hasX && !hasY) {
    lacks += "; no anchor key points (positionX, positionY)";
  } else if (!hasY) {
    ax = xa, ay = ya;
  } else if (!hasX) {
    ax = xb, ay = yb;
  } else if (frameRotation_ % 2 == 0) {
    ax = xa, ay = yb;
  } else {
    ax = xb, ay = ya;
  }
  // 2. Scale.
  enum { kBoth, kXOnly, kYOnly } mode = kBoth;
  float sx = 1.0f, sy = 1.0f;
  const float u = scaleStandardX_, v = scaleStandardY_;
  if (u == 0.0f && v == 0.0f) {
    lacks += "; no scale standard (scaleX or scaleY with pointA and pointB), drawn unscaled";
  } else {
    double distX = 0.0, distY = 0.0;
    if (scaleX_.size() == 2) {
      float x0, y0, x1, y1;
      lookup(scaleX_[0], t, detection, animal, displayRotation_, x0, y0);
      lookup(scaleX_[1], t, detection, animal, displayRotation_, x1, y1);
      distX = std::hypot(static_cast<double>(x1) - x0, static_cast<double>(y1) - y0);
    } else if (u > 0.0f) {
      lacks += "; an X scale standard without its two key points";
    }
    if (scaleY_.size() == 2) {
      float x0, y0, x1, y1;
      lookup(scaleY_[0], t, detection, animal, displayRotation_, x0, y0);
      lookup(scaleY_[1], t, detection, animal, displayRotation_, x1, y1);
      distY = std::hypot(static_cast<double>(x1) - x0, static_cast<double>(y1) - y0);
    }
    const float sx0 = u > 0.0f ? static_cast<float>(distX / u) : 1.0f;
    const float sy0 = v > 0.0f ? static_cast<float>(distY / v) : 1.0f;
    if (u > 0.0f && (v <= 0.0f || sy0 <= 0.0f)) {
      sx = sy = sx0;
      mode = kXOnly;
    } else if (v > 0.0f && (u <= 0.0f || sx0 <= 0.0f)) {
      sx = sy = sy0;
      mode = kYOnly;
    } else if (u > 0.0f || v > 0.0f) {
      sx = sx0, sy = sy0;
    }
  }
  placementLine_.write(LOG_LEVEL_ERROR,
                       lacks.empty() ? lacks : "sticker part " + getName() + ":" + lacks.substr(1));
  const uint64_t mask = positionTypeMask_;
  float rotation = 0.0f;
  if (animal) {
    // 5. Animal: the roll stored with the face, no tilt compensation.
    for (const du_zadero_106_t& face : animalFaces_)
      if (face.ID == t) {
        rotation = face.roll;
        break;
      }
    computeTransform(record, ax, ay, sx, sy, rotation);
    return;
  }
  // 3. Rotation.
  float pitch = 0.0f, yaw = 0.0f;
  bool tilt = true;
  if (mask & 7) {
    bool faceFound = false;
    for (int i = 0; detection && detection->p_face && i < detection->face_count; ++i)
      faceFound = faceFound || detection->p_face[i].face106.ID == t;
    if (faceFound && packageManager_) {
      float position[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
      packageManager_->getFacePose(t, position, angles, true);
      constexpr float kToDegrees = 180.0f / 3.1415927f;
      pitch = angles[0] * kToDegrees;
      yaw = angles[1] * kToDegrees;
      rotation = -(angles[2] * kToDegrees);
    }
    if (mask & 4) rotation = static_cast<float>(frameRotation_ * 90);
  } else if (mask & kStickerFrameTurnBits) {
    rotation = static_cast<float>(frameRotation_ * 90);
  } else if (mask == 0) {
    rotation = static_cast<float>(displayRotation_ * 90);
    tilt = false;
  }
  // 4. Tilt compensation.
  if (tilt) {
    const float cp = StickerAbsCos(pitch), cy = StickerAbsCos(yaw);
    if (mask & 1) {
      sx *= cy;
      sy *= cp;
      if (mode == kYOnly) sx /= cp;
      if (mode == kXOnly) sy /= cy;
    }
    if (mask & 4) {
      if (mode == kXOnly) sx /= cy, sy /= cy;
      if (mode == kYOnly) sx /= cp, sy /= cp;
    }
  }
  computeTransform(record, ax, ay, sx, sy, rotation);
}

void GXInside2DStickerModule::computeTransform(GX2DStickerInstanceState& record, float anchorX,
                                               float anchorY, float sx, float sy,
                                               float rotationDegrees) {
  // 1. Corner block, left and right swapped under the mirror.
  const float cx = rotateCenter_[0], cy = rotateCenter_[1];
  const float ws = static_cast<float>(designWidth_), hs = static_cast<float>(designHeight_);
  float left = -cx, right = ws - cx;
  if (mirror_) std::swap(left, right);
  const float corners[8] = {left, hs - cy, right, hs - cy, left, -cy, right, -cy};
  std::copy(corners, corners + 8, record.corners);
  // 2. Rotation.
  const float c = std::cos(rotationDegrees * kStickerDegToRad);
  const float s = std::sin(rotationDegrees * kStickerDegToRad);
  const float w = static_cast<float>(frameWidth_), h = static_cast<float>(frameHeight_);
  float* m = record.transform;
  if (frameWidth_ < 1 || frameHeight_ < 1) {
    // No frame yet: nothing to place on.
    std::fill(m, m + 9, 0.0f);
    m[8] = 1.0f;
    return;
  }
  float eu = 1.0f, ev = 1.0f;
  if (positionTypeMask_ == kStickerWholeFrameMask) {
    // 3. Whole frame: fit the sticker's aspect, cover the frame.
    wholeFrameExtents(&eu, &ev);
    const float rot[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    std::copy(rot, rot + 9, m);
  } else {
    // 4. The sticker pixel (px, py) lands on the anchor. Under the mirror the
    // quad is drawn with its texture flipped, which puts that pixel at
    // ws - cx - px from the rotate centre: a sticker on a target is then the
    // mirror image about the anchor of the unmirrored one. A screen sticker
    // (mask 0) stays where it stands, flipped, so the frame keeps it.
    const bool aboutAnchor = mirror_ && positionTypeMask_ != 0;
    const float hx = (aboutAnchor ? ws - cx - position_[0] : position_[0] - cx) * sx;
    const float hy = (position_[1] - cy) * sy;
    m[0] = sx * c / (w / 2);
    m[1] = sy * s / (w / 2);
    m[2] = (anchorX - (hx * c + hy * s)) * 2 / w - 1;
    m[3] = -sx * s / (h / 2);
    m[4] = sy * c / (h / 2);
    m[5] = (anchorY - (hy * c - hx * s)) * 2 / h - 1;
    m[6] = m[7] = 0.0f;
    m[8] = 1.0f;
    // 5. Tile offset.
    if (tileSheet_) {
      if (tileCount_ > 0 && tileColumns_ > 0 && tileRows_ > 0 && sheetWidth_ > 0 &&
          sheetHeight_ > 0) {
        const int32_t f = std::max(record.frameIndex, 0);
        const int32_t i = f % tileCount_;
        m[6] = (tileWidth_ / sheetWidth_) * static_cast<float>(i % tileColumns_);
        m[7] = (tileHeight_ / sheetHeight_) * static_cast<float>(i / tileColumns_);
      }
      // 6. Texture coordinates of one tile.
      if (sheetWidth_ > 0 && sheetHeight_ > 0) {
        eu = tileWidth_ / sheetWidth_;
        ev = tileHeight_ / sheetHeight_;
      }
    }
  }
  setQuadTexCoords(eu, ev);
  const float unit[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  std::copy(unit, unit + 8, record.texCoords);
}

void GXInside2DStickerModule::wholeFrameExtents(float* eu, float* ev) const {
  const float w = static_cast<float>(frameWidth_), h = static_cast<float>(frameHeight_);
  const float ws = static_cast<float>(designWidth_), hs = static_cast<float>(designHeight_);
  const float a = frameRotation_ % 2 ? h / w : w / h;
  *eu = 1.0f;
  *ev = 1.0f;
  // An image cut to the frame's shape as it decoded keeps whole columns (or
  // rows): its cut side falls short of the frame's shape by less than one of
  // its pixels. It is the cut for this frame, shown whole; fitting it again
  // would cut that shortfall, magnified by the image's sides, off the other
  // side (a 3-column cut of a 48-row image lost its last 4 rows).
  if (a >= ws / hs) {
    if (a * hs - ws >= 1.0f) *ev = ws / (a * hs);
  } else {
    if (ws / a - hs >= 1.0f) *eu = hs * a / ws;
  }
}

void GXInside2DStickerModule::setQuadTexCoords(float eu, float ev) {
  const float plain[8] = {0, ev, eu, ev, 0, 0, eu, 0};
  const float mirrored[8] = {eu, ev, 0, ev, eu, 0, 0, 0};
  std::copy(mirror_ ? mirrored : plain, (mirror_ ? mirrored : plain) + 8, quadTexCoords_);
}

void GXInside2DStickerModule::refitWholeFrame() {
  if (positionTypeMask_ != kStickerWholeFrameMask || frameWidth_ < 1 || frameHeight_ < 1 ||
      designWidth_ < 1 || designHeight_ < 1)
    return;
  float eu = 1.0f, ev = 1.0f;
  wholeFrameExtents(&eu, &ev);
  setQuadTexCoords(eu, ev);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
