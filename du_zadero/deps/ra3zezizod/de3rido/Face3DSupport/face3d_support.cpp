// Face data of avatar instances: creation on a face3d resource, removal,
// eye components, and the lookups the handle makes through the bridge.
#include "face3d_support.h"

#include "de3rido/render_handle.h"
#include "gxrender/report.h"

using gxrender::Mat4;

// A failed creation leaves handle_ null instead of throwing; the methods that create or fit face
// data test for that and return an error.
CFace3DSupport::CFace3DSupport() {
  ReleaseAll();
  if (gx_face3d_create_handle(&handle_) != 0 || handle_ == nullptr) {
    handle_ = nullptr;
    GX3D_REPORT("==== de3rido error ====  Failed to create face3d handle.\n");
  }
}

CFace3DSupport::~CFace3DSupport() { ReleaseAll(); }

// Face data goes first, because releasing meshes and resources needs the library handle, which is
// destroyed last. Setting handle_ to null makes later creations and fits fail cleanly until
// Reinitialize.
void CFace3DSupport::ReleaseAll() {
  while (!avatarFaceData.empty()) {
    // The pointer is copied out because RemoveFace3DData erases the map entry it came from.
    gx_render_object_t* avatar = avatarFaceData.begin()->first;
    RemoveFace3DData(kGxAllSlots, avatar);
    avatarFaceData.erase(avatar);
  }
  avatarFeatures.clear();
  gx_face3d_destroy_handle(handle_);
  handle_ = nullptr;
}

// Starts again with a new library handle. The face data and feature records of all avatars are
// dropped even if the new handle cannot be created, so callers must set them up again.
int CFace3DSupport::Reinitialize() {
  ReleaseAll();
  if (gx_face3d_create_handle(&handle_) != 0 || handle_ == nullptr) {
    handle_ = nullptr;
    GX3D_REPORT("==== de3rido error ====  Failed to create face3d handle.\n");
    return -1;
  }
  return 0;
}

// Returns -2 without a library handle and -1 when a library step fails.
int CFace3DSupport::CreateAvatarModel(const char* blend_shape_path, int slot, gx_render_object_t* avatar) {
  if (handle_ == nullptr) return -2;
  int resource = -1;
  const int result = gx_face3d_creat_resource(handle_, blend_shape_path, &resource);
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_creat_resource error:%d", result);
    return -1;
  }
  return CreateFace3DData(resource, slot, avatar, true);
}

int CFace3DSupport::CreateFace3DDataFromArrays(int slot, gx_render_object_t* avatar, const float* vertices,
                                               int vertex_rows, int vertex_cols, const int32_t* indices,
                                               int index_rows, int index_cols) {
  if (handle_ == nullptr) {
    GX3D_REPORT("==== de3rido error ==== face3d handle is not init");
    return -1;
  }
  // Multiplied in 64 bits: 65536 rows by 65536 columns would overflow an int, but here it exceeds
  // INT32_MAX and is refused. The dimensions are also tested one by one, since two negative ones
  // give a positive product.
  const int64_t index_count = int64_t{index_rows} * index_cols;
  if (vertex_rows < 0 || vertex_cols < 0 || index_rows < 0 || index_cols < 0 || index_count > INT32_MAX) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_create_resource_bs error:%d", -1);
    return -1;
  }
  int resource = -1;
  const int result = gx_face3d_create_resource_bs(handle_, vertices, vertex_rows, vertex_cols, indices,
                                                  static_cast<int>(index_count), &resource);
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_create_resource_bs error:%d", result);
    return -1;
  }
  return CreateFace3DData(resource, slot, avatar, true);
}

int CFace3DSupport::CreateFace3DDataFromCurrentResource(int slot, gx_render_object_t* avatar) {
  if (handle_ == nullptr) {
    GX3D_REPORT("==== de3rido error ==== face3d handle is not init");
    return -1;
  }
  // The blend shapes live in the avatar's own renderer: the library's
  // resource holds none, and fits only turn coefficients into weights.
  int resource = -1;
  const int result = gx_face3d_create_empty_resource(handle_, &resource);
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_create_resource_bs error:%d", result);
    return -1;
  }
  return CreateFace3DData(resource, slot, avatar, false);
}

