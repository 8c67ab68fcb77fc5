// The 3D micro-reshape module (type 22, package section "3dMicroPlastic"):
// an FBX face with blend shapes from the package, fitted every frame to the
// tracked dense face mesh, its blend shapes driven by named strength groups
// (the exported 3D beauty parts). The face is drawn back over the frame by
// the module's render instance, which reads the per-frame arrays below.
//
// Threads: the FBX loads on a loader thread of the module's own (or on the
// calling thread when the sticker manager waits for materials). The status
// is the one value the loader publishes to the GL thread (release on write,
// acquire on read); everything else of the module is the GL thread's once
// the status reads 1. The face-mesh model is the render manager's and may be
// shared with a second micro module whose load replaces its sub-meshes: the
// GL-thread operations that touch the model only try its mutex and leave the
// model alone (skipping the frame) while a load holds it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effect/module/inside_base_module.h"
#include "effect/module/lookup_hooks.h"
#include "effect3d/face_mesh_model.h"

namespace dovoradad {
namespace ar {
namespace effect {

// One blend shape of a strength group.
struct GX3DMicroPlasticBlendShape {
  std::string groupName;  // "groupName" of its group
  std::string name;       // "name"
  float initialWeight = 0.0f;  // the weight computed when the document was read
  float weight = 0.0f;         // current weight
  float maxWeight = 0.0f;      // "maxWeight"
  float minWeight = 0.0f;      // "minWeight"
  bool negative = false;       // "isNegativeBS"
  int32_t submeshIndex = -1;   // "submeshIndex"
  int32_t blendshapeIndex = 3; // "blendshapeIndex"
};

// One strength group ("plasticArray" entry).
struct GX3DMicroPlasticGroup {
  std::string name;
  std::vector<GX3DMicroPlasticBlendShape> blendShapes;  // copies, document order
  // Positions within "groupBlendShapes" of the entries marked negative
  // (dropped entries included).
  std::vector<int32_t> negativePositions;
  float defaultWeight = 0.0f;  // "groupWeight"
  float weight = 0.0f;         // current strength
  int32_t index = 0;           // position in "plasticArray"
  // Strength range [-1, 1] with negative shapes, else [0, 1].
  bool hasNegativeShapes() const { return !negativePositions.empty(); }
};

// The triangle of the face triangle list that holds a key point, and the
// point's barycentric weights on the triangle's corners (a, b, c in list
// order): the record the render instance reads.
using GXMicroKeypointTriangle = GXKeypointTriangle;

// Byte buffer of the FBX file read from the package.
struct GXMicroFbxBuffer {
  std::shared_ptr<GXMemoryBuffer> bytes;
  int32_t length = 0;
};

class GX3DMicroPlasticModule : public GXInsideBaseModule,
                               public GXMicroReshapeHooks,
                               public GXMicroPlasticFrameSource {
 public:
  // model: the render manager's face-mesh model, not owned; null when the
  // engine has no render manager (the module then refuses to load).
  GX3DMicroPlasticModule(ZipManager* zipManager, GXPackageManager* packageManager,
                         FaceMeshModel* model);
  // Waits for the loader thread, then empties the maps under the load lock.
  ~GX3DMicroPlasticModule() override;

  // ---- virtual slots ----
  // Reads the document and starts the load: 0, the load's result when
  // loading on the calling thread, -8 for a missing key or an unreadable
  // FBX, -7 for an unreadable index dictionary, -4 without model or store.
  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return 22; }
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  // At most one instance state, for the first face (the create-instance
  // step of the frame).
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  void resetStates() override {}
  // The frame's fit, weights and draw arrays; asks for the render instance.
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  // Extra face points and face mesh while any blend shape has a weight.
  uint64_t detectConfig() override;

  // ---- settings from the factory ----
  void setWaitForMaterial(bool wait) { waitForMaterial_ = wait; }
  bool getWaitForMaterial() const { return waitForMaterial_; }

  // ---- load ----
  // 0 loading (or not started), 1 ready, negative: the failed load's code.
  int getStatus() const { return status_.load(std::memory_order_acquire); }
  // Joins the loader thread if one runs (tests and the destructor).
  void waitForLoad();

  // ---- weights ----
  int setGroupWeight(int32_t index, float strength);
  int setBlendShapeWeight(int32_t submesh, int32_t blendshape, float x);
  int resetBlendShapeWeight(int32_t submesh, int32_t blendshape);
  int setBlendShapeWeightByName(const std::string& group, const std::string& name, float x);
  int getBlendShapeWeightByName(const std::string& group, const std::string& name, float* out);
  int getBlendShapeWeight(int32_t submesh, int32_t blendshape, float* out);
  const std::map<int32_t, GX3DMicroPlasticGroup>& getGroups() const { return groups_; }
  const std::vector<GX3DMicroPlasticBlendShape>& getBlendShapes() const { return blendShapes_; }
  bool hasActiveWeight() const;
  // Every blend shape back to its initial weight (the model is not told).
  void resetWeights();

