/*
 * Loads an FBX face with blend shapes, keeps the strengths asked for, and fits and deforms that
 * face to the tracked one each frame. Parsing stores the groups and starts the load, usually on
 * its own thread; status_ tells the other calls whether it is running (0), ready (1) or failed
 * (negative). Setters store a weight under weightLock_ and pass it to the model when they can. A
 * frame then syncs the vertex maps, fits the face, locates the key points, bakes the weights and
 * builds the draw arrays, in that order. Where locks nest, the order is loadLock_, weightLock_,
 * then the model's mutex.
 */
#include "effect3d/micro_plastic_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_document.h"
#include "effect3d/micro_plastic_fit.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr uint64_t kMicroDetectBits = 0x0040000001000000ULL;  // extra face points, face mesh

// The frame steps take their face from here, so a second detected face is not reshaped. Null
// stands for no detection, no array or a count of zero.
const du_zadero_face_t* MicroFirstFace(const du_zadero_human_action_t* detection) {
  if (!detection || !detection->p_face || detection->face_count <= 0) return nullptr;
  return &detection->p_face[0];
}

// Holds the model's mutex only when it was free: a load of the other module
// sharing the model owns it, and the GL thread must not wait for a load.
class MicroModelTryLock {
 public:
  // held_ is computed from mutex_, which works because mutex_ is declared first. Without a model
  // nothing is locked and held() is false.
  explicit MicroModelTryLock(FaceMeshModel* model)
      : mutex_(model ? &model->modelMutex() : nullptr), held_(mutex_ && mutex_->try_lock()) {}
  // Unlocking a mutex this thread does not own is undefined, hence the test.
  ~MicroModelTryLock() {
    if (held_) mutex_->unlock();
  }
  // A copy would unlock the same mutex a second time.
  MicroModelTryLock(const MicroModelTryLock&) = delete;
  MicroModelTryLock& operator=(const MicroModelTryLock&) = delete;
  bool held() const { return held_; }

 private:
  std::mutex* mutex_;
  bool held_;
};

}  // namespace

GX3DMicroPlasticModule::GX3DMicroPlasticModule(ZipManager* zipManager,
                                               GXPackageManager* packageManager,
                                               FaceMeshModel* model)
    : GXInsideBaseModule(zipManager, packageManager), model_(model) {}

// The join comes before the lock: the loader takes loadLock_ itself, so joining while holding it
// would wait forever.
GX3DMicroPlasticModule::~GX3DMicroPlasticModule() {
  waitForLoad();
  std::lock_guard<std::mutex> lock(loadLock_);
  fbxToObj_.clear();
  objToFbx_.clear();
}

// Must be called without loadLock_, weightLock_ or the model's mutex held, as the loader needs
// them to finish. After a join the thread is no longer joinable, so a repeated call does nothing.
void GX3DMicroPlasticModule::waitForLoad() {
  if (loader_.joinable()) loader_.join();
}

// The thread works on this object through a plain pointer, which is why the destructor has to join
// it.
std::thread GX3DMicroPlasticModule::startLoaderThread() {
  return std::thread([this] { loadResource(); });
}

// ---- document and load ----

