/* Sizes and offsets of the public result records, worked out by hand from
 * the field lists: natural alignment, pointers and 64-bit words on 8 bytes. */
#include <stddef.h>

#include "du_zadero_human_action.h"

#define AT(type, field, offset) _Static_assert(offsetof(type, field) == (offset), #type "." #field)
#define SIZE(type, size) _Static_assert(sizeof(type) == (size), "sizeof " #type)

SIZE(gx_pointf_t, 8);
SIZE(gx_point3f_t, 12);
SIZE(gx_rect_t, 16);
SIZE(du_zadero_pose_t, 68);

SIZE(du_zadero_106_t, 1312);
AT(du_zadero_106_t, score, 16);
AT(du_zadero_106_t, points_array, 20);
AT(du_zadero_106_t, visibility_array, 868);
AT(du_zadero_106_t, yaw, 1292);
AT(du_zadero_106_t, eye_dist, 1304);
AT(du_zadero_106_t, ID, 1308);

SIZE(du_zadero_face_t, 1536);
AT(du_zadero_face_t, p_extra_face_points, 1312);
AT(du_zadero_face_t, extra_face_points_count, 1320);
AT(du_zadero_face_t, p_tongue_points, 1328);
AT(du_zadero_face_t, p_tongue_points_score, 1336);
AT(du_zadero_face_t, tongue_points_count, 1344);
AT(du_zadero_face_t, p_face_mesh, 1352);
AT(du_zadero_face_t, p_eyeball_center, 1360);
AT(du_zadero_face_t, eyeball_center_points_count, 1368);
AT(du_zadero_face_t, p_eyeball_contour, 1376);
AT(du_zadero_face_t, eyeball_contour_points_count, 1384);
AT(du_zadero_face_t, left_eyeball_score, 1388);
AT(du_zadero_face_t, right_eyeball_score, 1392);
AT(du_zadero_face_t, p_face_ear, 1400);
AT(du_zadero_face_t, p_gaze_direction, 1408);
AT(du_zadero_face_t, p_gaze_score, 1416);
AT(du_zadero_face_t, face_action, 1424);
AT(du_zadero_face_t, p_avatar_help_info, 1432);
AT(du_zadero_face_t, avatar_help_info_length, 1440);
AT(du_zadero_face_t, association_id, 1444);
AT(du_zadero_face_t, p_face_action_score, 1448);
AT(du_zadero_face_t, face_action_score_count, 1456);
AT(du_zadero_face_t, p_forehead, 1464);
AT(du_zadero_face_t, reserved, 1472);
AT(du_zadero_face_t, landmark_transform, 1488);
AT(du_zadero_face_t, landmark_extra, 1524);
AT(du_zadero_face_t, p_pose, 1528);

SIZE(du_zadero_human_action_t, 136);
AT(du_zadero_human_action_t, face_count, 8);
AT(du_zadero_human_action_t, p_head, 16);
AT(du_zadero_human_action_t, p_hand, 32);
AT(du_zadero_human_action_t, p_body, 48);
AT(du_zadero_human_action_t, p_segments, 64);
AT(du_zadero_human_action_t, p_nail, 72);
AT(du_zadero_human_action_t, p_feet, 88);
AT(du_zadero_human_action_t, p_wrist, 104);
AT(du_zadero_human_action_t, wrist_count, 112);
AT(du_zadero_human_action_t, p_extra, 120);
AT(du_zadero_human_action_t, extra_length, 128);

SIZE(gx_hand_record_t, 112);
AT(gx_hand_record_t, rect, 4);
AT(gx_hand_record_t, left_right, 20);
AT(gx_hand_record_t, p_key_points, 24);
AT(gx_hand_record_t, hand_action, 40);
AT(gx_hand_record_t, score, 48);
AT(gx_hand_record_t, p_skeleton_keypoints, 56);
AT(gx_hand_record_t, p_skeleton_3d_keypoints, 72);
AT(gx_hand_record_t, skeleton_3d_keypoints_count, 80);
AT(gx_hand_record_t, has_dynamic_gesture, 84);
AT(gx_hand_record_t, dynamic_gesture_score, 92);
AT(gx_hand_record_t, p_aux_points, 96);
AT(gx_hand_record_t, aux_points_count, 104);

SIZE(gx_foot_record_t, 48);
AT(gx_foot_record_t, rect, 8);
AT(gx_foot_record_t, p_key_points, 24);
AT(gx_foot_record_t, left_right, 36);
AT(gx_foot_record_t, p_pose, 40);
SIZE(gx_wrist_record_t, 48);

SIZE(du_zadero_face_mesh_t, 288);
AT(du_zadero_face_mesh_t, vertex_count, 24);
AT(du_zadero_face_mesh_t, inverse_scale, 28);
AT(du_zadero_face_mesh_t, reference_matrix, 32);
AT(du_zadero_face_mesh_t, inverse_reference_matrix, 96);
AT(du_zadero_face_mesh_t, matrix_2, 160);
AT(du_zadero_face_mesh_t, matrix_3, 224);

SIZE(du_zadero_ear_t, 24);
AT(du_zadero_ear_t, left_ear_score, 12);
SIZE(du_zadero_forehead_t, 16);
SIZE(du_zadero_head_t, 16);
SIZE(du_zadero_head_info_t, 28);

SIZE(du_zadero_body_t, 88);
AT(du_zadero_body_t, p_key_points, 8);
AT(du_zadero_body_t, key_points_count, 24);
AT(du_zadero_body_t, p_second_points, 32);
AT(du_zadero_body_t, second_points_count, 48);
AT(du_zadero_body_t, p_key_points_3d, 56);
AT(du_zadero_body_t, key_points_3d_count, 72);
AT(du_zadero_body_t, reserved_int, 76);
AT(du_zadero_body_t, reserved_word, 80);

SIZE(du_zadero_nail_t, 56);
AT(du_zadero_nail_t, rect, 12);
AT(du_zadero_nail_t, p_key_points, 32);
AT(du_zadero_nail_t, p_pose, 48);

SIZE(gx_segment_entry_t, 64);
AT(gx_segment_entry_t, score, 8);
AT(gx_segment_entry_t, offset, 20);
AT(gx_segment_entry_t, scale, 28);
AT(gx_segment_entry_t, rotate, 36);
AT(gx_segment_entry_t, face_id, 40);
AT(gx_segment_entry_t, p_extra_info, 48);
AT(gx_segment_entry_t, extra_info_length, 56);

SIZE(gx_segment_set_t, 128);
AT(gx_segment_set_t, p_depth, 40);
AT(gx_segment_set_t, p_mouth_parse, 48);
AT(gx_segment_set_t, mouth_parse_count, 56);
AT(gx_segment_set_t, p_head_segment, 64);
AT(gx_segment_set_t, p_cloth, 112);
AT(gx_segment_set_t, cloth_count, 120);

SIZE(gx_multiplane_image_t, 48);
AT(gx_multiplane_image_t, strides, 24);
AT(gx_multiplane_image_t, width, 36);
AT(gx_multiplane_image_t, pixel_format, 44);

/* Referenced by the test program so the unit is linked and checked. */
int dz_human_action_layout_checked(void) { return (int)sizeof(du_zadero_face_t); }
