// Release of a result made by the copy.
#include <cstring>

#include "human_action/result_arrays.h"
#include "human_action/result_copy.h"
#include "human_action/result_members.h"

namespace dovoradad {

// Counts are cleared together with the pointers, so the emptied record can be filled again.
// Deleting a null array does nothing, which covers members that were absent.
void free_hand_members(gx_hand_record_t& hand) {
  FreeArray(hand.p_key_points);
  FreeArray(hand.p_skeleton_keypoints);
  FreeArray(hand.p_skeleton_3d_keypoints);
  FreeArray(hand.p_aux_points);
  hand.key_points_count = hand.skeleton_keypoints_count = 0;
  hand.skeleton_3d_keypoints_count = hand.aux_points_count = 0;
}

// The pose is a single object and takes plain delete; the points came from array new and need
// delete[]. Wrist records are released here too.
void free_foot_members(gx_foot_record_t& foot) {
  delete foot.p_pose;
  foot.p_pose = nullptr;
  FreeArray(foot.p_key_points);
  foot.key_points_count = 0;
}

// Each score array shares its point array's count, so three counts cover six arrays.
void free_body_members(du_zadero_body_t& body) {
  FreeArray(body.p_key_points);
  FreeArray(body.p_key_points_score);
  FreeArray(body.p_second_points);
  FreeArray(body.p_second_points_score);
  FreeArray(body.p_key_points_3d);
  FreeArray(body.p_key_points_3d_score);
  body.key_points_count = body.second_points_count = body.key_points_3d_count = 0;
}

// The mesh owns arrays of its own and goes through free_face_mesh rather than a bare delete.
void free_head_members(du_zadero_head_t& head) {
  delete head.p_head_info;
  head.p_head_info = nullptr;
  free_face_mesh(&head.p_head_mesh);
}

void free_nail_members(du_zadero_nail_t& nail) {
  delete nail.p_pose;
  nail.p_pose = nullptr;
  FreeArray(nail.p_key_points);
  nail.key_points_count = 0;
}

namespace {

// A null array is skipped whatever its count: an allocation failure in the
// copy leaves exactly that.
template <typename T, typename FreeElement>
void FreeElements(T*& array, int count, FreeElement free_element) {
  if (array == nullptr) return;
  // Elements go first: deleting the array alone would lose the buffers their raw pointers own.
  for (int i = 0; i < count; ++i) free_element(array[i]);
  FreeArray(array);
}

}  // namespace

}  // namespace dovoradad

// Releases the contents only; the result record itself stays with the caller.
void du_zadero_human_action_delete(du_zadero_human_action_t* result) {
  using namespace dovoradad;
  if (result == nullptr) return;
  FreeArray(result->p_extra);
  free_face_array(&result->p_face, &result->face_count);
  FreeElements(result->p_hand, result->hand_count, free_hand_members);
  FreeElements(result->p_feet, result->feet_count, free_foot_members);
  FreeElements(result->p_body, result->body_count, free_body_members);
  FreeElements(result->p_head, result->head_count, free_head_members);
  FreeElements(result->p_nail, result->nail_count, free_nail_members);
  FreeElements(result->p_wrist, result->wrist_count, free_foot_members);
  free_segment_set(&result->p_segments);
  // FreeElements takes its count by value, so the counts are still set here. Zeroing the whole
  // record clears them, makes a second delete harmless and leaves the record ready as a copy
  // destination.
  std::memset(result, 0, sizeof(*result));
}