int GX3DMicroPlasticModule::parseJson(const Json& part, const std::string&) {
  // A second document must not replace a running loader's thread object
  // (assigning to a joinable thread ends the process) nor its inputs.
  waitForLoad();
  {
    // A second document starts from its own dictionary, not the last load's.
    std::lock_guard<std::mutex> lock(loadLock_);
    fbxToObj_.clear();
    objToFbx_.clear();
    // Back to 0, so weights set from here on are kept until the new load ends, and frames are
    // skipped.
    status_.store(0, std::memory_order_release);
  }
  GXMicroPlasticDocument document;
  const int parsed = ParseMicroPlasticDocument(part, document);
  if (parsed != 0) return parsed;
  {
    // The setters and the frame walk these lists under the same lock, so they see either the old
    // document or the new one, not a mixture.
    std::lock_guard<std::mutex> weights(weightLock_);
    fbxPath_ = document.fbxPath;
    faceMeshName_ = document.faceMeshName;
    blendShapes_ = std::move(document.blendShapes);
    groups_ = std::move(document.groups);
  }
  // A document without a dictionary leaves fbxToObj_ empty here; the load then has to fill it, or
  // loadResource ends with -4.
  if (zipManager_ && document.hasIndexDictionary) {
    const int r = readIndexDictionary(packageName_ + "/" + document.indexDictionaryPath);
    if (r != 0) return r;
  }
  if (!model_ || !zipManager_) {
    DZ_LOGE("lib not ready to load fbx yet.");
    return -4;
  }
  const std::string path = packageName_ + "/" + fbxPath_;
  std::shared_ptr<GXMemoryBuffer> bytes;
  // The model takes the length as int32_t, so a file above 2147483647 bytes is refused before the
  // cast below could wrap.
  if (!zipManager_->ExtractFile(path, bytes, false) || !bytes || !bytes->data || bytes->size == 0 ||
      bytes->size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    DZ_LOGE("fbx file %s invalid.", path.c_str());
    return -8;
  }
  // Shares ownership of the bytes, since the loader thread may still read them after this method
  // has returned.
  fbxBuffer_.bytes = bytes;
  fbxBuffer_.length = static_cast<int32_t>(bytes->size);
  // With waitForMaterial_ set the load runs on this thread and its result is returned. Otherwise 0
  // means that the load was started, and a later failure shows up in status_.
  if (!waitForMaterial_) {
    try {
      loader_ = startLoaderThread();
      return 0;
    } catch (const std::system_error& e) {
      // Without a thread the load still has to happen: here and now.
      DZ_LOGE("3d micro plastic loader thread not started (%s), loading on this thread.", e.what());
    }
  }
  return loadResource();
}

int GX3DMicroPlasticModule::readIndexDictionary(const std::string& path) {
  std::shared_ptr<GXMemoryBuffer> bytes;
  // The store caches only what was asked of it before; a dictionary nobody
  // preloaded is read from the archive.
  const bool read =
      zipManager_->ExtractFile(path, bytes, true) || zipManager_->ExtractFile(path, bytes, false);
  // An empty file may come without a data pointer and is accepted; a file with a size must have
  // its bytes.
  if (!read || !bytes || (bytes->size > 0 && !bytes->data)) {
    DZ_LOGE("critical file invalid in asset.");
    return -7;
  }
  ReadMicroIndexDictionary(reinterpret_cast<const char*>(bytes->data),
                           static_cast<size_t>(bytes->size), fbxToObj_);
  return 0;
}

// Runs on the loader thread or on the parsing thread, and holds loadLock_ for the whole load.
// model_ is used unchecked because parseJson returns before this step when there is none.
int GX3DMicroPlasticModule::loadResource() {
  std::lock_guard<std::mutex> lock(loadLock_);
  // Entries read from the dictionary file go in with fbxToObj_. modelLoad_ is passed by address;
  // syncDictionaries later compares it with the model's load count to notice a load by another
  // module.
  const int r = model_->loadFbx(fbxBuffer_.bytes ? fbxBuffer_.bytes->data : nullptr,
                                fbxBuffer_.length, fbxPath_, faceMeshName_, fbxToObj_, objToFbx_,
                                &modelLoad_);
  if (r != 0) {
    DZ_LOGE("create 3d micro plastic resource failed: %d", r);
    status_.store(r, std::memory_order_release);
    return r;
  }
  // Both directions are needed: the fit walks fbxToObj_, the draw arrays look up objToFbx_.
  if (fbxToObj_.empty() || objToFbx_.empty()) {
    DZ_LOGE("loaded fbx not compatible with the original obj.");
    status_.store(-4, std::memory_order_release);
    return -4;
  }
  applyGroupWeights();
  return 0;
}

