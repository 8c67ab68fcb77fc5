// Deep copy of face arrays and of the sub-records a face owns.
#include <cstring>
#include <initializer_list>
#include <new>

#include "human_action/result_arrays.h"
#include "human_action/result_copy.h"

namespace dovoradad {

namespace {

// Record rule: a missing source frees the destination's record, a missing
// destination record is allocated zero-filled; the caller fills it.
template <typename T, typename FreeRecord>
T* PrepareRecord(T*& dst, const T* src, FreeRecord free_record) {
  // A null return means either that the source has no record or that the allocation failed; in
  // both cases the caller has nothing to fill.
  if (src == nullptr) {
    if (dst != nullptr) free_record(dst);
    return nullptr;
  }
  // An existing record is kept with its old arrays and counts, which the copy helpers then use as
  // the current sizes.
  if (dst == nullptr) dst = NoteAllocation(new (std::nothrow) T());
  return dst;
}

// Reads through ear, so it must not be null. The reference lets the owner's own pointer be nulled,
// which keeps it from being freed twice.
void FreeEar(du_zadero_ear_t*& ear) {
  FreeArray(ear->p_ear_points);
  delete ear;
  ear = nullptr;
}

void FreeForehead(du_zadero_forehead_t*& forehead) {
  FreeArray(forehead->p_forehead_points);
  delete forehead;
  forehead = nullptr;
}

// Unlike the ear and forehead versions this accepts null, since deleting a null pointer does
// nothing.
void FreePose(du_zadero_pose_t*& pose) {
  delete pose;
  pose = nullptr;
}

void FreeMesh(du_zadero_face_mesh_t*& mesh) { free_face_mesh(&mesh); }

void CopyEar(du_zadero_ear_t*& dst, const du_zadero_ear_t* src) {
  du_zadero_ear_t* ear = PrepareRecord(dst, src, FreeEar);
  if (ear == nullptr) return;
  CopyArray(ear->p_ear_points, ear->ear_points_count, src->p_ear_points, src->ear_points_count);
  ear->left_ear_score = src->left_ear_score;
  ear->right_ear_score = src->right_ear_score;
}

void CopyForehead(du_zadero_forehead_t*& dst, const du_zadero_forehead_t* src) {
  du_zadero_forehead_t* forehead = PrepareRecord(dst, src, FreeForehead);
  if (forehead == nullptr) return;
  CopyArray(forehead->p_forehead_points, forehead->forehead_points_count, src->p_forehead_points,
            src->forehead_points_count);
}

// A fixed-size float block: freed when the source has none, allocated when
// the destination has none.
void CopyFloats(float*& dst, const float* src, int count) {
  if (src == nullptr) {
    FreeArray(dst);
    return;
  }
  // The block's length is stored nowhere, and an existing block is reused as it is. Each field
  // must therefore be passed the same count on every call: 6 for the gaze direction and 2 for its
  // score.
  if (dst == nullptr) dst = NoteAllocation(new (std::nothrow) float[static_cast<size_t>(count)]);
  if (dst != nullptr) std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(count));
}

// Goes member by member because assigning the whole struct would leave both faces owning the same
// arrays. The destination must be zero-filled or a valid earlier copy, since its old pointers and
// counts are read.
void CopyFace(du_zadero_face_t& dst, const du_zadero_face_t& src) {
  dst.face106 = src.face106;
  CopyArray(dst.p_extra_face_points, dst.extra_face_points_count, src.p_extra_face_points,
            src.extra_face_points_count);
  // Both tongue arrays share one count: each is sized against the old one.
  CopyArrayBuffer(dst.p_tongue_points, dst.tongue_points_count, src.p_tongue_points,
                  src.tongue_points_count);
  CopyArrayBuffer(dst.p_tongue_points_score, dst.tongue_points_count, src.p_tongue_points_score,
                  src.tongue_points_count);
  // Written only after both buffers are done: going from 10 to 12 points, the second call must
  // still see 10 as the old size. A negative source count is stored as 0.
  dst.tongue_points_count = src.tongue_points_count < 0 ? 0 : src.tongue_points_count;
  CopyArray(dst.p_eyeball_center, dst.eyeball_center_points_count, src.p_eyeball_center,
            src.eyeball_center_points_count);
  CopyArray(dst.p_eyeball_contour, dst.eyeball_contour_points_count, src.p_eyeball_contour,
            src.eyeball_contour_points_count);
  dst.left_eyeball_score = src.left_eyeball_score;
  dst.right_eyeball_score = src.right_eyeball_score;
  CopyEar(dst.p_face_ear, src.p_face_ear);
  CopyFloats(dst.p_gaze_direction, src.p_gaze_direction, 6);
  // The score depends on the direction: a source without a direction frees the destination's score
  // even if it has one itself.
  CopyFloats(dst.p_gaze_score, src.p_gaze_direction != nullptr ? src.p_gaze_score : nullptr, 2);
  copy_face_mesh(&dst.p_face_mesh, src.p_face_mesh);
  dst.face_action = src.face_action;
  CopyArray(dst.p_avatar_help_info, dst.avatar_help_info_length, src.p_avatar_help_info,
            src.avatar_help_info_length);
  dst.association_id = src.association_id;
  CopyArray(dst.p_face_action_score, dst.face_action_score_count, src.p_face_action_score,
            src.face_action_score_count);
  CopyForehead(dst.p_forehead, src.p_forehead);
  std::memcpy(dst.reserved, src.reserved, sizeof(dst.reserved));
  std::memcpy(dst.landmark_transform, src.landmark_transform, sizeof(dst.landmark_transform));
  dst.landmark_extra = src.landmark_extra;
  copy_pose(&dst.p_pose, src.p_pose);
}

}  // namespace

