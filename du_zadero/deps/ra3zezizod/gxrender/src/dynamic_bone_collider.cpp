/*
 * Pushes points out of, or holds them inside, spheres and capsules that follow an animated bone.
 * The manager selects colliders by the name of the object they were registered for, and a collider
 * rebuilds its matrix from the bone node before it moves the particle in place. That matrix starts
 * from instanceMatrix, which must be current before a particle is resolved.
 */
#include "gxrender/dynamic_bone_collider.h"

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/game_object.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {

// w scales the translation column alone: 1 treats p as a point, 0 as a direction.
Vec3 Apply(const Mat4& m, const Vec3& p, float w) {
  return Vec3(((m(0, 0) * p.x + m(0, 1) * p.y) + m(0, 2) * p.z) + m(0, 3) * w,
              ((m(1, 0) * p.x + m(1, 1) * p.y) + m(1, 2) * p.z) + m(1, 3) * w,
              ((m(2, 0) * p.x + m(2, 1) * p.y) + m(2, 2) * p.z) + m(2, 3) * w);
}

// A point exactly at the centre stays put, because it gives no direction to push along.
void OutsideSphere(Vec3& p, const Vec3& c, float a) {
  const Vec3 d = p - c;
  const float len2 = d.SquaredLength();
  if (len2 > 0.0f && len2 < a * a) p = c + d * (a / d.Length());
}

void InsideSphere(Vec3& p, const Vec3& c, float a) {
  const Vec3 d = p - c;
  if (d.SquaredLength() > a * a) p = c + d * (a / d.Length());
}

}  // namespace

// The bone is looked up by the owner's name in animation instance 0. If the renderer or the node
// is missing, the plain instanceMatrix is returned, so the collider still acts.
Mat4 DynamicBoneColliderBase::ComputeColliderMatrix() {
  Mat4 m = instanceMatrix;
  GameObject* o = owner();
  MeshRenderer* renderer = nullptr;
  if (o) {
    renderer = o->skinnedRenderer();
    if (!renderer) {
      GameObject* top = o;
      while (top->parent()) top = top->parent();
      renderer = top->FindSkinnedMeshRenderer();
    }
  }
  if (!renderer) {
    GX3D_REPORT("==== de3rido error ==== collider no skinnedMeshRenderer found when PrepareDynamicBoneInstances");
    return m;
  }
  auto* entity = dynamic_cast<CAnimatedMeshEntity*>(renderer->GetMeshEntity());
  AssimpSceneAnimator* animator = entity ? entity->animator() : nullptr;
  SceneAnimNode* node = animator ? animator->FindBoneNode(o->name, 0) : nullptr;
  if (!node) {
    GX3D_REPORT("==== de3rido error ==== collider bone node: %s with instance id: %u NOT FOUND.", o->name.c_str(), 0u);
    return m;
  }
  node->UpdateTransform();
  return Mat4::Multiply(m, node->world);
}

void DynamicBoneCollider::ResolveParticle(Vec3& p, float r) {
  const Mat4 m = ComputeColliderMatrix();
  Vec3 s, t;
  Quat q;
  Mat4::Decompose(m, s, q, t);
  const float scaled = radius * s.x;
  // h stays unscaled because the matrix scales the segment ends later. With height 4, radius 1 and
  // scale 2, h is 1, the ends land 2 from the centre and scaled is 2.
  const float h = height * 0.5f - radius;
  const bool outside = bound == 1;
  const float a = outside ? scaled + r : scaled - r;
  if (h <= 0.0f) {
    const Vec3 c = Apply(m, center, centerWeight);
    if (outside) {
      OutsideSphere(p, c, a);
    } else {
      InsideSphere(p, c, a);
    }
    return;
  }
  const Vec3 axis = direction == 1 ? Vec3(1, 0, 0) : direction == 3 ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const Vec3 c0 = Apply(m, center - axis * h, centerWeight);
  const Vec3 c1 = Apply(m, center + axis * h, centerWeight);
  const Vec3 d = c1 - c0;
  const Vec3 v = p - c0;
  const float t2 = Vec3::Dot(d, v);
  const float dd = d.SquaredLength();
  // Comparing t2 with dd finds the nearest part of the segment without dividing. For d (2,0,0) and
  // v (1,3,0), t2 is 2 and dd is 4, so the side of the capsule applies with offset (0,3,0).
  if (t2 <= 0.0f) {
    if (outside) {
      OutsideSphere(p, c0, a);
    } else {
      InsideSphere(p, c0, a);
    }
  } else if (t2 >= dd) {
    if (outside) {
      OutsideSphere(p, c1, a);
    } else {
      InsideSphere(p, c1, a);
    }
  } else if (dd > 0.0f) {
    const Vec3 q2 = v - d * (t2 / dd);
    const float len2 = q2.SquaredLength();
    if (outside ? (len2 > 0.0f && len2 < a * a) : len2 > a * a) {
      const float len = q2.Length();
      p = p + q2 * ((a - len) / len);
    }
  }
}

bool DynamicBoneColliderManager::Register(const GameObject* object,
                                          const std::vector<std::shared_ptr<DynamicBoneCollider>>& colliders) {
  if (colliders.empty() || entries_.count(object)) return false;
  entries_[object] = colliders;
  return true;
}

bool DynamicBoneColliderManager::Unregister(const GameObject* object) { return entries_.erase(object) != 0; }

void DynamicBoneColliderManager::ResolveParticle(Vec3& position, const std::vector<std::string>& names,
                                                 float particleRadius) {
  for (auto& entry : entries_) {
    const std::string& name = entry.first ? entry.first->name : std::string();
    bool named = false;
    for (const std::string& n : names) named = named || n == name;
    if (!named) continue;
    // Each collider sees the position left by the one before it, so the order matters where shapes
    // overlap.
    for (auto& collider : entry.second)
      if (collider) collider->ResolveParticle(position, particleRadius);
  }
}

}  // namespace gxrender