void GX3DMicroPlasticModule::applyGroupWeights() {
  // The GL thread may change weights or draw as soon as the status reads 1:
  // the weights the load ends with go to the model before that, under the
  // module's weight lock and the model's mutex (GL-thread users only try it).
  std::lock_guard<std::mutex> weights(weightLock_);
  // Waiting is acceptable here, unlike in the frame, where the mutex is only tried.
  std::lock_guard<std::mutex> model(model_->modelMutex());
  // Set before the loop because pushWeightToModel holds weights back while the status is 0. The
  // two locks taken above keep other weight calls out until the loop is done.
  status_.store(1, std::memory_order_release);
  // The stored strength keeps its sign, so a group left at -0.4 drives its negative shapes again.
  // The flag says that the mutex is already held; trying it again on the same thread would be
  // undefined.
  for (auto& entry : groups_) applyGroupStrength(entry.first, entry.second.weight, true);
}

// ---- weights ----

GX3DMicroPlasticBlendShape* GX3DMicroPlasticModule::findBlendShape(int32_t submesh,
                                                                   int32_t blendshape) {
  // The first match wins if a pair occurs twice. The pointer leads into blendShapes_, so it is
  // valid while the caller holds weightLock_ and the list is not replaced.
  for (GX3DMicroPlasticBlendShape& shape : blendShapes_)
    if (shape.submeshIndex == submesh && shape.blendshapeIndex == blendshape) return &shape;
  return nullptr;
}

// Expects the weight to be stored already, which is why a running load or a busy model returns 0
// and not an error. modelHeld tells that the caller owns the model's mutex.
int GX3DMicroPlasticModule::pushWeightToModel(int32_t submesh, int32_t blendshape, float weight,
                                              bool modelHeld) {
  const int status = getStatus();
  if (status < 0) {
    DZ_LOGE("load fbx failed %d for weight", status);
    return status;
  }
  if (status == 0) return 0;  // kept; reaches the model when the load ends
  if (modelHeld) return model_->setBlendShapeWeight(submesh, blendshape, weight);
  MicroModelTryLock lock(model_);
  // Busy with a load: the weight is kept and goes out with the next frame.
  if (!lock.held()) return 0;
  return model_->setBlendShapeWeight(submesh, blendshape, weight);
}

int GX3DMicroPlasticModule::applyShapeWeight(int32_t submesh, int32_t blendshape, float x,
                                             bool modelHeld) {
  GX3DMicroPlasticBlendShape* shape = findBlendShape(submesh, blendshape);
  if (!shape) {
    DZ_LOGE("no blendshape index %d in group %d found.", blendshape, submesh);
    return -4;
  }
  // Stored before the push, so the value survives a load in progress. With bounds 0 and 0.6, x =
  // 0.5 gives 0.3; x is not clamped here, so 2 gives 1.2.
  shape->weight = MicroDrivenWeight(*shape, x);
  return pushWeightToModel(submesh, blendshape, shape->weight, modelHeld);
}

// The status is tested before the lookup, so during a load the stored weight stays as it is. For
// shapes in a group, applyGroupWeights repeats the clearing once the status is 1.
int GX3DMicroPlasticModule::clearShapeWeight(int32_t submesh, int32_t blendshape, bool modelHeld) {
  const int status = getStatus();
  if (status < 0) {
    DZ_LOGE("load fbx failed %d for weight", status);
    return status;
  }
  if (status == 0) return 0;
  GX3DMicroPlasticBlendShape* shape = findBlendShape(submesh, blendshape);
  if (!shape) {
    DZ_LOGE("no blendshape index %d in group %d found.", blendshape, submesh);
    return -4;
  }
  // Plain zero, not the driven weight for x = 0, which would be the shape's minWeight.
  shape->weight = 0.0f;
  return pushWeightToModel(submesh, blendshape, 0.0f, modelHeld);
}

