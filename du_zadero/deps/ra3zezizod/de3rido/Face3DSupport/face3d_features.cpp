// The registry of features worn by avatar instances: attachments with their
// local transforms, use counts that keep a feature's description alive, and
// removal and visibility through the handle.
#include "de3rido/de3rido.h"
#include "de3rido/render_handle.h"
#include "face3d_support.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/report.h"

using gxrender::Mat4;

namespace {

// The slot is part of the key, so one object drawn in two slots gives two separate keys and each
// instance wears its own features. RemoveAllFeatures casts the stored slot back to int.
gx_render_object_ins InstanceKey(int slot, gx_render_object_t* object) {
  gx_render_object_ins key;
  key.slot = static_cast<uint32_t>(slot);
  key.object = object;
  return key;
}

}  // namespace

// Files the feature under the avatar instance that wears it, then updates the description and the
// use count, which are keyed by the feature object alone. The slots of one feature therefore share
// one description and one count.
int CFace3DSupport::AddFeatureRecord(int avatar_slot, gx_render_object_t* avatar, int feature_slot,
                                     gx_render_object_t* feature, const FeatureDescription& description,
                                     bool keep_description) {
  // operator[] creates a null pointer for an avatar instance seen for the first time; the next
  // line fills it, so later lookups can dereference the map.
  std::shared_ptr<FeatureMap>& features = avatarFeatures[InstanceKey(avatar_slot, avatar)];
  if (!features) features = std::make_shared<FeatureMap>();
  const gx_render_object_ins key = InstanceKey(feature_slot, feature);
  // A record that already exists is left alone: a second call with the same key does not change
  // its transform, bone or flags.
  if (features->count(key) == 0) {
    gx_feature_data data;
    data.object = feature;
    // The fourth rotation value goes first into Quat: a stored {0, 0, 0, 1} is passed as Quat(1,
    // 0, 0, 0).
    const float* r = description.rotation;
    data.local = Mat4::Compose(gxrender::Vec3(description.scale[0], description.scale[1], description.scale[2]),
                               gxrender::Quat(r[3], r[0], r[1], r[2]),
                               gxrender::Vec3(description.position[0], description.position[1],
                                              description.position[2]));
    data.bone_name = description.bone_name;
    data.boundBones = description.boundBones;
    data.sameSkeleton = description.sameSkeleton;
    data.feature_slot = feature_slot;
    (*features)[key] = data;
  }
  // Without keep_description the newest description replaces the one shared by the feature's other
  // uses. With it, the stored one stays as it was.
  if (!keep_description) featureDescriptions[feature] = description;
  featureUseCount[feature] += 1;
  return 0;
}

// Undoes one AddFeatureRecord and destroys the feature's render instance. It returns -1, with
// nothing destroyed, when this avatar instance does not wear the feature.
int CFace3DSupport::RemoveFeature(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                  int feature_slot, gx_render_object_t* feature) {
  const gx_render_object_ins avatar_key = InstanceKey(avatar_slot, avatar);
  auto found = avatarFeatures.find(avatar_key);
  // The erase both tests for the record and removes it. The record has to go before the destroy
  // call below, which can come back into this object through ForgetRenderObject.
  if (found == avatarFeatures.end() || found->second->erase(InstanceKey(feature_slot, feature)) == 0) return -1;
  auto count = featureUseCount.find(feature);
  if (count == featureUseCount.end()) return -1;
  // With a count of 2 the first removal leaves 1 and the description stays; the second reaches 0
  // and drops both the description and the counter.
  if (--count->second <= 0) {
    featureDescriptions.erase(feature);
    featureUseCount.erase(count);
  }
  // Destroying the feature's last slot releases the object, and the release
  // makes this support forget it: look the avatar's entry up again after.
  gx_destroy_render_object_instance(handle, feature_slot, feature);
  found = avatarFeatures.find(avatar_key);
  // An avatar instance with no features left has no entry, so GetInstanceFeatureMap reports it as
  // not found from then on.
  if (found != avatarFeatures.end() && found->second->empty()) avatarFeatures.erase(found);
  return 0;
}

// Takes every feature off one avatar instance through RemoveFeature, so use counts and render
// instances are handled as in a single removal. An avatar instance that is not registered gives
// -1.
int CFace3DSupport::RemoveAllFeatures(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar) {
  const gx_render_object_ins avatar_key = InstanceKey(avatar_slot, avatar);
  auto found = avatarFeatures.find(avatar_key);
  if (found == avatarFeatures.end()) return -1;
  // Each removal changes the map: walk a copy of its keys.
  std::vector<gx_render_object_ins> keys;
  for (const auto& entry : *found->second) keys.push_back(entry.first);
  for (const gx_render_object_ins& key : keys) {
    // The result is ignored: if releasing one object has already made the registry forget a later
    // key, that call returns -1 and the walk goes on.
    RemoveFeature(handle, avatar_slot, avatar, static_cast<int>(key.slot), key.object);
  }
  // Erases by key, not through the iterator, because the last removal may already have erased the
  // entry; then this does nothing.
  avatarFeatures.erase(avatar_key);
  return 0;
}