// A null argument or an absent mesh is accepted. The three arrays go before the record that holds
// their pointers.
void free_face_mesh(du_zadero_face_mesh_t** mesh) {
  if (mesh == nullptr || *mesh == nullptr) return;
  FreeArray((*mesh)->p_vertices);
  FreeArray((*mesh)->p_normals);
  FreeArray((*mesh)->p_texcoords);
  delete *mesh;
  *mesh = nullptr;
}

void copy_face_mesh(du_zadero_face_mesh_t** dst, const du_zadero_face_mesh_t* src) {
  du_zadero_face_mesh_t* mesh = PrepareRecord(*dst, src, FreeMesh);
  if (mesh == nullptr) return;
  // The three buffers share vertex_count, so the old value is held until all of them have been
  // sized against it.
  const int old_count = mesh->vertex_count;
  CopyArrayBuffer(mesh->p_vertices, old_count, src->p_vertices, src->vertex_count);
  CopyArrayBuffer(mesh->p_normals, old_count, src->p_normals, src->vertex_count);
  CopyArrayBuffer(mesh->p_texcoords, old_count, src->p_texcoords, src->vertex_count);
  mesh->vertex_count = src->vertex_count < 0 ? 0 : src->vertex_count;
  mesh->inverse_scale = src->inverse_scale;
  std::memcpy(mesh->reference_matrix, src->reference_matrix, sizeof(mesh->reference_matrix));
  std::memcpy(mesh->inverse_reference_matrix, src->inverse_reference_matrix,
              sizeof(mesh->inverse_reference_matrix));
  std::memcpy(mesh->matrix_2, src->matrix_2, sizeof(mesh->matrix_2));
  std::memcpy(mesh->matrix_3, src->matrix_3, sizeof(mesh->matrix_3));
}

// Plain assignment is enough here, as FreePose treats the pose as a record with no arrays to
// release.
void copy_pose(du_zadero_pose_t** dst, const du_zadero_pose_t* src) {
  du_zadero_pose_t* pose = PrepareRecord(*dst, src, FreePose);
  if (pose != nullptr) *pose = *src;
}