// Expects weightLock_ to be held. In a group with shapes of both signs, v = -0.4 drives the
// negative ones with 0.4 and clears the positive ones; v = -3 is clamped to -1 and drives them
// with 1. A refused request returns before the stored strength changes.
int GX3DMicroPlasticModule::applyGroupStrength(int32_t index, float v, bool modelHeld) {
  const auto it = groups_.find(index);
  if (it == groups_.end()) {
    DZ_LOGE("3D beauty group with id %d not found", index);
    return -1;
  }
  GX3DMicroPlasticGroup& group = it->second;
  float c = 0.0f;
  if (!MicroClampGroupStrength(group, v, &c)) {
    DZ_LOGE("set negative strength to a non negative part. id is %d", index);
    return -1;
  }
  group.weight = c;
  // Zero counts as a positive request: positive shapes are driven with 0, which gives their
  // minWeight, and negative ones are cleared.
  const bool negativeRequest = v < 0.0f;
  for (const GX3DMicroPlasticBlendShape& shape : group.blendShapes) {
    const int r =
        negativeRequest == shape.negative
            ? applyShapeWeight(shape.submeshIndex, shape.blendshapeIndex, std::fabs(c), modelHeld)
            : clearShapeWeight(shape.submeshIndex, shape.blendshapeIndex, modelHeld);
    // A shape that fails is logged and the rest are still applied; the group call itself returns
    // 0.
    if (r != 0) DZ_LOGE("set weight for sub part %s failed %d.", shape.name.c_str(), r);
  }
  return 0;
}

// The public setters take weightLock_ once and call the inner methods, which must not lock it
// again because std::mutex is not recursive.
int GX3DMicroPlasticModule::setGroupWeight(int32_t index, float strength) {
  std::lock_guard<std::mutex> weights(weightLock_);
  return applyGroupStrength(index, strength, false);
}

int GX3DMicroPlasticModule::setBlendShapeWeight(int32_t submesh, int32_t blendshape, float x) {
  std::lock_guard<std::mutex> weights(weightLock_);
  return applyShapeWeight(submesh, blendshape, x, false);
}

int GX3DMicroPlasticModule::resetBlendShapeWeight(int32_t submesh, int32_t blendshape) {
  std::lock_guard<std::mutex> weights(weightLock_);
  return clearShapeWeight(submesh, blendshape, false);
}

// Names are resolved to an index pair through the first entry that matches both; the rest is the
// same path as the setter by index.
int GX3DMicroPlasticModule::setBlendShapeWeightByName(const std::string& group,
                                                      const std::string& name, float x) {
  std::lock_guard<std::mutex> weights(weightLock_);
  for (const GX3DMicroPlasticBlendShape& shape : blendShapes_)
    if (shape.groupName == group && shape.name == name)
      return applyShapeWeight(shape.submeshIndex, shape.blendshapeIndex, x, false);
  DZ_LOGE("no blendshape %s in group %s found.", name.c_str(), group.c_str());
  return -4;
}

int GX3DMicroPlasticModule::readModelWeight(int32_t submesh, int32_t blendshape, float* out) {
  if (!model_) {
    DZ_LOGE("lib not ready to load fbx yet.");
    return -4;
  }
  MicroModelTryLock lock(model_);
  // A busy model is an error here, while a setter returns 0 in that case: a weight to set can be
  // kept for later, but there is no value to hand out.
  if (!lock.held()) {
    DZ_LOGE("face mesh model busy loading, weight %d of sub mesh %d not read.", blendshape,
            submesh);
    return -4;
  }
  return model_->getBlendShapeWeight(submesh, blendshape, out);
}

int GX3DMicroPlasticModule::getBlendShapeWeightByName(const std::string& group,
                                                      const std::string& name, float* out) {
  int32_t submesh = 0;
  int32_t blendshape = 0;
  {
    // The pair is copied out and weightLock_ released before the model is asked. The value
    // returned is the model's own, which can lag behind the stored weight while a load is running.
    std::lock_guard<std::mutex> weights(weightLock_);
    const auto it = std::find_if(blendShapes_.begin(), blendShapes_.end(),
                                 [&](const GX3DMicroPlasticBlendShape& shape) {
                                   return shape.groupName == group && shape.name == name;
                                 });
    if (it == blendShapes_.end()) {
      DZ_LOGE("no blendshape %s in group %s for getting weight.", name.c_str(), group.c_str());
      return -4;
    }
    submesh = it->submeshIndex;
    blendshape = it->blendshapeIndex;
  }
  return readModelWeight(submesh, blendshape, out);
}