// The common end of the creation paths: makes an expression instance and, if asked, a mesh on the
// resource, then stores them for the slot. The map is changed only after the library calls
// succeed, so a failure leaves an earlier record in place.
int CFace3DSupport::CreateFace3DData(int resource_id, int slot, gx_render_object_t* avatar, bool with_mesh) {
  if (handle_ == nullptr) {
    GX3D_REPORT("==== de3rido error ==== face3d handle is not init");
    return -1;
  }
  int expression = -1;
  int result = gx_face3d_creat_expression_instance(handle_, resource_id, &expression);
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_creat_expression_instance error:%d", result);
    return -1;
  }
  auto data = std::make_unique<Face3DData>();
  data->resource_id = resource_id;
  data->expression_instance = expression;
  if (with_mesh) {
    result = gx_face3d_creat_mesh(handle_, resource_id, &data->mesh);
    if (result != 0) {
      GX3D_REPORT("==== de3rido error ==== gx_face3d_creat_mesh error:%d", result);
      // The record is not stored yet, so nothing else would destroy the expression instance made
      // above.
      gx_face3d_destroy_expression_instance(handle_, resource_id, expression);
      return -1;
    }
  }
  std::unique_ptr<Face3DData>& stored = avatarFaceData[avatar][slot];
  if (stored) {
    GX3D_REPORT("==== de3rido error ==== face3d data already exist for object: %p!", static_cast<void*>(avatar));
    // The replaced record's mesh and expression instance would stay in the
    // library for the handle's life.
    ReleaseData(stored.get(), false);
    // Must come before the move below, which frees the old record and the ids read here. The old
    // resource is kept, since other slots may use it.
    gx_face3d_destroy_expression_instance(handle_, stored->resource_id, stored->expression_instance);
  }
  stored = std::move(data);
  // FitExpression and UploadFittedVertices deliver their pose and vertices only in this state.
  fitting_state_ = 3;
  return 0;
}

// Gives another slot face data on the resource of the avatar's lowest filled slot. The new slot
// gets its own expression instance, so its expression is separate, but no mesh, so FitMesh fails
// for it. Returns -1 if the avatar has no filled slot.
int CFace3DSupport::CreateFace3DDataForInstance(gx_render_object_t* avatar, int slot) {
  auto found = avatarFaceData.find(avatar);
  if (found == avatarFaceData.end()) return -1;
  for (int s = 0; s < kGxInstanceSlots; ++s) {
    auto data = found->second.find(s);
    // A slot emptied by RemoveFace3DData stays in the map with a null pointer, so finding the key
    // is not enough.
    if (data != found->second.end() && data->second) {
      return CreateFace3DData(data->second->resource_id, slot, avatar, false);
    }
  }
  return -1;
}

// Releases the mesh before the resource it was made from, and clears the pointer so that a second
// call does not release it again. The record itself stays with its owner.
void CFace3DSupport::ReleaseData(Face3DData* data, bool destroy_resource) {
  if (data->mesh != nullptr) gx_face3d_release_mesh(handle_, data->resource_id, data->mesh);
  data->mesh = nullptr;
  if (destroy_resource) gx_face3d_destroy_resource(handle_, data->resource_id);
}

// With kGxAllSlots the resources are destroyed and the avatar's entry goes. With one slot only its
// mesh and expression instance go, because the resource may serve other slots.
void CFace3DSupport::RemoveFace3DData(int slot, gx_render_object_t* avatar) {
  auto found = avatarFaceData.find(avatar);
  if (found == avatarFaceData.end()) return;
  auto& slots = found->second;
  if (slot == kGxAllSlots) {
    for (int s = 0; s < kGxInstanceSlots; ++s) {
      auto data = slots.find(s);
      if (data == slots.end() || !data->second) continue;
      ReleaseData(data->second.get(), true);
      slots.erase(data);
    }
    avatarFaceData.erase(found);
    return;
  }
  auto data = slots.find(slot);
  if (data == slots.end() || !data->second) return;
  ReleaseData(data->second.get(), false);
  gx_face3d_destroy_expression_instance(handle_, data->second->resource_id, data->second->expression_instance);
  // Only the pointer is cleared, after its ids were used above. The avatar still counts as having
  // face data, so a later fit of this slot reports it and returns 0.
  data->second.reset();
}

