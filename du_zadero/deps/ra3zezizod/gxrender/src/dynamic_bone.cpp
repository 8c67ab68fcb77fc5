/*
 * Simulates a chain of bones as particles that swing behind the animated skeleton. Attaching a
 * root node turns it and its descendants into particles_, where a parent stands before its
 * children, an order the constraint loops depend on. Update() measures how far the owner moved and
 * advances the particles, and WriteBonePoses() then turns the result into node matrices. Those
 * matrices also supply the rest lengths and targets, so RestoreAnimatedPose() has to renew them
 * before the next Update(). Particles live in world space and node->world is relative to world_;
 * Global() and inverseWorld_ convert between them.
 */
#include "gxrender/dynamic_bone.h"

#include <cmath>

#include "gxrender/assimp_scene_animator.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/game_object.h"
#include "gxrender/rotation.h"

namespace gxrender {

namespace {

Vec3 T(const Mat4& m) { return Vec3(m[12], m[13], m[14]); }
// Applies the upper 3x3 part, rotation and scale without translation, which suits directions.
// Apply() adds the translation for points.
Vec3 R(const Mat4& m, const Vec3& v) {
  return Vec3((m(0, 0) * v.x + m(0, 1) * v.y) + m(0, 2) * v.z, (m(1, 0) * v.x + m(1, 1) * v.y) + m(1, 2) * v.z,
              (m(2, 0) * v.x + m(2, 1) * v.y) + m(2, 2) * v.z);
}
Vec3 Apply(const Mat4& m, const Vec3& p) { return R(m, p) + T(m); }
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

// Moves position towards target until it is at most limit away.
void PullWithin(Vec3& position, const Vec3& target, float limit) {
  const Vec3 d = target - position;
  const float len = d.Length();
  // For a distance of 5 and a limit of 2 the point moves 3/5 of the way. A limit of zero or more
  // also keeps len above zero in the division.
  if (len > limit) position += d * ((len - limit) / len);
}

// Puts position at distance r from the parent's position along their line.
void KeepLength(Vec3& position, const Vec3& parent, float r) {
  const Vec3 d = parent - position;
  const float len = d.Length();
  // Works both ways: at distance 4 with r = 3 the point moves a quarter of the way to the parent,
  // and when too near the factor is negative and pushes it out. Coinciding points give no
  // direction and stay.
  if (len > 0.0f) position += d * ((len - r) / len);
}

// The animated place of p: the parent's skeleton matrix moved to the parent
// particle, applied to p's bone offset (or tip offset).
Vec3 AnimatedTarget(const Mat4& parentGlobal, const Vec3& parentPosition, const Vec3& offset) {
  Mat4 m0 = parentGlobal;
  m0[12] = parentPosition.x;
  m0[13] = parentPosition.y;
  m0[14] = parentPosition.z;
  return Apply(m0, offset);
}

}  // namespace

// The copy shares root_ and so acts on the same nodes. Every field is listed by hand, so a new one
// must be added here to be copied.
DynamicBone::DynamicBone(const DynamicBone& o)
    : Component(o.owner()),
      rootBoneName(o.rootBoneName),
      updateRate(o.updateRate),
      damping(o.damping),
      elasticity(o.elasticity),
      stiffness(o.stiffness),
      inert(o.inert),
      radius(o.radius),
      tipLength(o.tipLength),
      tipOffset(o.tipOffset),
      gravity(o.gravity),
      force(o.force),
      colliderNames(o.colliderNames),
      root_(o.root_),
      localGravity_(o.localGravity_),
      anchorMotion_(o.anchorMotion_),
      anchorPosition_(o.anchorPosition_),
      scaleFactor_(o.scaleFactor_),
      accumulator_(o.accumulator_),
      previousTime_(o.previousTime_),
      blendWeight_(o.blendWeight_),
      particles_(o.particles_),
      world_(o.world_),
      inverseWorld_(o.inverseWorld_),
      registry_(o.registry_) {}

void DynamicBone::SetWorldMatrix(const Mat4& m) {
  world_ = m;
  inverseWorld_ = Mat4::Inverse(m);
}

Mat4 DynamicBone::Global(const SceneAnimNode* node) const {
  return node ? Mat4::Multiply(world_, node->world) : world_;
}

Vec3 DynamicBone::OwnerAnchor() {
  GameObject* o = owner();
  return T(o ? Mat4::Multiply(world_, o->GetWorldMatrix()) : world_);
}

void DynamicBone::AttachRootNode(SceneAnimNode* node) {
  // Attaching the same node again keeps the running simulation; a null node clears the particles.
  if (node == root_) return;
  root_ = node;
  BuildParticles();
}

void DynamicBone::BuildParticles() {
  particles_.clear();
  if (!root_) return;
  localGravity_ = R(Mat4::Inverse(Global(root_)), gravity);
  anchorPosition_ = OwnerAnchor();
  anchorMotion_ = Vec3();
  // A negative time makes the next Update() just record its time, so no step is taken over an
  // unknown interval.
  previousTime_ = -1.0f;
  AddParticleChain(root_, -1);
  RefreshParticleSettings();
}

void DynamicBone::AddParticleChain(SceneAnimNode* top, int32_t topParent) {
  const bool wantTips = tipLength > 0.0f || std::fabs(double(tipOffset.x)) >= double(kEpsilon) ||
                        std::fabs(double(tipOffset.y)) >= double(kEpsilon) ||
                        std::fabs(double(tipOffset.z)) >= double(kEpsilon);
  // Pre-order without recursion; a leaf's tip particle follows it at once.
  std::vector<std::pair<SceneAnimNode*, int32_t>> pending{{top, topParent}};
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    Particle p;
    p.node = node;
    p.parentIndex = parent;
    p.position = p.previousPosition = T(Global(node));
    particles_.push_back(p);
    const int32_t index = int32_t(particles_.size() - 1);
    if (!node->children.empty()) {
      // Children are pushed in reverse so that the first one is taken from the stack first.
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.emplace_back(*it, index);
      continue;
    }
    if (!wantTips) continue;
    Particle tip;
    tip.parentIndex = index;
    const Mat4 gb = Global(node);
    if (tipLength > 0.0f) {
      if (node->parent) {
        // The point one bone length beyond this node, on the line from its parent. With the parent
        // at x = 1 and the node at 3 it is 5; for an unrotated, unscaled node and tipLength 0.5
        // the tip offset becomes 1.
        const Vec3 ahead = T(gb) * 2.0f - T(Global(node->parent));
        tip.tipOffset = Apply(Mat4::Inverse(gb), ahead) * tipLength;
      } else {
        tip.tipOffset = Vec3(tipLength, 0.0f, 0.0f);
      }
    } else {
      const Mat4 fw = owner() ? Mat4::Multiply(world_, owner()->GetWorldMatrix()) : world_;
      tip.tipOffset = Apply(Mat4::Inverse(node->world), T(gb) + R(fw, tipOffset));
    }
    tip.position = tip.previousPosition = Apply(gb, tip.tipOffset);
    particles_.push_back(tip);
  }
}