int GX3DMicroPlasticModule::getBlendShapeWeight(int32_t submesh, int32_t blendshape, float* out) {
  {
    std::lock_guard<std::mutex> weights(weightLock_);
    // The lookup merely checks that the document has this pair; the value comes from the model.
    if (!findBlendShape(submesh, blendshape)) {
      DZ_LOGE("no blendshape %d in group %d for getting weight", blendshape, submesh);
      return -4;
    }
  }
  return readModelWeight(submesh, blendshape, out);
}

bool GX3DMicroPlasticModule::hasActiveWeight() const {
  std::lock_guard<std::mutex> weights(weightLock_);
  return hasActiveWeightLocked();
}

// For callers that already hold weightLock_; the public variant above takes it first.
bool GX3DMicroPlasticModule::hasActiveWeightLocked() const {
  // An exact comparison, so even a very small or negative weight counts as active.
  for (const GX3DMicroPlasticBlendShape& shape : blendShapes_)
    if (shape.weight != 0.0f) return true;
  return false;
}

void GX3DMicroPlasticModule::resetWeights() {
  std::lock_guard<std::mutex> weights(weightLock_);
  for (GX3DMicroPlasticBlendShape& shape : blendShapes_) shape.weight = shape.initialWeight;
}

// Returns copies made under the lock, so the caller can read them while strengths change. The
// order is that of the group ids, as groups_ is walked by key.
std::vector<GXMicroGroup> GX3DMicroPlasticModule::microGroups() {
  std::lock_guard<std::mutex> weights(weightLock_);
  std::vector<GXMicroGroup> out;
  out.reserve(groups_.size());
  for (const auto& entry : groups_) {
    GXMicroGroup group;
    group.name = entry.second.name;
    group.id = entry.first;
    group.strength = entry.second.weight;
    group.acceptsNegative = entry.second.hasNegativeShapes();
    out.push_back(group);
  }
  return out;
}

int GX3DMicroPlasticModule::setGroupStrength(int32_t groupId, float strength) {
  return setGroupWeight(groupId, strength);
}

// The mesh name is matched against the shape's groupName.
int GX3DMicroPlasticModule::setMeshWeight(const std::string& mesh, const std::string& shape,
                                          float weight) {
  return setBlendShapeWeightByName(mesh, shape, weight);
}

// ---- instance states ----

std::vector<GXModuleStateInfo> GX3DMicroPlasticModule::getInstanceStates() {
  // Asked once, before the loop, as it takes weightLock_ and walks the shapes; the records share
  // the result.
  const uint64_t bits = detectConfig();
  std::vector<GXModuleStateInfo> records;
  records.reserve(instanceStates_.size());
  for (const auto& entry : instanceStates_)
    records.push_back({moduleId_, entry.first, entry.second.getState(), bits});
  return records;
}

int GX3DMicroPlasticModule::updateInstances(const du_zadero_human_action_t* detection) {
  const du_zadero_face_t* face = MicroFirstFace(detection);
  if (!face) return 0;
  if (!face->p_face_mesh) {
    DZ_LOGE("face detect result has no face mesh. please add the detect config and the model");
    return -4;
  }
  const int32_t id = face->face106.ID;
  // The same face keeps its running state. A new ID clears the map first, so after this method has
  // added a state it is the sole one.
  if (instanceStates_.count(id)) return 0;
  instanceStates_.clear();
  GXModuleInstanceState& state = instanceStates_[id];
  state.init(id, GX_STATE_PLAYING, frameCount());
  state.setActive(true);
  return 0;
}

int GX3DMicroPlasticModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                             GXEventList& events, int32_t targetId) {
  GXModuleInstanceState* instance = findInstanceState(targetId);
  if (!instance) {
    DZ_LOGE("no 3d micro plastic instance with id: %d", targetId);
    return -4;
  }
  // A transition may yield no event; one that exists is stamped with this module's id before it is
  // queued.
  if (std::shared_ptr<GXAnimeEvent> event = instance->applyTransition(state, param, 1)) {
    event->moduleId = moduleId_;
    events.push_back(std::move(event));
  }
  return 0;
}

// Face mesh detection is requested while some stored weight is not zero, so a module at rest asks
// for none.
uint64_t GX3DMicroPlasticModule::detectConfig() { return hasActiveWeight() ? kMicroDetectBits : 0; }

