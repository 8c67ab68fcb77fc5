// What a skipped frame gives again of the records kept from the last
// processed frame: only the kinds this frame asks for. A processed frame
// fills a kind only when its bit is set, so a caller that turned a kind off
// found it gone on the next processed frame but still there on the skipped
// frames in between, the last processed frame's points drawn on them.
#include "human_action/GXHeldRecords.h"
#include "human_action/result_arrays.h"
#include "human_action/result_copy.h"

namespace dovoradad {

void drop_unasked_face_kinds(du_zadero_face_t* faces, int count, uint64_t config) {
  if (faces == nullptr) return;
  for (int i = 0; i < count; ++i) {
    du_zadero_face_t& face = faces[i];
    if ((config & DU_ZADERO_DETECT_EXTRA_FACE_POINTS) == 0) {
      FreeArray(face.p_extra_face_points);
      face.extra_face_points_count = 0;
    }
    if ((config & DU_ZADERO_DETECT_EYEBALL_CENTER) == 0) {
      FreeArray(face.p_eyeball_center);
      face.eyeball_center_points_count = 0;
    }
    if ((config & DU_ZADERO_DETECT_EYEBALL_CONTOUR) == 0) {
      FreeArray(face.p_eyeball_contour);
      face.eyeball_contour_points_count = 0;
    }
    if ((config & DU_ZADERO_DETECT_TONGUE) == 0) {
      FreeArray(face.p_tongue_points);
      FreeArray(face.p_tongue_points_score);
      face.tongue_points_count = 0;
    }
    if ((config & DU_ZADERO_DETECT_FACE_MESH) == 0) free_face_mesh(&face.p_face_mesh);
    if ((config & DU_ZADERO_AVATAR_HELPINFO) == 0) {
      FreeArray(face.p_avatar_help_info);
      face.avatar_help_info_length = 0;
    }
  }
}

void drop_unasked_hand_kinds(gx_hand_record_t* hands, int count, uint64_t config) {
  if (hands == nullptr) return;
  for (int i = 0; i < count; ++i) {
    gx_hand_record_t& hand = hands[i];
    // A processed frame gives a gesture only when asked, else the bare hand.
    if ((hand.hand_action & config) == 0) hand.hand_action = DU_ZADERO_HAND_DETECT;
    if ((config & DU_ZADERO_HAND_SKELETON_KEYPOINTS) == 0) {
      FreeArray(hand.p_skeleton_keypoints);
      hand.skeleton_keypoints_count = 0;
    }
    if ((config & DU_ZADERO_HAND_SKELETON_KEYPOINTS_3D) == 0) {
      FreeArray(hand.p_skeleton_3d_keypoints);
      hand.skeleton_3d_keypoints_count = 0;
    }
  }
}

}  // namespace dovoradad
