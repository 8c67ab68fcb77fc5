// The avatar layer of a render handle: per avatar instance the face3d
// resource and expression instance that drive its face, the eye objects
// attached to it, and the feature objects (hair, glasses, clothes) it wears.
// Render objects are borrowed: the support never deletes one, and the handle
// tells it to forget every object it releases.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "de3rido/face3d_bridge.h"
#include "face3d/gx_face3d.h"
#include "gxrender/math.h"

struct gx_render_handle_t;
struct gx_render_object_t;

namespace gxrender {
class CAssimpMesh;
class CMeshEntity;
class SkinnedMeshRenderer;
}  // namespace gxrender

struct Face3DComponent {
  gx_render_object_t* object = nullptr;
  gxrender::Mat4 offset;  // given at attachment
  gxrender::Mat4 local;   // rewritten by the eye rotation
  bool rotated = false;   // local holds an eye rotation
  // What the eye's matrices are set to relative to the avatar: the eye
  // rotation once there is one, else the attachment offset.
  const gxrender::Mat4& Follow() const { return rotated ? local : offset; }
};

struct Face3DData {
  int32_t resource_id = -1;
  std::map<int32_t, Face3DComponent> components;  // by compType: 0 left eye, 1 right eye
  int32_t expression_instance = -1;
  gx_face3d_mesh_t* mesh = nullptr;  // the library's, only when created with a mesh
};

// An instance of a render object; ordered by object address, then slot.
struct gx_render_object_ins {
  uint32_t slot = 0;
  gx_render_object_t* object = nullptr;
  bool operator<(const gx_render_object_ins& o) const {
    if (object != o.object) return std::less<gx_render_object_t*>()(object, o.object);
    return slot < o.slot;
  }
};

struct gx_feature_data {
  gx_render_object_t* object = nullptr;
  gxrender::Mat4 local;  // translation x rotation x scale of the description
  std::string bone_name;
  bool boundBones = false;
  bool sameSkeleton = false;
  int32_t feature_slot = 0;
};

// Quaternions here are (x, y, z, w), as the feature documents write them.
struct FeatureDescription {
  bool attached = false;
  bool boundBones = false;
  bool sameSkeleton = false;
  std::string bone_name;
  float position[3] = {0, 0, 0};
  float scale[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 0};
  std::vector<std::string> feature_bones;
  std::vector<std::string> parent_bones;
  std::vector<gxrender::Vec3> bone_positions;
  std::vector<gxrender::Vec3> bone_euler_angles;
  std::vector<gxrender::Vec3> bone_scales;
  std::vector<gxrender::Vec4> bone_rotations;  // x, y, z, w
};

using FeatureMap = std::map<gx_render_object_ins, gx_feature_data>;

// Head pose a fit may report: three angles in radians. The fitting library
// yields no pose, so it stays zero.
struct Face3DPose {
  double angles[3] = {0.0, 0.0, 0.0};
};

class CFace3DSupport : public Face3DBridge {
 public:
  CFace3DSupport();
  ~CFace3DSupport() override;
  CFace3DSupport(const CFace3DSupport&) = delete;
  CFace3DSupport& operator=(const CFace3DSupport&) = delete;

  // ---- bridge ----
  void RemoveFace3DData(gx_render_object_t* object, int slot) override { RemoveFace3DData(slot, object); }
  int CreateFace3DDataForInstance(gx_render_object_t* object, int slot) override;
  gx_render_object_t* GetComponent(gx_render_object_t* object, int slot, int component,
                                   gxrender::Mat4* offset) override;
  void ForgetRenderObject(gx_render_object_t* object) override;

  // ---- face data ----
  void ReleaseAll();
  int Reinitialize();
  int CreateAvatarModel(const char* blend_shape_path, int slot, gx_render_object_t* avatar);
  int CreateFace3DDataFromArrays(int slot, gx_render_object_t* avatar, const float* vertices, int vertex_rows,
                                 int vertex_cols, const int32_t* indices, int index_rows, int index_cols);
  int CreateFace3DDataFromCurrentResource(int slot, gx_render_object_t* avatar);
  int CreateFace3DData(int resource_id, int slot, gx_render_object_t* avatar, bool with_mesh);
  void RemoveFace3DData(int slot, gx_render_object_t* avatar);
  int AttachComponent(int slot, gx_render_object_t* avatar, gx_render_object_t* component, int comp_type,
                      const gxrender::Mat4& offset);
  // The slot's component of that type, or null.
  Face3DComponent* GetComponent(int slot, gx_render_object_t* avatar, int comp_type);
  // The slot's data, or null (no message).
  Face3DData* FindFace3DData(int slot, gx_render_object_t* avatar);