// Call again after changing the public settings, since the steps read the copies held by the
// particles.
void DynamicBone::RefreshParticleSettings() {
  if (!root_) return;
  localGravity_ = R(Mat4::Inverse(Global(root_)), gravity);
  for (Particle& p : particles_) {
    p.damping = Clamp01(damping);
    p.elasticity = Clamp01(elasticity);
    p.stiffness = Clamp01(stiffness);
    p.inert = Clamp01(inert);
    p.radius = Clamp01(radius);
  }
}

void DynamicBone::SnapParticlesToBones() {
  for (Particle& p : particles_) {
    if (p.node) {
      // Equal positions mean zero velocity, and the anchor is renewed below so that a jump of the
      // owner is not taken for motion.
      p.position = p.previousPosition = T(Global(p.node));
    } else if (p.parentIndex >= 0) {
      p.position = p.previousPosition = Apply(Global(particles_[size_t(p.parentIndex)].node), p.tipOffset);
    }
  }
  anchorPosition_ = OwnerAnchor();
}

void DynamicBone::RestoreAnimatedPose() {
  for (Particle& p : particles_) {
    if (!p.node) continue;
    p.node->skip = false;
    p.node->UpdateTransform();
    p.node->skip = true;
  }
}

void DynamicBone::Update(float t) {
  if (!root_) return;
  const Vec3 a = OwnerAnchor();
  anchorMotion_ = a - anchorPosition_;
  anchorPosition_ = a;
  const float t0 = previousTime_;
  previousTime_ = t;
  // Written as a negation so that a NaN time also ends here.
  if (!(t0 >= 0.0f)) return;
  int steps = 1;
  if (updateRate > 0.0f) {
    float elapsed = t - t0;
    // A clock running backwards or a broken time stamp adds nothing.
    if (!std::isfinite(elapsed) || elapsed < 0.0f) elapsed = 0.0f;
    accumulator_ += elapsed;
    const float step = 1.0f / updateRate;
    // Too little time for a step: the particles are just carried along with the owner.
    if (accumulator_ < step) {
      FollowParticles();
      return;
    }
    accumulator_ -= step;
    if (accumulator_ >= step) {
      accumulator_ -= step;
      steps = 2;
      if (accumulator_ >= step) {
        // At most three steps run per call and the rest of the time is dropped, so a slow frame
        // cannot pile up work. At rate 60, 0.04 s gives two steps and keeps about 0.0067 s, while
        // 0.1 s gives three and keeps nothing.
        accumulator_ = 0.0f;
        steps = 3;
      }
    }
  }
  for (int i = 0; i < steps; ++i) {
    IntegrateParticles();
    ConstrainParticles();
    // The owner's motion belongs to the first step alone; further steps would add it again.
    anchorMotion_ = Vec3();
  }
}

