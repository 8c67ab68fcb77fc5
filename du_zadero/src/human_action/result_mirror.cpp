// Horizontal mirror of a result in place.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "human_action/avatar_coefficients.h"
#include "human_action/restore_points.h"
#include "human_action/result_walk.h"
#include "human_action/segment_tmp_image.h"
#include "trs_math.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"

namespace dovoradad {

// FlipRect reads one box type through a pointer to the other, so a change in the size of either
// has to stop the build here.
static_assert(sizeof(utils_rect_t) == sizeof(gx_rect_t), "one box layout");

// Left-right partners among the 106 face points. The 48 pairs move 96 points, and the other ten,
// such as 16 in the middle of the first run, keep their index. No index occurs twice, so the order
// of the swaps does not matter and a second mirror undoes the first.
const int kFacePointPairs106[48][2] = {
    {0, 32},  {1, 31},  {2, 30},  {3, 29},  {4, 28},  {5, 27},  {6, 26},  {7, 25},
    {8, 24},  {9, 23},  {10, 22}, {11, 21}, {12, 20}, {13, 19}, {14, 18}, {15, 17},
    {33, 42}, {34, 41}, {35, 40}, {36, 39}, {37, 38}, {64, 71}, {52, 61}, {65, 70},
    {53, 60}, {66, 69}, {54, 59}, {67, 68}, {55, 58}, {72, 75}, {84, 90}, {73, 76},
    {85, 89}, {74, 77}, {86, 88}, {57, 62}, {47, 51}, {96, 100}, {95, 91}, {56, 63},
    {48, 50}, {97, 99}, {94, 92}, {80, 81}, {82, 83}, {78, 79}, {103, 101}, {104, 105}};

namespace {

// Coefficient pairs of the 52 expression coefficients that trade places
// when the face is mirrored.
const int kCoefficientPairs[20][2] = {
    {0, 20},  {1, 38},  {15, 2},  {3, 37},  {18, 4},  {5, 41},  {14, 7},
    {22, 8},  {9, 30},  {45, 10}, {23, 12}, {27, 13}, {16, 49}, {51, 46},
    {44, 17}, {33, 48}, {35, 26}, {42, 28}, {24, 40}, {47, 36}};

void FlipRect(int width, gx_rect_t* rect) {
  flip_rect_horizontal(width, reinterpret_cast<utils_rect_t*>(rect));
}

// i <-> i + n/2 for i < n/2.
template <typename T>
void SwapHalves(T* items, int n) {
  // With an odd n the last item stays put: for 5 items, 0 trades with 2 and 1 with 3, while 4 is
  // untouched. Counts of 0 and 1 do nothing.
  const int half = n / 2;
  for (int i = 0; i < half; ++i) std::swap(items[i], items[i + half]);
}

// The 134 extra face points: eyelids, eyebrows, and each lip run reversed.
void ExchangeExtraPoints(gx_pointf_t* p) {
  // Slots 0 to 21 trade with 22 to 43, in the same order on both sides.
  for (int i = 0; i < 22; ++i) std::swap(p[i], p[i + 22]);
  for (int i = 44; i <= 56; ++i) std::swap(p[i], p[i + 13]);
  // Each run is reversed about its middle: 70 trades with 86 and so on to 77 with 79, leaving 78
  // in place. The second run, 87 to 103, keeps 95.
  for (int k = 0; k <= 7; ++k) {
    std::swap(p[70 + k], p[86 - k]);
    std::swap(p[87 + k], p[103 - k]);
  }
  // The same reversal for the two shorter runs, 104 to 118 around 111 and 119 to 133 around 126.
  // Slot 133 is the highest one touched, which is why the caller insists on a full set.
  for (int k = 0; k <= 6; ++k) {
    std::swap(p[104 + k], p[118 - k]);
    std::swap(p[119 + k], p[133 - k]);
  }
}

void MirrorMesh(int width, du_zadero_face_mesh_t* mesh) {
  // Without vertices the reference matrices are left alone too, so the pose does not change on its
  // own.
  if (mesh->p_vertices == nullptr) return;
  const int n = mesh->vertex_count;
  gx_point3f_t* normals = mesh->p_normals;
  if (width >= 0 && n >= 0) {
    // Pixel columns run from 0 to width - 1, so in a frame 640 wide column 0 becomes 639 and 639
    // becomes 0.
    const float last = static_cast<float>(int64_t{width} - 1);
    for (int i = 0; i < n; ++i) mesh->p_vertices[i].x = last - mesh->p_vertices[i].x;
    // Normals are directions: mirrored with no offset.
    for (int i = 0; normals != nullptr && i < n; ++i) normals[i].x = -normals[i].x;
  }
  // A mesh of 106 vertices is ordered like the face points and needs the same exchange. With other
  // counts the vertices keep their index.
  if (n == 106) {
    // A normal stays with its vertex.
    for (const auto& pair : kFacePointPairs106) {
      std::swap(mesh->p_vertices[pair[0]], mesh->p_vertices[pair[1]]);
      if (normals != nullptr) std::swap(normals[pair[0]], normals[pair[1]]);
    }
  }
  // The inverse is computed from the negated matrix, so the sign change has to come first for the
  // two fields to stay a pair.
  for (int k : {0, 4, 8, 12}) mesh->reference_matrix[k] = -mesh->reference_matrix[k];
  invertMatrix4x4(mesh->reference_matrix, mesh->inverse_reference_matrix);
}

void MirrorAvatarCoefficients(du_zadero_face_t* face) {
  if (face->p_avatar_help_info == nullptr) return;
  float* values = nullptr;
  int count = 0;
  // Unless the lookup returns 1 there are no coefficients to exchange, and the face keeps what it
  // has.
  if (get_avatar_coefficients(face, &values, &count) != 1) return;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
  // The floats are moved with memcpy, which needs no alignment of the coefficient data. The first
  // pair puts coefficient 20 into slot 0 and coefficient 0 into slot 20.
  for (const auto& pair : kCoefficientPairs) {
    float a, b;
    std::memcpy(&a, bytes + pair[0] * sizeof(float), sizeof(float));
    std::memcpy(&b, bytes + pair[1] * sizeof(float), sizeof(float));
    std::memcpy(bytes + pair[0] * sizeof(float), &b, sizeof(float));
    std::memcpy(bytes + pair[1] * sizeof(float), &a, sizeof(float));
  }
}

void MirrorFace(int width, du_zadero_face_t* face) {
  du_zadero_106_t& f = face->face106;
  FlipRect(width, &f.rect);
  // Passing 106 makes mirror_points exchange the left and right points as well, with their
  // visibility values following them.
  mirror_points(width, f.points_array, 106, f.visibility_array);
  // A left-right flip reverses yaw and roll; pitch, the nod, looks the same in a mirror and is not
  // touched.
  f.yaw = -f.yaw;
  f.roll = -f.roll;
  if (face->p_extra_face_points != nullptr) {
    mirror_points(width, face->p_extra_face_points, face->extra_face_points_count, nullptr);
    // The exchange addresses all 134 slots: only a full set has them.
    if (face->extra_face_points_count == 134) ExchangeExtraPoints(face->p_extra_face_points);
  }
  if (face->p_eyeball_center != nullptr) {
    mirror_points(width, face->p_eyeball_center, face->eyeball_center_points_count, nullptr);
    // The centres trade places as well as being mirrored, so slot 0 still belongs to the same side
    // as before. With a single centre there is nothing to trade.
    if (face->eyeball_center_points_count >= 2) {
      std::swap(face->p_eyeball_center[0], face->p_eyeball_center[1]);
    }
  }
  if (face->p_eyeball_contour != nullptr) {
    mirror_points(width, face->p_eyeball_contour, face->eyeball_contour_points_count, nullptr);
    SwapHalves(face->p_eyeball_contour, face->eyeball_contour_points_count);
  }
  // The scores must follow the exchanged points, or the left score would describe the right eye.
  std::swap(face->left_eyeball_score, face->right_eyeball_score);
  if (du_zadero_ear_t* ear = face->p_face_ear) {
    if (ear->p_ear_points != nullptr) {
      mirror_points(width, ear->p_ear_points, ear->ear_points_count, nullptr);
      if (ear->ear_points_count > 1) SwapHalves(ear->p_ear_points, ear->ear_points_count);
    }
    std::swap(ear->left_ear_score, ear->right_ear_score);
  }
  // Six floats, one direction of three for each eye. The x parts, at 0 and 3, change sign and then
  // the two directions trade places: a first eye x of 0.2 ends up as -0.2 in slot 3.
  if (float* gaze = face->p_gaze_direction) {
    gaze[0] = -gaze[0];
    gaze[3] = -gaze[3];
    for (int i = 0; i < 3; ++i) std::swap(gaze[i], gaze[i + 3]);
  }
  if (float* gaze_score = face->p_gaze_score) std::swap(gaze_score[0], gaze_score[1]);
  if (face->p_tongue_points != nullptr) {
    const int n = face->tongue_points_count;
    mirror_points(width, face->p_tongue_points, n, nullptr);
    // Point 0 keeps its place and the pairs 1-2, 3-4 and 5-6 trade, together with their scores.
    // The loop stops at the first pair that is not complete: with 4 points, 1 and 2 trade and 3
    // stays.
    for (int a : {1, 3, 5}) {
      if (a + 1 >= n) break;
      std::swap(face->p_tongue_points[a], face->p_tongue_points[a + 1]);
      if (face->p_tongue_points_score != nullptr) {
        std::swap(face->p_tongue_points_score[a], face->p_tongue_points_score[a + 1]);
      }
    }
  }
  if (face->p_face_mesh != nullptr) MirrorMesh(width, face->p_face_mesh);
  if (du_zadero_forehead_t* forehead = face->p_forehead) {
    if (forehead->p_forehead_points != nullptr) {
      mirror_points(width, forehead->p_forehead_points, forehead->forehead_points_count, nullptr);
      if (forehead->forehead_points_count > 1) {
        SwapHalves(forehead->p_forehead_points, forehead->forehead_points_count);
      }
    }
  }
  MirrorAvatarCoefficients(face);
}

void MirrorHand(int width, gx_hand_record_t* hand) {
  FlipRect(width, &hand->rect);
  // Hand points keep their order under the mirror; the change from one hand to the other is
  // carried by left_right below.
  if (hand->p_key_points) mirror_points(width, hand->p_key_points, hand->key_points_count, nullptr);
  if (hand->p_skeleton_keypoints) {
    mirror_points(width, hand->p_skeleton_keypoints, hand->skeleton_keypoints_count, nullptr);
  }
  if (hand->p_aux_points) mirror_points(width, hand->p_aux_points, hand->aux_points_count, nullptr);
  // These points are relative to the hand and not to the frame, so x changes sign with no width
  // offset.
  for (int i = 0; hand->p_skeleton_3d_keypoints != nullptr && i < hand->skeleton_3d_keypoints_count;
       ++i) {
    hand->p_skeleton_3d_keypoints[i].x = -hand->p_skeleton_3d_keypoints[i].x;
  }
  // Gestures 2 and 3 are each other's mirror image; other values stay as they are.
  if (hand->dynamic_gesture == 2) {
    hand->dynamic_gesture = 3;
  } else if (hand->dynamic_gesture == 3) {
    hand->dynamic_gesture = 2;
  }
  // A mirrored right hand is a left hand.
  if (hand->left_right == 1) {
    hand->left_right = 2;
  } else if (hand->left_right == 2) {
    hand->left_right = 1;
  }
}

// Serves wrists as well as feet, since both use this record.
void MirrorFoot(int width, gx_foot_record_t* foot) {
  FlipRect(width, &foot->rect);
  if (foot->p_key_points) mirror_points(width, foot->p_key_points, foot->key_points_count, nullptr);
  if (foot->left_right == 1) {
    foot->left_right = 2;
  } else if (foot->left_right == 2) {
    foot->left_right = 1;
  }
  // Toggles the lowest flag bit and keeps the others, so mirroring twice restores the pose.
  if (foot->p_pose != nullptr) foot->p_pose->flags ^= 1;
}

void MirrorSegment(int width, gx_segment_entry_t* entry) {
  if (gx_image_t* image = entry->p_segment) {
    // A mask left unflipped keeps the entry as it was: its place and turn
    // moved alone would put the unmirrored pixels over the mirrored frame.
    if (!flip_image_horizontal(image)) return;
    // The mask's old right edge becomes its new left edge. With a frame 640 wide, offset 100,
    // scale 2 and a mask 128 wide, the right edge is at 356 and the new offset is 284. These are
    // edges, not pixel columns, so the full width is used here and not width - 1.
    entry->offset.x = static_cast<float>(width) -
                      (entry->offset.x + entry->scale.x * static_cast<float>(image->width));
  }
  if (entry->p_extra_info != nullptr) {
    if (gx_image_t* tmp = getSegmentTmpImg(entry->p_extra_info, entry->extra_info_length)) {
      flip_image_horizontal(tmp);
    }
  }
  // A quarter turn seen in a mirror goes the other way, so 1 and 3 trade. Values 0 and 2 look the
  // same both ways.
  if (entry->rotate == 1) {
    entry->rotate = 3;
  } else if (entry->rotate == 3) {
    entry->rotate = 1;
  }
}

}  // namespace

void mirror_points(int width, gx_pointf_t* points, int count, float* visibility) {
  if (points == nullptr || width < 0 || count < 0) return;
  const float last = static_cast<float>(int64_t{width} - 1);
  for (int i = 0; i < count; ++i) points[i].x = last - points[i].x;
  // The pairs fit a set of exactly 106 points. For other counts the order is kept here, and
  // callers such as MirrorFace do their own exchange afterwards.
  if (count != 106) return;
  for (const auto& pair : kFacePointPairs106) {
    std::swap(points[pair[0]], points[pair[1]]);
    if (visibility != nullptr) std::swap(visibility[pair[0]], visibility[pair[1]]);
  }
}

}  // namespace dovoradad

// Works in place; width is that of the frame the coordinates refer to. Null arrays are skipped by
// the walkers, so absent parts need no test here.
void du_zadero_human_action_mirror(int width, du_zadero_human_action_t* result) {
  using namespace dovoradad;
  if (result == nullptr) return;
  ForEach(result->p_face, result->face_count, [&](du_zadero_face_t* f) { MirrorFace(width, f); });
  ForEach(result->p_hand, result->hand_count, [&](gx_hand_record_t* h) { MirrorHand(width, h); });
  ForEach(result->p_wrist, result->wrist_count, [&](gx_foot_record_t* w) { MirrorFoot(width, w); });
  ForEach(result->p_feet, result->feet_count, [&](gx_foot_record_t* f) { MirrorFoot(width, f); });
  ForEachSegmentEntry(result->p_segments,
                      [&](gx_segment_entry_t* e) { MirrorSegment(width, e); });
}
