// The exported deep copy of a detection result. Copying every frame into
// the same destination reuses every buffer whose size did not change.
#include <cstring>
#include <new>

#include "color_convert/export_guard.h"
#include "human_action/result_arrays.h"
#include "human_action/result_copy.h"
#include "human_action/result_members.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// The record is copied by plain assignment, so a pointer member added to it would end up shared by
// both results and would need a copy of its own.
void CopyHeadInfo(du_zadero_head_info_t*& dst, const du_zadero_head_info_t* src) {
  if (src == nullptr) {
    delete dst;
    dst = nullptr;
    return;
  }
  if (dst == nullptr) dst = NoteAllocation(new (std::nothrow) du_zadero_head_info_t());
  if (dst != nullptr) *dst = *src;
}

// Members are copied one by one because assigning the whole record would lose the destination's
// buffers and leave both hands owning the source's. CopyArray reads the destination's old count to
// decide on reuse, so no count may be set before its array is copied.
void CopyHand(gx_hand_record_t& d, const gx_hand_record_t& s) {
  d.id = s.id;
  d.rect = s.rect;
  d.left_right = s.left_right;
  CopyArray(d.p_key_points, d.key_points_count, s.p_key_points, s.key_points_count);
  d.hand_action = s.hand_action;
  d.score = s.score;
  CopyArray(d.p_skeleton_keypoints, d.skeleton_keypoints_count, s.p_skeleton_keypoints,
            s.skeleton_keypoints_count);
  CopyArray(d.p_skeleton_3d_keypoints, d.skeleton_3d_keypoints_count, s.p_skeleton_3d_keypoints,
            s.skeleton_3d_keypoints_count);
  d.has_dynamic_gesture = s.has_dynamic_gesture;
  d.dynamic_gesture = s.dynamic_gesture;
  d.dynamic_gesture_score = s.dynamic_gesture_score;
  CopyArray(d.p_aux_points, d.aux_points_count, s.p_aux_points, s.aux_points_count);
}

void CopyNail(du_zadero_nail_t& d, const du_zadero_nail_t& s) {
  d.id = s.id;
  d.reserved_a = s.reserved_a;
  d.reserved_b = s.reserved_b;
  d.rect = s.rect;
  CopyArray(d.p_key_points, d.key_points_count, s.p_key_points, s.key_points_count);
  copy_pose(&d.p_pose, s.p_pose);
}

// Used for wrists as well as feet, so a member added here reaches both.
void CopyFoot(gx_foot_record_t& d, const gx_foot_record_t& s) {
  d.id = s.id;
  d.score = s.score;
  d.rect = s.rect;
  d.left_right = s.left_right;
  CopyArray(d.p_key_points, d.key_points_count, s.p_key_points, s.key_points_count);
  copy_pose(&d.p_pose, s.p_pose);
}

// A point array and the score array that shares its count.
template <typename P>
void CopyScoredPoints(P*& dst_points, float*& dst_scores, int& dst_count, const P* src_points,
                      const float* src_scores, int src_count) {
  // Both buffers are sized against the old dst_count, which is stored only at the end. Going from
  // 17 to 20 points, an early update would make the score array look like 20 elements already and
  // the copy would run past its 17. A null score source simply leaves the score array null beside
  // a non-zero count.
  CopyArrayBuffer(dst_points, dst_count, src_points, src_count);
  CopyArrayBuffer(dst_scores, dst_count, src_scores, src_count);
  dst_count = src_count < 0 ? 0 : src_count;
}

void CopyBody(du_zadero_body_t& d, const du_zadero_body_t& s) {
  d.id = s.id;
  CopyScoredPoints(d.p_key_points, d.p_key_points_score, d.key_points_count, s.p_key_points,
                   s.p_key_points_score, s.key_points_count);
  CopyScoredPoints(d.p_second_points, d.p_second_points_score, d.second_points_count,
                   s.p_second_points, s.p_second_points_score, s.second_points_count);
  CopyScoredPoints(d.p_key_points_3d, d.p_key_points_3d_score, d.key_points_3d_count,
                   s.p_key_points_3d, s.p_key_points_3d_score, s.key_points_3d_count);
  d.reserved_int = s.reserved_int;
  d.reserved_word = s.reserved_word;
}

void CopyHead(du_zadero_head_t& d, const du_zadero_head_t& s) {
  copy_face_mesh(&d.p_head_mesh, s.p_head_mesh);
  CopyHeadInfo(d.p_head_info, s.p_head_info);
}

