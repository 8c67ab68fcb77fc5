// Deep copy and release of face arrays, shared with the effect engines.
#pragma once

#include <set>

#include "du_zadero_human_action.h"

namespace dovoradad {

// Deep-copies faces 0 .. n-1 member by member into destination records that
// already exist (zero-filled or holding an earlier copy); buffers whose
// counts are unchanged are reused.
void copy_face_array(du_zadero_face_t* dst, const du_zadero_face_t* src, int n);

// Frees what every face owns, then the array; sets the pointer to null and
// the count to 0. A null array is skipped whatever its count.
void free_face_array(du_zadero_face_t** faces, int* count);

// The destination ends with the source faces whose index is not in excluded,
// in source order, deep-copied. Indices outside [0, src_count) are ignored.
void copy_faces_except(const du_zadero_face_t* src, int src_count, du_zadero_face_t** dst,
                       int* dst_count, const std::set<int>& excluded);

// Faces 0 .. n-1 deep-copied into *dst, sized like the source.
void copy_face_records(const du_zadero_face_t* src, int n, du_zadero_face_t** dst, int* dst_count);

// Hands 0 .. n-1 deep-copied into *dst, sized like the source (its buffers
// reused when the count is unchanged); null and 0 for none.
void copy_hand_array(const gx_hand_record_t* src, int n, gx_hand_record_t** dst, int* dst_count);
void free_hand_array(gx_hand_record_t** hands, int* count);

// What one face owns, freed and zeroed (the face record itself stays).
void free_face_members(du_zadero_face_t* face);

// Mesh record rule: src null frees *dst; else *dst is allocated when absent
// and filled, its arrays reused when the vertex count is unchanged.
void copy_face_mesh(du_zadero_face_mesh_t** dst, const du_zadero_face_mesh_t* src);
void free_face_mesh(du_zadero_face_mesh_t** mesh);

// Pose record rule.
void copy_pose(du_zadero_pose_t** dst, const du_zadero_pose_t* src);

// The segment set of src into *dst (allocated when absent, freed when src is
// null). Throws std::bad_alloc when memory runs out. -1 when a mask was
// refused (its entry keeps no image), else 0.
int copy_segment_set(gx_segment_set_t** dst, const gx_segment_set_t* src);
void free_segment_set(gx_segment_set_t** set);

}  // namespace dovoradad