// Null covers an unknown avatar, an unknown slot and an emptied slot alike. The map owns the
// record: the pointer is valid only until the slot is replaced or removed.
Face3DData* CFace3DSupport::FindFace3DData(int slot, gx_render_object_t* avatar) {
  auto found = avatarFaceData.find(avatar);
  if (found == avatarFaceData.end()) return nullptr;
  auto data = found->second.find(slot);
  return data == found->second.end() ? nullptr : data->second.get();
}

// Returns 0 whether or not the component was stored; failures show only in the report. A slot
// holds one component of each type, and the first one stays.
int CFace3DSupport::AttachComponent(int slot, gx_render_object_t* avatar, gx_render_object_t* component,
                                    int comp_type, const Mat4& offset) {
  if (avatarFaceData.count(avatar) == 0) return 0;
  Face3DData* data = FindFace3DData(slot, avatar);
  if (data == nullptr) {
    GX3D_REPORT("==== de3rido error ==== can not find this Avatar render_object: %p.", static_cast<void*>(avatar));
    return 0;
  }
  if (data->components.count(comp_type) != 0) {
    GX3D_REPORT("==== de3rido error ==== already had the compType:%d", comp_type);
    return 0;
  }
  Face3DComponent& stored = data->components[comp_type];
  stored.object = component;
  stored.offset = offset;
  stored.local = Mat4::Identity();
  return 0;
}

// The result points into the slot's record, so changes through it are kept, and it must not be
// used after the component or the slot is removed.
Face3DComponent* CFace3DSupport::GetComponent(int slot, gx_render_object_t* avatar, int comp_type) {
  if (avatarFaceData.count(avatar) == 0) return nullptr;
  Face3DData* data = FindFace3DData(slot, avatar);
  if (data == nullptr) {
    GX3D_REPORT("==== de3rido error ==== can not find this Avatar render_object: %p.", static_cast<void*>(avatar));
    return nullptr;
  }
  auto found = data->components.find(comp_type);
  return found == data->components.end() ? nullptr : &found->second;
}

// Tests the slot first, so that asking for an avatar slot without face data gives null without the
// report the other overload makes. offset is written only when the component exists.
gx_render_object_t* CFace3DSupport::GetComponent(gx_render_object_t* avatar, int slot, int component, Mat4* offset) {
  if (avatarFaceData.count(avatar) == 0 || FindFace3DData(slot, avatar) == nullptr) return nullptr;
  Face3DComponent* found = GetComponent(slot, avatar, component);
  if (found == nullptr) return nullptr;
  if (offset != nullptr) *offset = found->Follow();
  return found->object;
}

// Clears each role the object may have here: avatar with face data, component of another avatar,
// feature, or wearer of features. Skeletons are detached first because that step walks the feature
// maps erased below.
void CFace3DSupport::ForgetRenderObject(gx_render_object_t* object) {
  if (object == nullptr) return;
  // Features outlive the avatar they wore: they stop reading its nodes.
  DetachAvatarFeatures(object, kGxAllSlots);
  if (avatarFaceData.count(object)) RemoveFace3DData(kGxAllSlots, object);
  for (auto& avatar : avatarFaceData) {
    for (auto& slot : avatar.second) {
      if (!slot.second) continue;
      auto& components = slot.second->components;
      for (auto it = components.begin(); it != components.end();) {
        // erase returns the next element, so the iterator is never advanced from an erased one.
        it = it->second.object == object ? components.erase(it) : std::next(it);
      }
    }
  }
  featureUseCount.erase(object);
  featureDescriptions.erase(object);
  for (auto it = avatarFeatures.begin(); it != avatarFeatures.end();) {
    if (it->first.object == object) {
      it = avatarFeatures.erase(it);
      continue;
    }
    FeatureMap& features = *it->second;
    for (auto f = features.begin(); f != features.end();) {
      f = f->second.object == object ? features.erase(f) : std::next(f);
    }
    // Wearers left without features lose their entry as well, which is why RemoveFeature must not
    // reuse its iterator after destroying an instance.
    it = features.empty() ? avatarFeatures.erase(it) : std::next(it);
  }
}

int CFace3DSupport::SetFitVersion(int version) { return gx_face3d_set_fit_version(handle_, version); }

// Returns null for a null handle, and also when the handle holds no face support or one of another
// type, so callers need a single test.
CFace3DSupport* Face3DSupportOf(gx_render_handle_t* handle) {
  if (handle == nullptr) return nullptr;
  return dynamic_cast<CFace3DSupport*>(handle->face3d.get());
}
