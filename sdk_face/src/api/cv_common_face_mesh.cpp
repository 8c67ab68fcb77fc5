#include "cv_common_face_mesh.h"

#include <memory>

#include "FaceMesh.h"
#include "imgproc/cv_common_guard.h"
#include "model_package.h"

int cv_common_face_mesh_create(cv_common_model_t package, vizov::FaceMesh** out) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_create", [&] {
    auto mesh = std::make_unique<vizov::FaceMesh>();
    if (!mesh->Init(static_cast<ModelPackage*>(package))) return -8;
    *out = mesh.release();
    return 0;
  });
}

int cv_common_face_mesh_get_triangles(vizov::FaceMesh* mesh, int** out, int* count) {
  if (mesh == nullptr) return -2;
  if (out == nullptr || count == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_get_triangles", [&] {
    const auto& faces = mesh->faces();
    int* triangles = faces.empty() ? nullptr : new int[3 * faces.size()];
    for (size_t i = 0; i < faces.size(); ++i)
      for (size_t k = 0; k < 3; ++k) triangles[3 * i + k] = faces[i][k];
    *out = triangles;
    *count = static_cast<int>(faces.size());
    return 0;
  });
}

void cv_common_face_mesh_release_triangles(int* triangles) { delete[] triangles; }

int cv_common_face_mesh_detect(vizov::FaceMesh* mesh, const cv_landmarks_extra_t* face,
                               cv_landmarks_t* out) {
  if (mesh == nullptr) return -2;
  if (face == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_detect", [&] { return mesh->Detect(face, out); });
}

int cv_common_face_mesh_detect_with_extra(vizov::FaceMesh* mesh, const cv_landmarks_extra_t* face,
                                          const cv_landmarks_t* extra, cv_landmarks_t* out) {
  if (mesh == nullptr) return -2;
  if (face == nullptr || extra == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_detect_with_extra",
                           [&] { return mesh->DetectWithExtra(face, extra, out); });
}

void cv_common_face_mesh_destroy(vizov::FaceMesh* mesh) { delete mesh; }
