// Quarter turns of a result in place.
#include <cmath>
#include <cstdint>
#include <utility>

#include "human_action/restore_points.h"
#include "human_action/result_walk.h"
#include "human_action/segment_tmp_image.h"
#include "trs_math.h"
#include "utils/image/utils_image.h"

namespace dovoradad {

namespace {

// Turns points without a box; the trailing factors of 1 keep their scale.
void TurnPoints(gx_pointf_t* points, int count, int w, int h, int r) {
  if (points != nullptr) restore_rect_and_points(nullptr, points, count, w, h, r, 1.0f, 1.0f);
}

// A direction or a hand-centred point turned with the frame: only the sign
// and order of x and y change.
template <typename P>
void TurnVector(P& p, int r) {
  // Both values are copied first because p.x is overwritten before p.y is computed. The vector (1,
  // 0) becomes (0, 1) for r = 3, (0, -1) for r = 1 and (-1, 0) for r = 2; r = 0 changes nothing.
  const float x = p.x, y = p.y;
  if (r == 3) {
    p.x = -y;
    p.y = x;
  } else if (r == 2) {
    p.x = -x;
    p.y = -y;
  } else if (r == 1) {
    p.x = y;
    p.y = -x;
  }
}

// Gives two loose gaze floats the x and y members that TurnVector expects.
struct Vec2 {
  float x, y;
};

void RotateMesh(du_zadero_face_mesh_t* mesh, int w, int h, int r) {
  // As in the mirror, a mesh without vertices keeps its normals and matrices.
  if (mesh->p_vertices == nullptr) return;
  restore_points_3d(mesh->p_vertices, mesh->vertex_count, w, h, r);
  // Normals are directions, so they turn without the frame offset that the vertices get.
  for (int i = 0; mesh->p_normals != nullptr && i < mesh->vertex_count; ++i) {
    TurnVector(mesh->p_normals[i], r);
  }
  // The pose keeps the constant the tracker's fit was tuned with.
  const float theta = (static_cast<float>(r * 90) / 180.0f) * 3.1416f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float turn[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float turned[16];
  // The product goes to a separate array, so the matrix is not overwritten while it is being read.
  // The inverse is taken last, from the turned matrix.
  multiply4x4(mesh->reference_matrix, turn, turned);
  for (int i = 0; i < 16; ++i) mesh->reference_matrix[i] = turned[i];
  invertMatrix4x4(mesh->reference_matrix, mesh->inverse_reference_matrix);
}

void RotateFace(du_zadero_face_t* face, int w, int h, int r) {
  du_zadero_106_t& f = face->face106;
  restore_rect_and_points(&f.rect, f.points_array, 106, w, h, r, 1.0f, 1.0f);
  // Brings the roll back to the range -180 to 180. A roll of 10 with r = 3 gives 280 and ends as
  // -80. One step is enough for a roll that started in range, since the turn adds at most 270.
  f.roll += static_cast<float>(r * 90);
  if (f.roll > 180.0f) f.roll -= 360.0f;
  if (f.roll < -180.0f) f.roll += 360.0f;
  TurnPoints(face->p_extra_face_points, face->extra_face_points_count, w, h, r);
  TurnPoints(face->p_eyeball_center, face->eyeball_center_points_count, w, h, r);
  TurnPoints(face->p_eyeball_contour, face->eyeball_contour_points_count, w, h, r);
  if (face->p_face_ear != nullptr) {
    TurnPoints(face->p_face_ear->p_ear_points, face->p_face_ear->ear_points_count, w, h, r);
  }
  TurnPoints(face->p_tongue_points, face->tongue_points_count, w, h, r);
  if (face->p_forehead != nullptr) {
    TurnPoints(face->p_forehead->p_forehead_points, face->p_forehead->forehead_points_count, w, h,
               r);
  }
  if (float* gaze = face->p_gaze_direction) {
    for (int eye = 0; eye < 2; ++eye) {
      // The turn is in the image plane, so the third float of each direction stays as it is.
      Vec2 v{gaze[eye * 3], gaze[eye * 3 + 1]};
      TurnVector(v, r);
      gaze[eye * 3] = v.x;
      gaze[eye * 3 + 1] = v.y;
    }
  }
  if (face->p_face_mesh != nullptr) RotateMesh(face->p_face_mesh, w, h, r);
}

void RotateHand(gx_hand_record_t* hand, int w, int h, int r) {
  // The box must be turned even when the hand has no key points, hence the second call with a null
  // array and a count of 0.
  if (hand->p_key_points != nullptr) {
    restore_rect_and_points(&hand->rect, hand->p_key_points, hand->key_points_count, w, h, r, 1.0f,
                            1.0f);
  } else {
    restore_rect_and_points(&hand->rect, nullptr, 0, w, h, r, 1.0f, 1.0f);
  }
  TurnPoints(hand->p_skeleton_keypoints, hand->skeleton_keypoints_count, w, h, r);
  TurnPoints(hand->p_aux_points, hand->aux_points_count, w, h, r);
  for (int i = 0; hand->p_skeleton_3d_keypoints != nullptr && i < hand->skeleton_3d_keypoints_count;
       ++i) {
    TurnVector(hand->p_skeleton_3d_keypoints[i], r);
  }
}

void RotateFoot(gx_foot_record_t* foot, int w, int h, int r) {
  // Without key points the count is forced to 0, so a stale count is not used with a null array
  // while the box still turns.
  restore_rect_and_points(&foot->rect, foot->p_key_points,
                          foot->p_key_points != nullptr ? foot->key_points_count : 0, w, h, r, 1.0f,
                          1.0f);
}

bool IsQuarterTurn(int r) { return r >= 0 && r <= 3; }

}  // namespace

void rotate_faces(du_zadero_face_t* faces, int count, int width, int height, int rotation) {
  if (!IsQuarterTurn(rotation)) return;
  ForEach(faces, count, [&](du_zadero_face_t* f) { RotateFace(f, width, height, rotation); });
}

void rotate_hands(gx_hand_record_t* hands, int count, int width, int height, int rotation) {
  if (!IsQuarterTurn(rotation)) return;
  ForEach(hands, count, [&](gx_hand_record_t* h) { RotateHand(h, width, height, rotation); });
}

// Turns a mask by c and moves its placement to match; width and height are those of the frame
// after the turn. Returns -1 for a null entry or a c outside 0 to 3, the image helper's code if
// the turn fails, and 0 otherwise. The stored rotate drops by c modulo 4, so 0 with c = 1 becomes
// 3.
int rotate_segment_result(gx_segment_entry_t* entry, int width, int height, int c) {
  if (entry == nullptr || !IsQuarterTurn(c)) return -1;
  gx_image_t* image = entry->p_segment;
  if (image != nullptr) {
    // The size is read before the pixels are turned, because the placement formulas below work
    // with the unturned mask.
    const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
    if (image->data != nullptr && c != 0) {
      // The turn may fail (memory, a stride it cannot take): then the entry
      // stays as it was, offset and rotation included.
      const int code = utils_rotate_image_in_place(image, c);
      if (code != 0) return code;
    }
    gx_pointf_t& o = entry->offset;
    gx_pointf_t& s = entry->scale;
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    // For c = 1 in a turned frame 480 wide, a 100 by 50 mask at offset (10, 20) with scale (2, 3)
    // moves to x = 480 - 50 * 3 - 20 = 310 and y = 10, and its scale becomes (3, 2). The new point
    // is built completely before it is assigned, so the old offset is still intact while it is
    // read.
    if (c == 1) {
      o = gx_pointf_t{fw - h * s.y - o.y, o.x};
      std::swap(s.x, s.y);
    } else if (c == 2) {
      o = gx_pointf_t{fw - w * s.x - o.x, fh - h * s.y - o.y};
    } else if (c == 3) {
      o = gx_pointf_t{o.y, fh - w * s.x - o.x};
      std::swap(s.x, s.y);
    }
  }
  // 64-bit and non-negative, whatever the stored value was.
  entry->rotate = static_cast<int>(((int64_t{entry->rotate} - c + 4) % 4 + 4) % 4);
  // The image kept in the extra info belongs to the same mask and has to turn with it.
  if (entry->p_extra_info != nullptr && c != 0) {
    if (gx_image_t* tmp = getSegmentTmpImg(entry->p_extra_info, entry->extra_info_length)) {
      utils_rotate_image_in_place(tmp, c);
    }
  }
  return 0;
}

}  // namespace dovoradad

void du_zadero_human_action_rotate(int width, int height, int rotate_type, int rotate_segments,
                                   du_zadero_human_action_t* result) {
  using namespace dovoradad;
  if (result == nullptr || !IsQuarterTurn(rotate_type)) return;
  // The point helpers take the inverse of the requested turn and the frame size before it. Masks
  // further down take rotate_type itself and the size after it, so the two values must not be
  // mixed up.
  const int r = inverse_rotation(rotate_type);
  rotate_faces(result->p_face, result->face_count, width, height, r);
  rotate_hands(result->p_hand, result->hand_count, width, height, r);
  ForEach(result->p_wrist, result->wrist_count,
          [&](gx_foot_record_t* w) { RotateFoot(w, width, height, r); });
  ForEach(result->p_feet, result->feet_count,
          [&](gx_foot_record_t* f) { RotateFoot(f, width, height, r); });
  // Masks are turned on request only; with 0 they keep their pixels and placement while the points
  // have moved.
  if (rotate_segments == 0) return;
  // A mask's placement is turned within the frame as it is after the turn.
  const bool odd = rotate_type == 1 || rotate_type == 3;
  // A quarter turn exchanges the sides, so a 640 by 480 frame is 480 by 640 for types 1 and 3.
  const int turned_width = odd ? height : width, turned_height = odd ? width : height;
  ForEachSegmentEntry(result->p_segments, [&](gx_segment_entry_t* e) {
    rotate_segment_result(e, turned_width, turned_height, rotate_type);
  });
}
