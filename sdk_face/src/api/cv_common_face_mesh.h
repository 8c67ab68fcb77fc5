// The face library's C entries over the dense face-mesh model: create from a
// package, the model's triangle list, detection from a face record (with or
// without extra key points), destroy. Codes: 0 success, -1 a missing
// argument, -2 a null handle, -3 out of memory, -8 a model that does not
// initialise, else the model's code. No exception leaves an entry.
#pragma once

#include "cv_common_alignment.h"
#include "cv_common_model.h"

namespace vizov {
class FaceMesh;
}  // namespace vizov

extern "C" {

int cv_common_face_mesh_create(cv_common_model_t package, vizov::FaceMesh** out);
// *out: a new[] array of 3 * *count vertex indices, the model's triangles in
// order (null when it has none); release with
// cv_common_face_mesh_release_triangles.
int cv_common_face_mesh_get_triangles(vizov::FaceMesh* mesh, int** out, int* count);
void cv_common_face_mesh_release_triangles(int* triangles);
// out: the mesh vertices as points (x, y, z), released with
// cv_common_landmarks_release.
int cv_common_face_mesh_detect(vizov::FaceMesh* mesh, const cv_landmarks_extra_t* face,
                               cv_landmarks_t* out);
int cv_common_face_mesh_detect_with_extra(vizov::FaceMesh* mesh, const cv_landmarks_extra_t* face,
                                          const cv_landmarks_t* extra, cv_landmarks_t* out);
void cv_common_face_mesh_destroy(vizov::FaceMesh* mesh);

}  // extern "C"