void DynamicBone::IntegrateParticles() {
  const Vec3 g = gravity.Normalized();
  const Vec3 lg = R(root_->world, localGravity_);
  const float along = Vec3::Dot(g, lg);
  // Removes the gravity already contained in the rest pose. With an identity world_ and an
  // unturned root nothing of gravity remains, and after a quarter turn away from it all of it
  // acts.
  Vec3 f = gravity - g * (along > 0.0f ? along : 0.0f);
  f = (f + force) * scaleFactor_;
  for (Particle& p : particles_) {
    if (p.parentIndex >= 0) {
      const Vec3 v = p.position - p.previousPosition;
      const Vec3 m = anchorMotion_ * p.inert;
      p.previousPosition = p.position + m;
      // Velocity is the difference of the last two positions. The inert share of the owner's
      // motion is added to both, so it moves the particle without speeding it up.
      p.position = p.position + v * (1.0f - p.damping) + f + m;
    } else {
      p.previousPosition = p.position;
      p.position = T(Global(p.node));
    }
  }
}

float DynamicBone::RestLength(const Particle& p, const Particle& q) const {
  const Mat4 gq = Global(q.node);
  if (p.node) return (T(gq) - T(Global(p.node))).Length();
  return R(gq, p.tipOffset).Length();
}

void DynamicBone::ConstrainParticles() {
  for (size_t i = 1; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    if (p.parentIndex < 0) continue;
    const Particle& q = particles_[size_t(p.parentIndex)];
    const float r = RestLength(p, q);
    // Blends from 1 at weight 0 to the stiffness at weight 1. Stiffness 0.2 at weight 0.5 gives
    // 0.6, so with r = 1 the particle may stray 0.8 from its target; at weight 0 it may not stray
    // at all.
    const float k = p.stiffness * blendWeight_ + (1.0f - blendWeight_);
    const Mat4 gq = Global(q.node);
    if (k > 0.0f || p.elasticity > 0.0f) {
      const Vec3 target = AnimatedTarget(gq, q.position, p.node ? T(p.node->local) : p.tipOffset);
      p.position += (target - p.position) * p.elasticity;
      if (k > 0.0f) PullWithin(p.position, target, r * (1.0f - k) * 2.0f);
    }
    if (!colliderNames.empty()) {
      if (auto registry = registry_.lock()) {
        const float s = Vec3(gq[0], gq[4], gq[8]).Length();
        registry->ResolveParticle(p.position, colliderNames, p.radius * s);
      }
    }
    // Comes last because the pull and the colliders above can both change the bone's length.
    KeepLength(p.position, q.position, r);
  }
}

void DynamicBone::FollowParticles() {
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    if (p.parentIndex < 0) {
      p.previousPosition = p.position;
      p.position = T(Global(p.node));
      continue;
    }
    // Moving both positions keeps the velocity for the next full step. Elasticity and colliders
    // are left to that step.
    p.previousPosition += anchorMotion_;
    p.position += anchorMotion_;
    const Particle& q = particles_[size_t(p.parentIndex)];
    const float r = RestLength(p, q);
    const float k = p.stiffness * blendWeight_ + (1.0f - blendWeight_);
    if (k > 0.0f) {
      const Vec3 target = AnimatedTarget(Global(q.node), q.position, p.node ? T(p.node->local) : p.tipOffset);
      PullWithin(p.position, target, r * (1.0f - k) * 2.0f);
    }
    KeepLength(p.position, q.position, r);
  }
}

void DynamicBone::WriteBonePoses() {
  for (size_t i = 1; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    if (p.parentIndex < 0) continue;
    Particle& q = particles_[size_t(p.parentIndex)];
    // A bone with several children has no single direction to point in, so it keeps its rotation.
    if (q.node && q.node->children.size() <= 1) {
      const Mat4 m = Global(q.node);
      const Vec3 a = R(m, p.node ? T(p.node->local) : p.tipOffset);
      const Vec3 b = p.position - q.position;
      // A zero-length bone has no direction to turn: its rotation is kept.
      if (a.SquaredLength() > 0.0f && b.SquaredLength() > 0.0f) {
        const Vec3 an = a.Normalized(), bn = b.Normalized();
        if (Vec3::Dot(an, bn) < 1.0f) {
          const Mat3 rot = RotationBetween(an, bn);
          Mat4 qm;
          for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) qm(r, c) = rot(r, c);
          // The turn is found in world space, so it is applied to the global matrix and the result
          // brought back relative to world_. Only the 3x3 part is copied; the position is written
          // where the node is itself p.
          const Mat4 n = Mat4::Multiply(inverseWorld_, Mat4::Multiply(qm, m));
          for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) q.node->world(r, c) = n(r, c);
          q.node->skip = true;
        }
      }
    }
    if (p.node) {
      const Vec3 local = Apply(inverseWorld_, p.position);
      p.node->world[12] = local.x;
      p.node->world[13] = local.y;
      p.node->world[14] = local.z;
      p.node->world[15] = 1.0f;
      p.node->skip = true;
    }
  }
}

}  // namespace gxrender