  // ---- the package manager's lookups ----
  std::vector<GXMicroGroup> microGroups() override;
  int setGroupStrength(int32_t groupId, float strength) override;
  int setMeshWeight(const std::string& mesh, const std::string& shape, float weight) override;

  // ---- what the render instance reads (valid after an update that asked
  // for it) ----
  FaceMeshModel* getModel() const { return model_; }
  // 3 per mesh point, in default-mesh (tracked mesh) order: the deformed
  // position of the point's FBX vertex, or its undeformed fitted position
  // when it has none. Model space, for "invMatrix".
  const std::vector<float>& getDrawPositions() const { return drawPositions_; }
  // 2 per mesh point: its tracked image position over the frame size.
  const std::vector<float>& getDrawTexcoords() const { return drawTexcoords_; }
  // Column-major: model space to the normalised frame (see fitting).
  const std::array<float, 16>& getInverseMatrix() const { return inverseMatrix_; }
  // Column-major image-to-model matrix A of the frame's face.
  const std::array<float, 16>& getImageToModelMatrix() const { return imageToModel_; }
  // Key point index (0-105, then 106 + extra point index) -> its triangle.
  const std::map<int32_t, GXMicroKeypointTriangle>& getKeypointMap() const {
    return keypointMap_;
  }
  // 3 per FBX face vertex (FBX vertex order), fitted then deformed.
  const std::vector<float>& getFacePositions() const { return facePositions_; }
  const std::vector<float>& getFaceTexcoords() const { return faceTexcoords_; }
  const std::map<int32_t, int32_t>& getFbxToObjMap() const { return fbxToObj_; }
  const std::map<int32_t, std::vector<int32_t>>& getObjToFbxMap() const { return objToFbx_; }
  const std::string& getFaceMeshName() const { return faceMeshName_; }
  const std::string& getFbxPath() const { return fbxPath_; }

  // ---- GXMicroPlasticFrameSource ----
  FaceMeshModel* faceMeshModel() const override { return model_; }
  const std::vector<float>& drawPositions() const override { return drawPositions_; }
  const std::vector<float>& drawTexcoords() const override { return drawTexcoords_; }
  const float* inverseMatrix() const override { return inverseMatrix_.data(); }
  const std::map<int32_t, GXKeypointTriangle>& keypointMap() const override {
    return keypointMap_;
  }

 protected:
  // Starts the loader; a thread that cannot start throws std::system_error.
  // Tests replace it to see the fallback to the calling thread.
  virtual std::thread startLoaderThread();

 private:
  int loadResource();
  void applyGroupWeights();
  int readIndexDictionary(const std::string& path);
  int fitFaceMesh(const du_zadero_human_action_t* detection, float width, float height);
  int prepareKeypointRecalc(const du_zadero_human_action_t* detection);
  int buildDrawMesh(const du_zadero_human_action_t* detection, float width, float height);
  GX3DMicroPlasticBlendShape* findBlendShape(int32_t submesh, int32_t blendshape);
  // The weight operations with the weight lock held; modelHeld: the caller
  // holds the model's mutex too.
  int applyGroupStrength(int32_t index, float v, bool modelHeld);
  int applyShapeWeight(int32_t submesh, int32_t blendshape, float x, bool modelHeld);
  int clearShapeWeight(int32_t submesh, int32_t blendshape, bool modelHeld);
  int pushWeightToModel(int32_t submesh, int32_t blendshape, float weight, bool modelHeld);
  int readModelWeight(int32_t submesh, int32_t blendshape, float* out);
  bool hasActiveWeightLocked() const;
  // False when the frame must be skipped: the model is busy, or another
  // module's load left it without dictionaries.
  bool syncDictionaries();

  GXMicroFbxBuffer fbxBuffer_;
  std::mutex loadLock_;
  std::atomic<int> status_{0};
  std::string faceMeshName_;
  std::string fbxPath_;
  std::map<int32_t, int32_t> fbxToObj_;
  std::map<int32_t, std::vector<int32_t>> objToFbx_;
  uint64_t modelLoad_ = 0;  // the model's load number the maps belong to
  std::vector<float> facePositions_;
  std::vector<float> faceTexcoords_;
  std::vector<float> drawPositions_;
  std::vector<float> drawTexcoords_;
  std::vector<GX3DMicroPlasticBlendShape> blendShapes_;
  std::map<int32_t, GX3DMicroPlasticGroup> groups_;
  std::map<int32_t, GXMicroKeypointTriangle> keypointMap_;
  std::array<float, 16> imageToModel_{};
  std::array<float, 16> inverseMatrix_{};
  FaceMeshModel* model_;
  std::thread loader_;
  bool waitForMaterial_ = false;
  // Guards the groups and blend shapes: the loader applies the weights it
  // finished with while the GL thread may set or read them.
  mutable std::mutex weightLock_;
  int32_t loggedMissing_ = -1;  // first mesh point without an FBX vertex, as last logged
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