// Sizes the destination's element array like the source's and copies each
// element into it.
template <typename T, typename FreeElement, typename CopyElement>
void CopyElements(T*& dst, int& dst_count, const T* src, int src_count, FreeElement free_element,
                  CopyElement copy_element) {
  // A null source counts as 0 elements, which frees the destination's array. With an equal count
  // the elements stay and their inner buffers can be reused; with a different count the old
  // elements are released and the new ones start zero-filled, so copy_element finds null pointers
  // and zero counts.
  src_count = UsableCount(src, src_count);
  SizeElementArray(dst, dst_count, src_count, free_element);
  // Null here means either no elements or a failed allocation, which the flag has recorded.
  if (dst == nullptr) return;
  for (int i = 0; i < src_count; ++i) copy_element(dst[i], src[i]);
}

int CopyResult(const du_zadero_human_action_t& src, du_zadero_human_action_t& dst) {
  // The flag outlives a call on its thread, and copy_hand_array can set it without clearing it, so
  // an old failure would otherwise turn this copy into -4.
  t_copy_allocation_failed = false;
  const int faces = UsableCount(src.p_face, src.face_count);
  if (dst.face_count != faces && dst.p_face != nullptr) free_face_array(&dst.p_face, &dst.face_count);
  if (faces > 0 && dst.p_face == nullptr) {
    dst.p_face = NoteAllocation(new (std::nothrow) du_zadero_face_t[static_cast<size_t>(faces)]());
  }
  // Stored even when the allocation failed, so a partial copy can hold a null p_face with a
  // non-zero count.
  dst.face_count = faces;
  if (dst.p_face != nullptr) copy_face_array(dst.p_face, src.p_face, faces);

  CopyElements(dst.p_head, dst.head_count, src.p_head, src.head_count, free_head_members, CopyHead);
  CopyElements(dst.p_hand, dst.hand_count, src.p_hand, src.hand_count, free_hand_members, CopyHand);
  CopyElements(dst.p_nail, dst.nail_count, src.p_nail, src.nail_count, free_nail_members, CopyNail);
  CopyElements(dst.p_wrist, dst.wrist_count, src.p_wrist, src.wrist_count, free_foot_members,
               CopyFoot);
  CopyElements(dst.p_feet, dst.feet_count, src.p_feet, src.feet_count, free_foot_members, CopyFoot);
  CopyElements(dst.p_body, dst.body_count, src.p_body, src.body_count, free_body_members, CopyBody);
  // This call can throw when memory runs out. The members above are then already copied, p_extra
  // is not, and the exception passes to the guard around the exported call.
  const int segments = copy_segment_set(&dst.p_segments, src.p_segments);
  CopyArray(dst.p_extra, dst.extra_length, src.p_extra, src.extra_length);
  // Running out of memory outranks a refused mask: -4 is returned even if segments is -1.
  if (t_copy_allocation_failed) {
    DZ_LOGE("copy human action: out of memory, the copy is partial");
    return -4;
  }
  return segments;
}

}  // namespace

void copy_hand_array(const gx_hand_record_t* src, int n, gx_hand_record_t** dst, int* dst_count) {
  if (dst == nullptr || dst_count == nullptr) return;
  CopyElements(*dst, *dst_count, src, n, free_hand_members, CopyHand);
  // A failed allocation leaves the count set, so it is reset here and a caller looping over the
  // count never meets a null array.
  if (*dst == nullptr) *dst_count = 0;
}

// Resizing to 0 releases what each hand owns, then the array, and clears the count. A null array
// with a leftover count skips the loop.
void free_hand_array(gx_hand_record_t** hands, int* count) {
  if (hands == nullptr || count == nullptr) return;
  SizeElementArray(*hands, *count, 0, free_hand_members);
}

}  // namespace dovoradad

// The destination must be zero-filled or hold an earlier copy, because its pointers and counts are
// read to decide what to reuse or free. A completed copy returns 0, or -1 when a mask was refused,
// or -4 when it is partial.
int du_zadero_human_action_copy(const du_zadero_human_action_t* src,
                                du_zadero_human_action_t* dst) {
  if (src == nullptr || dst == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_copy", "source or destination");
  }
  if (src == dst) return 0;  // already its own copy
  return dovoradad::RunExportGuarded("CopyHumanAction",
                                     [&] { return dovoradad::CopyResult(*src, *dst); });
}
