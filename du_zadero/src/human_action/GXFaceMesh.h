// The dense face mesh target over the face library's face-mesh model.
#pragma once

#include "human_action/GXMesh.h"

namespace vizov {
class FaceMeshBase;
}  // namespace vizov

namespace dovoradad {

class GXFaceMesh : public GXMesh {
 public:
  // image_mode: the handle's still pictures, whose meshes are not averaged
  // with an earlier picture's (each numbers its faces from 0).
  explicit GXFaceMesh(bool image_mode = false) : imageMode_(image_mode) {}
  ~GXFaceMesh() override;

  // 0, or the face library's creation code. A package name with "2396" or
  // "2422" sets the mesh size.
  int addModel(cv_common_model_t package) override;
  // 0, or -31 when no model is loaded.
  int destroyHandles() override;
  // Drops every temporal filter.
  void reset() override;
  int getFaceList(int** out, int* count) override;
  void releaseFaceList(int* list) override;

  // Hangs one mesh record on each face (p_face_mesh), from the landmark
  // record of the same index. The image, rotation and scale are not used.
  // Returns the face library's code of the last face attempted (0 when the
  // frame was skipped, had no model, or stopped at a count mismatch).
  int detect(const cv_image_t* image, const cv_landmarks_extra_t* landmarks, int landmark_count,
             du_zadero_face_t* faces, int face_count, int rotate, float scale);
  // Post-processes one face's n detected vertices into slot i; 0, or -4 when
  // the reference fit has no scale (the face gets no mesh).
  int processFace(int i, du_zadero_face_t* faces, const gx_point3f_t* vertices, int n);

 private:
  int destroyLocked();
  vizov::FaceMeshBase* handle_ = nullptr;
  bool imageMode_;
};

}  // namespace dovoradad