// ---- the frame ----

int GX3DMicroPlasticModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                   const du_zadero_human_action_t* detection, GXEventList& events,
                                   int32_t rotation, float elapsedMs) {
  const int status = getStatus();
  if (status < 0) {
    DZ_LOGE("load fbx failed %d", status);
    return status;
  }
  if (status == 0) return 0;
  if (status != 1) {
    DZ_LOGE("something strange happened. %d", status);
    return -4;
  }
  // Runs before the weight test, so the base class still gets its frame when nothing is to be
  // reshaped.
  GXInsideBaseModule::update(frameNumber, width, height, detection, events, rotation, elapsedMs);
  if (!hasActiveWeight()) return 0;
  const du_zadero_face_t* face = MicroFirstFace(detection);
  if (!face || !face->p_face_mesh) return 0;
  // Has to come before the fit, which indexes by fbxToObj_. False means a busy model or an empty
  // map, and the frame is passed over without an error.
  if (!syncDictionaries()) return 0;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  int r = fitFaceMesh(detection, w, h);
  if (r != 0) {
    DZ_LOGE("update render mesh failed %d.", r);
    return r;
  }
  // Follows the fit because it refuses to run while facePositions_ is empty.
  r = prepareKeypointRecalc(detection);
  if (r != 0) {
    DZ_LOGE("prepare keypoint recalc failed: %d.", r);
    return r;
  }
  if (!model_) {
    DZ_LOGE("can't update mesh due to internal error");
    return -4;
  }
  {
    // weightLock_ before the model's mutex, as in applyGroupWeights; the opposite order in one
    // place could deadlock. Both stay held until the draw arrays are built, so no load can change
    // the model in between.
    std::lock_guard<std::mutex> weights(weightLock_);
    MicroModelTryLock lock(model_);
    // The other module sharing the model is loading into it: no frame now.
    if (!lock.held()) return 0;
    // Sent again for each frame, because a strength set while the model was busy was stored but
    // did not reach it.
    for (auto& entry : groups_) applyGroupStrength(entry.first, entry.second.weight, true);
    // Must precede buildDrawMesh, which reads facePositions_ and is meant to find the deformed
    // vertices there.
    r = model_->updateFaceSubMesh(facePositions_, faceTexcoords_);
    if (r != 0) {
      DZ_LOGE("bake face mesh bs failed %d", r);
      return r;
    }
    r = buildDrawMesh(detection, w, h);
    if (r != 0) return r;
  }
  if (!packageManager_) {
    DZ_LOGE("can't request render instance due to internal error");
    return -4;
  }
  // Requested last, so a frame that failed above does not ask for an instance.
  packageManager_->ensureRenderInstance(this, face->face106.ID);
  return 0;
}

int GX3DMicroPlasticModule::fitFaceMesh(const du_zadero_human_action_t* detection, float width,
                                        float height) {
  const du_zadero_face_t* face = MicroFirstFace(detection);
  const du_zadero_face_mesh_t* mesh = face ? face->p_face_mesh : nullptr;
  if (!mesh || mesh->vertex_count <= 0 || !mesh->p_vertices) return -4;
  // The mesh's inverse_scale serves as the depth scale; zero or a value that is not finite makes
  // the frame fail with -4.
  if (!MicroFitMatrices(mesh->reference_matrix, width, height, mesh->inverse_scale, imageToModel_,
                        inverseMatrix_)) {
    DZ_LOGE("face mesh transform not usable (frame %gx%g, depth scale %g).",
            static_cast<double>(width), static_cast<double>(height),
            static_cast<double>(mesh->inverse_scale));
    return -4;
  }
  return MicroFitFacePositions(imageToModel_, mesh->p_vertices, mesh->vertex_count, width, height,
                               fbxToObj_, facePositions_, faceTexcoords_);
}

