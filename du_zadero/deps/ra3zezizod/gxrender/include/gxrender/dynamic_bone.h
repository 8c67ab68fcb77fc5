// Spring bones: a chain of skeleton bones below a root bone becomes a chain
// of particles integrated with damping, gravity and the owner's motion,
// pulled back towards the animated pose, pushed out of colliders, kept at
// bone length, and written back into the skeleton before the draw. GL
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gxrender/math.h"
#include "gxrender/scene_components.h"

namespace gxrender {

struct SceneAnimNode;
class DynamicBoneColliderManager;

class DynamicBone : public Component {
 public:
  struct Particle {
    SceneAnimNode* node = nullptr;  // none for a tip particle
    int32_t parentIndex = -1;
    float damping = 0, elasticity = 0, stiffness = 0, inert = 0, radius = 0;
    Vec3 position, previousPosition, tipOffset;
  };

  explicit DynamicBone(GameObject* owner) : Component(owner) {}
  // Copies parameters, state, particles and the registry reference.
  DynamicBone(const DynamicBone& other);
  ~DynamicBone() override = default;

  void SetColliderRegistry(const std::weak_ptr<DynamicBoneColliderManager>& registry) { registry_ = registry; }
  void SetWorldMatrix(const Mat4& m);
  // Builds the particles when node differs from the root held.
  void AttachRootNode(SceneAnimNode* node);
  void BuildParticles();
  void RefreshParticleSettings();
  void SnapParticlesToBones();
  void RestoreAnimatedPose();
  // t: frame time stamp in seconds; a negative or non-finite elapsed time counts as 0.
  void Update(float t);
  void WriteBonePoses();

  SceneAnimNode* root_node() const { return root_; }
  const std::vector<Particle>& particles() const { return particles_; }
  float time_accumulator() const { return accumulator_; }

  std::string rootBoneName;
  float updateRate = 60.0f;
  float damping = 0.1f, elasticity = 0.1f, stiffness = 0.1f, inert = 0.0f, radius = 0.0f;
  float tipLength = 0.0f;
  Vec3 tipOffset;
  Vec3 gravity;
  Vec3 force;
  std::vector<std::string> colliderNames;

 private:
  void AddParticleChain(SceneAnimNode* node, int32_t parentIndex);
  void IntegrateParticles();
  void ConstrainParticles();
  void FollowParticles();
  Vec3 OwnerAnchor();
  Mat4 Global(const SceneAnimNode* node) const;  // F x G(node)
  float RestLength(const Particle& p, const Particle& q) const;

  SceneAnimNode* root_ = nullptr;
  Vec3 localGravity_;
  Vec3 anchorMotion_;
  Vec3 anchorPosition_;
  float scaleFactor_ = 1.0f;
  float accumulator_ = 0.0f;
  float previousTime_ = -1.0f;
  float blendWeight_ = 1.0f;
  std::vector<Particle> particles_;
  Mat4 world_;
  Mat4 inverseWorld_;
  std::weak_ptr<DynamicBoneColliderManager> registry_;
};

}  // namespace gxrender