void free_face_members(du_zadero_face_t* face) {
  FreeArray(face->p_extra_face_points);
  FreeArray(face->p_tongue_points);
  FreeArray(face->p_tongue_points_score);
  FreeArray(face->p_eyeball_center);
  FreeArray(face->p_eyeball_contour);
  FreeArray(face->p_gaze_direction);
  FreeArray(face->p_gaze_score);
  FreeArray(face->p_avatar_help_info);
  FreeArray(face->p_face_action_score);
  // The checks are needed because FreeEar and FreeForehead read through their argument; the mesh
  // and pose releases below take null.
  if (face->p_face_ear != nullptr) FreeEar(face->p_face_ear);
  if (face->p_forehead != nullptr) FreeForehead(face->p_forehead);
  free_face_mesh(&face->p_face_mesh);
  FreePose(face->p_pose);
  // With the counts back at 0 beside null arrays, the face can serve again as a copy destination.
  face->extra_face_points_count = 0;
  face->tongue_points_count = 0;
  face->eyeball_center_points_count = 0;
  face->eyeball_contour_points_count = 0;
  face->avatar_help_info_length = 0;
  face->face_action_score_count = 0;
}

// The caller provides room for n faces in dst. Zero or a negative n copies nothing.
void copy_face_array(du_zadero_face_t* dst, const du_zadero_face_t* src, int n) {
  if (dst == nullptr || src == nullptr) return;
  for (int i = 0; i < n; ++i) CopyFace(dst[i], src[i]);
}

void free_face_array(du_zadero_face_t** faces, int* count) {
  if (faces == nullptr || count == nullptr) return;
  // An allocation failure may have left a positive count beside a null array.
  if (*faces != nullptr) {
    // The members go first, because freeing the array loses the only pointers to them.
    for (int i = 0; i < *count; ++i) free_face_members(&(*faces)[i]);
    FreeArray(*faces);
  }
  *count = 0;
}

void copy_face_records(const du_zadero_face_t* src, int n, du_zadero_face_t** dst, int* dst_count) {
  copy_faces_except(src, n, dst, dst_count, std::set<int>());
}

void copy_faces_except(const du_zadero_face_t* src, int src_count, du_zadero_face_t** dst,
                       int* dst_count, const std::set<int>& excluded) {
  if (dst == nullptr || dst_count == nullptr) return;
  src_count = UsableCount(src, src_count);
  // Only indices of existing faces shrink the destination: counting others
  // would size it too small for the faces that are copied.
  int dropped = 0;
  // With 5 faces and excluded {1, 9} only index 1 counts: size is 4, and faces 0, 2, 3 and 4 fill
  // slots 0 to 3.
  for (int index : excluded) dropped += index >= 0 && index < src_count ? 1 : 0;
  const int size = src_count - dropped;
  // An array of the same size stays, so its faces are updated in place and can keep their
  // sub-records. Any other size releases everything and starts from a new array.
  if (*dst != nullptr && *dst_count != size) free_face_array(dst, dst_count);
  if (size == 0) {
    *dst_count = 0;
    return;
  }
  // The new array is value-initialized, which gives CopyFace the null pointers and zero counts it
  // reads as the old state.
  if (*dst == nullptr) {
    *dst = NoteAllocation(new (std::nothrow) du_zadero_face_t[static_cast<size_t>(size)]());
    if (*dst == nullptr) {
      *dst_count = 0;
      return;
    }
  }
  *dst_count = size;
  int next = 0;
  // next trails i by the number of faces skipped so far, which keeps the source order without
  // gaps.
  for (int i = 0; i < src_count; ++i) {
    if (excluded.count(i) != 0) continue;
    copy_face_array(*dst + next, src + i, 1);
    ++next;
  }
}

}  // namespace dovoradad