// Checks that the avatar instance really wears the feature before passing the flag to the
// renderer. The registry itself stores no visibility.
int CFace3DSupport::SetFeatureVisibility(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                         int feature_slot, gx_render_object_t* feature, uint8_t visible) {
  auto found = avatarFeatures.find(InstanceKey(avatar_slot, avatar));
  if (found == avatarFeatures.end()) {
    GX3D_REPORT("==== de3rido error ==== can not find this Avatar render_object: %p.", static_cast<void*>(avatar));
    return -1;
  }
  if (found->second->count(InstanceKey(feature_slot, feature)) == 0) {
    GX3D_REPORT("==== de3rido error ==== can not find this feature.");
    return -1;
  }
  gx_set_render_object_visibility(handle, feature, visible, avatar_slot);
  return 0;
}

// Returns a copy, so the caller can add or remove features while walking it, and its changes do
// not reach the registry. An unknown avatar instance gives an empty map without a report, unlike
// GetInstanceFeatureMap.
FeatureMap CFace3DSupport::GetAvatarFeatures(int avatar_slot, gx_render_object_t* avatar) const {
  auto found = avatarFeatures.find(InstanceKey(avatar_slot, avatar));
  return found == avatarFeatures.end() ? FeatureMap() : *found->second;
}

FeatureMap CFace3DSupport::GetInstanceFeatureMap(int avatar_slot, gx_render_object_t* avatar) const {
  auto found = avatarFeatures.find(InstanceKey(avatar_slot, avatar));
  if (found == avatarFeatures.end()) {
    GX3D_REPORT("==== de3rido error ==== can not find this Avatar render_object: %p.", static_cast<void*>(avatar));
    return FeatureMap();
  }
  return *found->second;
}

// An unknown feature gives a default description, which the caller cannot tell from a stored one
// with the same values.
FeatureDescription CFace3DSupport::GetFeatureDescription(gx_render_object_t* feature) const {
  auto found = featureDescriptions.find(feature);
  return found == featureDescriptions.end() ? FeatureDescription() : found->second;
}

int CFace3DSupport::FeatureUseCount(gx_render_object_t* feature) const {
  auto found = featureUseCount.find(feature);
  return found == featureUseCount.end() ? 0 : found->second;
}

// Gives slot 0 an empty feature map, so that lookups find the avatar before it wears anything.
// Calling it again keeps the features already recorded.
int CFace3DSupport::RegisterAvatarInstance(gx_render_object_t* avatar) {
  std::shared_ptr<FeatureMap>& features = avatarFeatures[InstanceKey(0, avatar)];
  if (!features) features = std::make_shared<FeatureMap>();
  return 0;
}

// Cuts the skeleton links of the features worn by one slot of the avatar, or by all its slots with
// kGxAllSlots. The records stay in the map; removing them is left to the caller.
void CFace3DSupport::DetachAvatarFeatures(gx_render_object_t* avatar, int slot) {
  for (const auto& entry : avatarFeatures) {
    if (entry.first.object != avatar || !entry.second) continue;
    if (slot != kGxAllSlots && entry.first.slot != static_cast<uint32_t>(slot)) continue;
    for (const auto& feature : *entry.second) {
      const gx_feature_data& data = feature.second;
      if (data.object == nullptr || data.object == avatar) continue;
      // Only features bound to bones or sharing the avatar's skeleton are detached; one with
      // neither flag is passed over.
      if (!data.boundBones && !data.sameSkeleton) continue;
      DetachFeatureSkeleton(data.object, data.feature_slot);
      // The per-frame mirroring links the feature's first instance.
      if (data.sameSkeleton && data.feature_slot != 0) DetachFeatureSkeleton(data.object, 0);
    }
  }
}

// Returns 1 when the entity is an animated mesh that is ready and has an animator, and 0 otherwise
// with out untouched. A null out turns the call into a plain test.
int CFace3DSupport::GetAvatarBoneWorldMatrix(gxrender::CMeshEntity* entity, const std::string& bone, Mat4* out,
                                             int slot) {
  auto* animated = dynamic_cast<gxrender::CAnimatedMeshEntity*>(entity);
  if (animated == nullptr || !animated->mesh() || !animated->mesh()->IsReady()) return 0;
  gxrender::AssimpSceneAnimator* animator = animated->animator();
  if (animator == nullptr) return 0;
  if (out != nullptr) *out = animator->GetBoneWorldTransform(bone, static_cast<uint32_t>(slot));
  return 1;
}
