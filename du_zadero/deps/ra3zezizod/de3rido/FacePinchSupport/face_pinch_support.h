// The face-pinch support of a render handle: per avatar instance a table of
// bone transforms built from position, Euler angles and scale, and the
// per-bone interpolate factors that blend a skeleton's adjustments towards
// the identity. Every call runs on the GL thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "de3rido/render_handle.h"
#include "gxrender/math.h"

namespace gxrender {
class CAnimatedMeshEntity;
class CGLExtensionManager;
}  // namespace gxrender

// A bone's name (NUL-terminated when shorter than 60 bytes; never read past
// 60) and its interpolate factor.
struct gx_bone_interpolate_factor_t {
  char name[60];
  float factor;
};
static_assert(sizeof(gx_bone_interpolate_factor_t) == 64, "the factor record is 64 bytes");

// A bone's name, position, rotation in degrees about x, y and z, and scale.
struct gx_bone_transform_t {
  char name[60];
  float position[3];
  float rotation[3];
  float scale[3];
};
static_assert(sizeof(gx_bone_transform_t) == 96, "the bone transform record is 96 bytes");

using BoneTransformTable = std::map<std::string, gxrender::Mat4>;
using BoneTransformStore = std::map<uint32_t, BoneTransformTable>;

namespace de3rido {
class MaterialManipulator;
}
namespace gxrender {
class CAssimpMesh;
class MetaScene;
}
struct MaterialColorInput;
struct gx_makeup_t;

struct FacePinchSupport {
  FacePinchSupport();
  ~FacePinchSupport();
  BoneTransformStore bone_transforms;  // instance id -> bone name -> local matrix
  // "scene?object?instance" -> the manipulator of that material.
  std::map<std::string, std::unique_ptr<de3rido::MaterialManipulator>> manipulators;
  std::shared_ptr<gxrender::CGLExtensionManager> extensions;  // the handle's probe
  gx_render_handle_t* handle = nullptr;  // registered with; null once it is destroyed
};

// ---- bone transform store ----
int SetInstanceBoneTransforms(FacePinchSupport* support, const gx_bone_transform_t* records, int32_t count,
                              uint32_t instance);
// Empties the instance's table; the entry itself stays.
void ClearInstanceBoneTransforms(FacePinchSupport* support, uint32_t instance);
void StoreBoneTransform(FacePinchSupport* support, const std::string& name, const float position[3],
                        const float rotation_degrees[3], const float scale[3], uint32_t instance);

// ---- interpolate factors ----
bool SetBoneInterpolateFactors(FacePinchSupport* support, gxrender::CAnimatedMeshEntity* entity,
                               const gx_bone_interpolate_factor_t* records, int32_t count, uint32_t instance);
bool ResetBoneInterpolateFactors(FacePinchSupport* support, gxrender::CAnimatedMeshEntity* entity,
                                 uint32_t instance);

// ---- entry points ----
// Results: 0; -2 null support; -1 null records, count below 1, null render
// object or no skinned entity; -4 when the skeleton cannot be had.
int gx_set_bone_interpolate_factors(FacePinchSupport* support, const gx_bone_interpolate_factor_t* records,
                                    int32_t count, uint32_t instance, gx_render_object_t* object);
int gx_reset_bone_interpolate_factors(FacePinchSupport* support, uint32_t instance, gx_render_object_t* object);

FacePinchSupport* gx_create_face_pinch_support(gx_render_handle_t* handle);
int gx_destroy_face_pinch_support(FacePinchSupport* support);
// Stores the records as the instance's table, then, with a skinned render
// object, applies the table to its skeleton (relative to the bones' imported
// transforms when apply_relative is set). Always 0.
int gx_set_instance_bone_transforms(FacePinchSupport* support, const gx_bone_transform_t* records, int32_t count,
                                    uint32_t instance, gx_render_object_t* object, int apply_relative);

// ---- material manipulators ----
namespace de3rido {
// The instance's manipulator, made on first use over the first material
// kind the object's renderer has for it (legacy, standard, toon, object);
// null without any.
MaterialManipulator* FetchMaterialManipulator(FacePinchSupport* support, gxrender::MetaScene* scene,
                                              const std::string& object, const std::string& scene_name,
                                              int32_t instance);
// scene "release_all": all; object "*": all of the scene; instance -1: every
// instance of the object; else the one.
void ReleaseMaterialManipulators(FacePinchSupport* support, const std::string& object,
                                 const std::string& scene_name, int32_t instance);
// The same over the scene object with the given id, with the renderer's
// plain lookups (no copies) for that id as the instance; key
// "name?id".
MaterialManipulator* FetchMaterialManipulatorByNode(FacePinchSupport* support, gxrender::MetaScene* scene,
                                                    uint32_t node, const std::string& name);
// The model behind the renderer of a scene object (by id or by name), null
// without one.
std::shared_ptr<gxrender::CAssimpMesh> GetNodeMeshAsset(gxrender::MetaScene* scene, uint32_t node);
std::shared_ptr<gxrender::CAssimpMesh> GetObjectMeshAsset(gxrender::MetaScene* scene, const std::string& object);
// Every manipulator whose material belongs to the scene.
void ReleaseSceneManipulators(FacePinchSupport* support, const gxrender::MetaScene* scene);
}  // namespace de3rido

// Makeup entries: results as the manipulator operations, -1 for a null
// support, scene or record.
int gx_add_makeup(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance, const char* object,
                  const char* scene_name, const gx_makeup_t* makeup);
int gx_set_makeup_color(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance, const char* object,
                        const char* scene_name, const float color255[4], int32_t makeup_id);
int gx_remove_makeup(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance, const char* object,
                     const char* scene_name, int32_t makeup_id);
int gx_clear_color_layers(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance,
                          const char* object, const char* scene_name);
void gx_release_material_manipulator(FacePinchSupport* support, const char* object, const char* scene_name);
int gx_release_all_material_manipulators(FacePinchSupport* support);
// mode 1: colours[0..7] as base and shade colour with count_or_mode as the
// colour mode; else count_or_mode colour layers blended with mode.
int gx_set_color_layers(FacePinchSupport* support, gxrender::MetaScene* scene, const char* scene_name,
                        int32_t instance, const char* object, const float* colors, int32_t count_or_mode,
                        int32_t mode);
int gx_set_material_color(FacePinchSupport* support, gxrender::MetaScene* scene, const char* scene_name,
                          int32_t instance, const char* object, float r, float g, float b, float a);
