// Spheres and capsules that keep spring-bone particles out of (or inside)
// the body; each follows the skeleton bone named like its game object.
// The registry per render handle maps game objects to their colliders.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/math.h"
#include "gxrender/scene_components.h"

namespace gxrender {

class DynamicBoneColliderBase : public Component {
 public:
  using Component::Component;
  // Instance matrix, then the bone of the owner's name in skeleton
  // instance 0 of the nearest skinned renderer (reported when missing).
  Mat4 ComputeColliderMatrix();
  virtual void ResolveParticle(Vec3& position, float particleRadius) = 0;

  Mat4 instanceMatrix;
  int32_t bound = 1;      // 1 keeps particles outside
  int32_t direction = 1;  // capsule axis: 1 x, 3 z, otherwise y
  Vec3 center;
  float centerWeight = 1.0f;
};

class DynamicBoneCollider : public DynamicBoneColliderBase {
 public:
  using DynamicBoneColliderBase::DynamicBoneColliderBase;
  void ResolveParticle(Vec3& position, float particleRadius) override;
  float radius = 0.5f;
  float height = 0.0f;
};

class DynamicBoneColliderManager {
 public:
  // False when already registered or the list is empty.
  bool Register(const GameObject* object, const std::vector<std::shared_ptr<DynamicBoneCollider>>& colliders);
  bool Unregister(const GameObject* object);
  // Every collider of the objects whose name is in names, in registry order.
  void ResolveParticle(Vec3& position, const std::vector<std::string>& names, float particleRadius);
  size_t size() const { return entries_.size(); }

 private:
  std::map<const GameObject*, std::vector<std::shared_ptr<DynamicBoneCollider>>> entries_;
};

}  // namespace gxrender