  // ---- fitting ----
  int ResetExpression(int slot, gx_render_object_t* avatar, gxrender::SkinnedMeshRenderer* renderer);
  int FitExpression(float* coefficients, int slot, gx_render_object_t* avatar,
                    gxrender::SkinnedMeshRenderer* renderer, Face3DPose* pose);
  int FitMesh(float* coefficients, int slot, gx_render_object_t* avatar, gxrender::CAssimpMesh* mesh);
  int SetFitVersion(int version);
  int fitting_state() const { return fitting_state_; }
  gx_face3d_handle_t* face3d_handle() const { return handle_; }

  // ---- features ----
  int AddFeatureRecord(int avatar_slot, gx_render_object_t* avatar, int feature_slot, gx_render_object_t* feature,
                       const FeatureDescription& description, bool keep_description);
  int RemoveFeature(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar, int feature_slot,
                    gx_render_object_t* feature);
  int RemoveAllFeatures(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar);
  int SetFeatureVisibility(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                           int feature_slot, gx_render_object_t* feature, uint8_t visible);
  // A copy of the avatar instance's features (empty when it has none).
  FeatureMap GetAvatarFeatures(int avatar_slot, gx_render_object_t* avatar) const;
  FeatureMap GetInstanceFeatureMap(int avatar_slot, gx_render_object_t* avatar) const;
  FeatureDescription GetFeatureDescription(gx_render_object_t* feature) const;
  int FeatureUseCount(gx_render_object_t* feature) const;
  int RegisterAvatarInstance(gx_render_object_t* avatar);
  // Gives every feature worn by the avatar instance (kGxAllSlots: by any of
  // its instances) its own skeleton back: hair bound to the avatar's bones
  // and body wear mirroring its skeleton link into the avatar's nodes, which
  // go with the avatar instance. The records stay.
  void DetachAvatarFeatures(gx_render_object_t* avatar, int slot) override;
  // 1 with the bone's world matrix of that slot, 0 when the entity's model
  // is not ready or has no skeleton animator.
  static int GetAvatarBoneWorldMatrix(gxrender::CMeshEntity* entity, const std::string& bone, gxrender::Mat4* out,
                                      int slot);
  // The slot's table of a bone transform store (made empty when absent) as
  // the skeleton's bone overrides, relative to the imported transforms when
  // asked; then the slot's transforms are recomputed. Nothing while the
  // model is loading.
  static void ApplyBoneTransforms(std::map<uint32_t, std::map<std::string, gxrender::Mat4>>& store,
                                  gxrender::CMeshEntity* entity, uint32_t slot, bool relative);

 private:
  void ReleaseData(Face3DData* data, bool destroy_resource);
  // The slot's data for a fit, or null with the result to return: -6
  // without a library handle, else 0 (an empty slot of a known avatar is
  // reported).
  Face3DData* FitTarget(int slot, gx_render_object_t* avatar, int* result);

  gx_face3d_handle_t* handle_ = nullptr;
  std::map<gx_render_object_t*, std::map<int32_t, std::unique_ptr<Face3DData>>> avatarFaceData;
  std::map<gx_render_object_t*, int32_t> featureUseCount;
  std::map<gx_render_object_t*, FeatureDescription> featureDescriptions;
  std::map<gx_render_object_ins, std::shared_ptr<FeatureMap>> avatarFeatures;
  int32_t fitting_state_ = 0;
};

// ---- free helpers ----
// 14 floats r[0..13]: 1 with a and b, 0 when a box extent is too small.
int MapEyeBoxToRanges(const float* r, float* a, float* b);
// 106 key points (x, y), two eyeball centres and scores: 1 with the mean
// vertical and horizontal eyeball offset, 0 when no eye scores over 0.5.
int EstimateEyeballOffset(const float* points, const float* centres, const float* scores, float* vertical,
                          float* horizontal);
int IsIdentityMatrix(const float* m);
// The feature instance's skeleton linked to its own nodes again, in its bind
// pose (nothing while its model is loading).
void DetachFeatureSkeleton(gx_render_object_t* feature, int slot);

// Blend shapes handed over in memory: the vertex matrix and the triangle
// indices, copied out of the blob. 0, or -4 for a blob whose dimensions are
// negative or run past its size.
struct BlendShapeArrays {
  std::vector<float> vertices;
  int32_t vertex_rows = 0, vertex_cols = 0;
  std::vector<int32_t> indices;
  int32_t index_rows = 0, index_cols = 0;
};
struct gx_memory_file_t;
int ReadBlendShapeBlob(const gx_memory_file_t* blob, BlendShapeArrays* out);

// The support of a handle, or null while the handle has none of this kind.
CFace3DSupport* Face3DSupportOf(gx_render_handle_t* handle);