bool GX3DMicroPlasticModule::syncDictionaries() {
  if (!model_) return true;  // reported by the steps that need the model
  MicroModelTryLock lock(model_);
  if (!lock.held()) return false;
  // An equal count means that the model still holds the mesh this module loaded, so the maps stay
  // as they are.
  if (model_->loadCount() == modelLoad_) return !fbxToObj_.empty() && !objToFbx_.empty();
  // Another module loaded its FBX into the shared model since: this module's
  // maps pair vertices of a mesh that is gone. The model's own dictionaries
  // describe the mesh it holds now.
  fbxToObj_.clear();
  for (const auto& entry : model_->fbxToObjDictionary()) fbxToObj_.emplace(entry);
  objToFbx_.clear();
  for (const auto& entry : model_->objToFbxDictionary()) objToFbx_.emplace(entry);
  modelLoad_ = model_->loadCount();
  // These are numbered by the vertices of the replaced mesh. MicroFitFacePositions keeps the old
  // value of a slot it skips, so without the clearing, stale positions could survive.
  facePositions_.clear();
  faceTexcoords_.clear();
  return !fbxToObj_.empty() && !objToFbx_.empty();
}

int GX3DMicroPlasticModule::prepareKeypointRecalc(const du_zadero_human_action_t* detection) {
  const du_zadero_face_t* face = MicroFirstFace(detection);
  if (!face) return 0;
  if (facePositions_.empty()) {
    DZ_LOGE("no face mesh vertices initiated yet.");
    return -4;
  }
  // Gives the reference below something lasting to bind to when there is no model; the empty list
  // then leads to -42.
  static const std::vector<int> kNoTriangles;
  const std::vector<int>& triangles = model_ ? model_->faceTriangleList() : kNoTriangles;
  if (triangles.empty()) {
    DZ_LOGE(
        "detected facemesh list not set, needs call du_zadero_effect_set_face_mesh_list "
        "before effect render");
    return -42;
  }
  // Cleared past the first two checks, so those errors leave the earlier map in place. A key point
  // that no triangle holds simply has no entry.
  keypointMap_.clear();
  const du_zadero_face_mesh_t* mesh = face->p_face_mesh;
  // The locator reads points by these indices without a check, so one bad index must stop the
  // frame here.
  const int64_t bad = MicroFirstBadTriangleIndex(triangles, mesh->vertex_count);
  if (bad >= 0) {
    DZ_LOGE("face mesh list index %d at %lld is outside the mesh's %d points, frame skipped.",
            triangles[static_cast<size_t>(bad)], static_cast<long long>(bad), mesh->vertex_count);
    return -4;
  }
  const bool extras = face->p_extra_face_points && face->extra_face_points_count > 0;
  // Extra points are numbered after the 106 fixed ones: extra point 10 has key 116.
  const int32_t count = 106 + (extras ? face->extra_face_points_count : 0);
  // Built anew for each frame, since it copies the triangle corners and the tracked points move.
  const MicroTriangleLocator locator(mesh->p_vertices, triangles);
  for (int32_t i = 0; i < count; ++i) {
    const gx_pointf_t& p =
        i < 106 ? face->face106.points_array[i] : face->p_extra_face_points[i - 106];
    GXMicroKeypointTriangle found;
    if (locator.locate(p.x, p.y, found)) keypointMap_[i] = found;
  }
  return 0;
}

int GX3DMicroPlasticModule::buildDrawMesh(const du_zadero_human_action_t* detection, float width,
                                          float height) {
  // Used without null checks: update has found a face with a mesh, and fitFaceMesh has accepted
  // its vertices, in the same frame.
  const du_zadero_face_mesh_t* mesh = MicroFirstFace(detection)->p_face_mesh;
  int32_t firstMissing = -1;
  const int missing = MicroBuildDrawArrays(imageToModel_, mesh->p_vertices, mesh->vertex_count,
                                           width, height, objToFbx_, facePositions_, drawPositions_,
                                           drawTexcoords_, &firstMissing);
  if (missing < 0) {
    DZ_LOGE("mesh point has no model position (w = 0).");
    return -4;
  }
  // The same gap every frame: said once, not 30 times a second.
  if (missing > 0 && firstMissing != loggedMissing_)
    DZ_LOGE("no point found in fbx for index %d", firstMissing);
  // A frame without a gap resets this to -1, so a gap that comes back is logged again.
  loggedMissing_ = missing > 0 ? firstMissing : -1;
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
