// Scene documents: one game object with its transform, mesh and skinned
// renderers, materials, light, spring bones, colliders and particle
// renderer.
#include <memory>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/dynamic_bone.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/meta_scene.h"
#include "gxrender/meta_scene_parser.h"
#include "gxrender/particlesystem/particle_system.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/pbr_material.h"
#include "gxrender/report.h"
#include "gxrender/standard_material.h"
#include "gxrender/toon_material.h"
#include "scene_json.h"

namespace gxrender {

using namespace scenejson;

// Fills the object and records what can only be settled later: child indices, sockets and lights.
// On false the object is only partly read and the caller must drop those records and dispose of
// it. A renderer that fails ends the read before bones, colliders, light and particles are looked
// at.
bool MetaSceneParser::ParseGameObject(GameObject& object, const picojson::object& json) {
  if (const std::string* s = Text(json, "name")) object.name = *s;
  Int(json, "instanceId", &object.objectId);
  Int(json, "parent", &object.parentIndex);
  float v[4];
  if (FloatsN(json, "rotation", v, 4)) {
    // The document gives x, y, z, w while Quat takes w first, so [0, 0, 0, 1] becomes Quat(1, 0,
    // 0, 0).
    object.rotation = Quat(v[3], v[0], v[1], v[2]);
    object.MarkTransformChanged();
  }
  if (FloatsN(json, "scale", v, 3)) {
    object.scale = Vec3(v[0], v[1], v[2]);
    object.MarkTransformChanged();
  }
  if (FloatsN(json, "translation", v, 3)) {
    object.translation = Vec3(v[0], v[1], v[2]);
    object.MarkTransformChanged();
  }
  Bool(json, "particlesocket", &object.socket);
  Int(json, "skinnedmeshinstance", &object.skinnedObjectId);
  // Needs both the name and the skinned mesh instance, so it has to stay below the lines that read
  // them.
  if (object.socket) scene_->AddParticleSocket(object.skinnedObjectId, object.name);
  std::vector<double> children;
  if (LeadingNumbers(json, "children", &children) && !children.empty()) {
    std::vector<int64_t> indices;
    for (double d : children) indices.push_back(dz::saturate_f64_to_i32(d));
    // The objects these indices mean may not have been parsed yet, so they wait here for
    // LinkParents. The table keeps a plain pointer to the object.
    child_table_.emplace_back(&object, std::move(indices));
  }
  // The renderer's shared material object decides whether the object needs
  // a shadow map.
  auto takeShadowFlag = [&object](const MeshRenderer& r) {
    // -1 is the key under which ReadRendererMaterials stores the material. Without one the flag
    // keeps its value; with both kinds of renderer, the skinned one is read later and decides.
    auto it = r.mMaterials.find(-1);
    if (it != r.mMaterials.end() && it->second) object.shadow = it->second->IsToonMaterial();
  };
  if (const picojson::object* renderer = Object(json, "meshrenderer")) {
    MeshRenderer* r = object.GetOrCreateMeshRenderer();
    if (!ParseMeshRenderer(*r, *renderer)) {
      GX3D_REPORT("==== de3rido error ==== create skin mesh renderer failed: %s", message_.c_str());
      return false;
    }
    takeShadowFlag(*r);
  }
  if (const picojson::object* renderer = Object(json, "skinnedmeshrenderer")) {
    MeshRenderer* r = object.GetOrCreateSkinnedMeshRenderer();
    if (!ParseSkinnedMeshRenderer(*r, object.objectId, *renderer)) {
      GX3D_REPORT("==== de3rido error ==== create skin mesh renderer failed: %s", message_.c_str());
      return false;
    }
    takeShadowFlag(*r);
  }
  if (const picojson::array* bones = Array(json, "dynamicbones")) {
    for (const picojson::value& element : *bones) {
      const picojson::object& boneJson = element.get<picojson::object>();
      auto bone = std::make_shared<DynamicBone>(&object);
      ParseDynamicBone(*bone, boneJson);
      object.AddDynamicBone(bone);
    }
  }
  if (const picojson::array* colliders = Array(json, "dynamicbonecolliders")) {
    for (const picojson::value& element : *colliders) {
      const picojson::object& colliderJson = element.get<picojson::object>();
      auto collider = std::make_shared<DynamicBoneCollider>(&object);
      ParseDynamicBoneCollider(*collider, colliderJson);
      object.AddCollider(collider);
    }
  }
  // Must follow the transform, because ParseLight copies the object's matrix, position and
  // direction instead of following later changes. Coming after the renderers, it also adds no
  // light for an object that has failed.
  if (const picojson::object* light = Object(json, "light")) ParseLight(object, *light);
  if (const picojson::object* particles = Object(json, "particlesystemrenderer")) {
    ParseParticleSystemRenderer(*object.GetOrCreateParticleSystemRenderer(), *particles);
  }
  return true;
}

// Looks in the scene first, so a static and an animated entity of the same mesh name share one
// asset. Returns null for an empty or refused name or when there is no cache.
std::shared_ptr<CAssimpMesh> MetaSceneParser::FindOrLoadMesh(const std::string& mesh) {
  std::shared_ptr<CAssimpMesh> asset = scene_->GetMeshAsset(mesh);
  if (!asset && !mesh.empty() && cache_ && SafeName(mesh)) asset = cache_->LoadSceneModel(scene_.get(), mesh, folder_);
  return asset;
}

// The first renderer to name a mesh creates its entity, and later ones share it. A mesh that
// cannot be found is not a failure: the renderer is left without an entity, its materials are
// still read, and they alone decide the result.
bool MetaSceneParser::ParseMeshRenderer(MeshRenderer& renderer, const picojson::object& json) {
  std::string mesh;
  if (const std::string* s = Text(json, "mesh")) mesh = *s;
  bool found = false;
  if (CMeshEntity* entity = scene_->FindMeshEntity(mesh)) {
    renderer.meshEntity = entity;
    found = true;
  } else {
    std::shared_ptr<CAssimpMesh> asset = FindOrLoadMesh(mesh);
    if (asset) {
      std::unique_ptr<CMeshEntity> entity(new CMeshEntity(asset, nullptr));
      // Ownership passes to the scene only when it accepts the entity; otherwise the unique_ptr
      // frees it and the renderer's pointer is not set.
      if (scene_->AddMeshEntity(mesh, entity.get())) renderer.meshEntity = entity.release();
      found = true;
    }
  }
  if (found) {
    // The sub-mesh name is taken only together with a mesh; without one it is ignored.
    if (const std::string* s = Text(json, "submesh")) renderer.mSubMeshName = *s;
  }
  return ReadRendererMaterials(renderer, json, false);
}

bool MetaSceneParser::ParseSkinnedMeshRenderer(MeshRenderer& renderer, int32_t instanceId,
                                               const picojson::object& json) {
  std::string mesh;
  if (const std::string* s = Text(json, "skinnedmesh")) mesh = *s;
  bool found = false;
  if (CAnimatedMeshEntity* entity = scene_->FindAnimatedEntity(mesh)) {
    renderer.meshEntity = entity;
    found = true;
  } else {
    std::shared_ptr<CAssimpMesh> asset = FindOrLoadMesh(mesh);
    if (asset) {
      std::unique_ptr<CAnimatedMeshEntity> entity(new CAnimatedMeshEntity(asset, nullptr));
      // Only the renderer that creates the entity is recorded as its owner; later sharers are not.
      // ForgetSubtree clears this pointer if that renderer's object is dropped.
      entity->skinnedRenderer = dynamic_cast<SkinnedMeshRenderer*>(&renderer);
      if (scene_->AddAnimatedEntity(mesh, entity.get())) renderer.meshEntity = entity.release();
      found = true;
    }
  }
  // Recorded even if the mesh was not found. UpdateParticleSockets uses it to get from a socket's
  // instance id to the mesh name.
  scene_->SetInstanceMesh(instanceId, mesh);
  if (found) {
    if (const std::string* s = Text(json, "submesh")) {
      renderer.mSubMeshName = *s;
      // Gives the sockets of this mesh their reference node; the first sub-mesh set for the mesh
      // stays.
      scene_->SetMeshSubMesh(mesh, *s);
    }
  }
  return ReadRendererMaterials(renderer, json, true);
}

bool MetaSceneParser::ReadRendererMaterials(MeshRenderer& renderer, const picojson::object& json, bool skinned) {
  if (const picojson::object* def = Object(json, "materialdef")) {
    std::unique_ptr<LegacyMaterial> material(new LegacyMaterial());
    ParseLegacyMaterial(*def, *material);
    material->skinned = skinned ? 1 : 0;
    // Legacy materials live in a map of their own, so this one can stand beside a material stored
    // by the sections below.
    renderer.mLegacyMaterials[-1] = std::move(material);
  }
  auto store = [&](std::unique_ptr<BaseMaterial> material) {
    material->m_skinned = skinned;
    // The three sections below all write this slot, so the last one present wins and the earlier
    // material is freed: with both materialdef2 and materialdef3, the toon material remains.
    renderer.mMaterials[-1] = std::move(material);
  };
  if (const picojson::object* def = Object(json, "materialdef2")) {
    std::unique_ptr<BaseMaterial> material(new BasicPBRMaterial());
    material->LoadJson(cache_, scene_.get(), folder_, message_, *def);
    store(std::move(material));
  }
  if (const picojson::object* def = Object(json, "cstandardmaterial")) {
    std::unique_ptr<BaseMaterial> material(new CStandardMaterial());
    material->LoadJson(cache_, scene_.get(), folder_, message_, *def);
    store(std::move(material));
  }
  if (const picojson::object* def = Object(json, "materialdef3")) {
    // Kept as a ToonMaterial until its passes have been changed, since store takes it as a
    // BaseMaterial.
    std::unique_ptr<ToonMaterial> material(new ToonMaterial());
    material->LoadJson(cache_, scene_.get(), folder_, &message_, *def);
    // Toon passes of scene documents draw without the depth test.
    for (auto& pass : material->m_passes) {
      if (pass) pass->m_disableDepthTest = true;
    }
    store(std::move(material));
  }
  // Success means that no message has been recorded; a renderer without any material section also
  // passes if message_ is empty.
  return message_.empty();
}

CTexture* MetaSceneParser::LoadLegacyTexture(const picojson::object& json, const char* key) {
  const std::string* name = Text(json, key);
  // An absent or empty name is an ordinary case and stops before SafeName, which would report it.
  if (!name || name->empty() || !cache_ || !SafeName(*name)) return nullptr;
  return cache_->LoadTexture(scene_.get(), *name, folder_);
}

void MetaSceneParser::ParseLegacyMaterial(const picojson::object& json, LegacyMaterial& m) {
  // Document defaults, which differ from an imported model's.
  const float white[4] = {1, 1, 1, 1};
  // The defaults have to be written before the document is read, because keys that are absent
  // leave their fields untouched.
  std::copy(white, white + 4, m.ambient);
  std::copy(white, white + 4, m.diffuse);
  std::copy(white, white + 4, m.specular);
  std::fill(m.emissive, m.emissive + 4, 0.0f);
  std::fill(m.tint, m.tint + 4, 0.5f);
  m.shininess = 32.0f;
  m.reflectivity = 1.0f;
  m.twoSided = 0;
  m.alphaTestRef = 0.0f;
  m.uvScale = 1.0f;
  m.uvScroll[0] = m.uvScroll[1] = 0.0f;
  const float tiling[4] = {1, 1, 0, 0};
  std::copy(tiling, tiling + 4, m.diffuseTilingOffset);
  m.autoFallBack = true;
  m.skinned = 0;

  if (const std::string* s = Text(json, "name")) m.name = *s;
  m.diffuseTexture = LoadLegacyTexture(json, "diffusemap");
  m.specularTexture = LoadLegacyTexture(json, "specularmap");
  m.emissiveTexture = LoadLegacyTexture(json, "emissivemap");
  m.normalTexture = LoadLegacyTexture(json, "bumpmap");
  m.reflectionTexture = LoadLegacyTexture(json, "reflectionmap");
  if (const std::string* cube = Text(json, "textureCubeMap")) {
    if (!cube->empty() && SafeName(*cube)) {
      m.cubeMapTexture = cache_ ? cache_->LoadCubeTexture(*cube, folder_, false) : nullptr;
      if (!m.cubeMapTexture) GX3D_REPORT("==== de3rido error ==== load texture failed: %s", cube->c_str());
    }
  }
  m.reflectionMaskTexture = LoadLegacyTexture(json, "reflectionMask");
  Bool(json, "autoFallBack", &m.autoFallBack);
  FloatsN(json, "ambient_matcolor", m.ambient, 4);
  FloatsN(json, "diffuse_matcolor", m.diffuse, 4);
  FloatsN(json, "specular_matcolor", m.specular, 4);
  FloatsN(json, "emissive_matcolor", m.emissive, 4);
  FloatsN(json, "tint_color", m.tint, 4);
  Float(json, "shininess", &m.shininess);
  Float(json, "reflectionfactor", &m.reflectivity);
  int32_t doubleFace = 0;
  // Any number other than zero counts as two-sided, so 2 is stored as 1.
  if (Int(json, "doubleface", &doubleFace)) m.twoSided = doubleFace != 0 ? 1 : 0;
  Float(json, "alphatestref", &m.alphaTestRef);
  Float(json, "scaleuv", &m.uvScale);
  float u = 0, v = 0;
  // Scrolling needs both numbers: with u_scroll alone, both components stay at 0.
  if (Float(json, "u_scroll", &u) && Float(json, "v_scroll", &v)) {
    m.uvScroll[0] = u;
    m.uvScroll[1] = v;
  }
  FloatsN(json, "diffuse_st", m.diffuseTilingOffset, 4);
  if (const std::string* s = Text(json, "shader")) m.shaderName = *s;
  static const std::pair<const char*, int32_t> kBlendKinds[] = {{"particles/additive", 1},
                                                                {"particle_add_uvanimation", 1},
                                                                {"particles/alpha blended", 2},
                                                                {"particles/multiply", 3},
                                                                {"particles/alpha blended premultiply", 4}};
  // Names are compared whole, so "particles/alpha blended premultiply" gives 4 and not the 2 of
  // its shorter namesake. A shader that is not in the table keeps 0.
  m.blendMode = 0;
  for (const auto& kind : kBlendKinds) {
    if (m.shaderName == kind.first) m.blendMode = kind.second;
  }
  // This is a search for a part of the name and is case-sensitive: "unlit/transparent" sets the
  // flag, "Unlit/Transparent" does not. It does not depend on blendMode.
  m.transparent = m.shaderName.find("transparent") != std::string::npos;
}

void MetaSceneParser::ParseLight(GameObject& object, const picojson::object& json) {
  gxrender::Light* light = object.GetOrCreateLight();
  static const std::pair<const char*, int32_t> kTypes[] = {{"directional", 1}, {"point", 2}, {"spot", 3}};
  Word(json, "type", kTypes, &light->type);
  // Without four colour numbers the light stays white.
  std::vector<double> color;
  // A colour of three numbers is ignored as a whole, and numbers after the fourth are not used.
  if (LeadingNumbers(json, "color", &color) && color.size() >= 4) {
    for (int i = 0; i < 4; ++i) light->color[i] = dz::saturate_f64_to_f32(color[size_t(i)]);
  }
  // These are set before reading so that a light with missing keys gets the same values whatever
  // the object held.
  light->intensity = 1.0f;
  light->intensityMultiplier = 1.0f;
  light->range = 10.0f;
  light->angleRange = 30.0f;
  Float(json, "intensity", &light->intensity);
  Float(json, "intensitymultiplier", &light->intensityMultiplier);
  Float(json, "range", &light->range);
  Float(json, "anglerange", &light->angleRange);
  light->transform = object.GetLocalMatrix();
  light->position = object.translation;
  // (0, 0, -1) turned by the object's rotation.
  const Quat& q = object.rotation;
  // This is the third column of the rotation matrix, negated, and it takes the quaternion to be of
  // unit length. No rotation gives (0, 0, -1); a quarter turn about y, with w and y both about
  // 0.7071, gives (-1, 0, 0).
  light->direction = Vec3(-2.0f * (q.x * q.z + q.w * q.y), -2.0f * (q.y * q.z - q.w * q.x),
                          -(1.0f - 2.0f * (q.x * q.x + q.y * q.y)));
  // The object keeps the light; this list only lets ReadScene copy it into a record at the end.
  lights_.push_back(light);
}

// No defaults are set here, unlike for colliders, so values missing from the document stay as the
// DynamicBone constructor left them.
void MetaSceneParser::ParseDynamicBone(DynamicBone& bone, const picojson::object& json) {
  Float(json, "updaterate", &bone.updateRate);
  if (const std::string* s = Text(json, "rootbonename")) bone.rootBoneName = *s;
  Float(json, "damping", &bone.damping);
  Float(json, "elasticity", &bone.elasticity);
  Float(json, "stiffness", &bone.stiffness);
  Float(json, "inert", &bone.inert);
  Float(json, "radius", &bone.radius);
  if (const picojson::array* names = Array(json, "colliders")) {
    // A colliders array replaces the list even when it is empty. Reading ends at the first element
    // that is not a string: ["a", 3, "b"] leaves only "a".
    bone.colliderNames.clear();
    for (const picojson::value& v : *names) {
      if (!v.is<std::string>()) break;
      bone.colliderNames.push_back(v.get<std::string>());
    }
  }
  if (const picojson::array* g = Array(json, "gravity")) {
    // Exactly three numbers are needed; a longer or mixed array leaves the gravity unchanged. The
    // test also comes before get<double>, which must not be used on an element of another type.
    if (g->size() == 3 && LeadingNumbers(*g).size() == 3) {
      bone.gravity = Vec3(dz::saturate_f64_to_f32((*g)[0].get<double>()), dz::saturate_f64_to_f32((*g)[1].get<double>()),
                          dz::saturate_f64_to_f32((*g)[2].get<double>()));
    }
  }
}

void MetaSceneParser::ParseDynamicBoneCollider(DynamicBoneCollider& collider, const picojson::object& json) {
  // Set before reading, so absent keys end up with these values. centerWeight has no key here and
  // stays 1.
  collider.direction = 1;
  collider.bound = 1;
  collider.radius = 0.0f;
  collider.height = 0.0f;
  collider.center = Vec3();
  collider.centerWeight = 1.0f;
  Int(json, "direction", &collider.direction);
  Int(json, "bound", &collider.bound);
  Float(json, "radius", &collider.radius);
  Float(json, "height", &collider.height);
  if (const picojson::array* c = Array(json, "center")) {
    // Any element that is not a number leaves the centre at the origin.
    if (c->size() >= 3 && LeadingNumbers(*c).size() == c->size()) {
      collider.center = Vec3(dz::saturate_f64_to_f32((*c)[0].get<double>()),
                             dz::saturate_f64_to_f32((*c)[1].get<double>()),
                             dz::saturate_f64_to_f32((*c)[2].get<double>()));
    }
  }
}

// A renderer takes its system either from the cache by path or from a definition inside its own
// section. The path decides: with more than five characters the inline definition is not looked
// at, even if the cache finds nothing.
void MetaSceneParser::ParseParticleSystemRenderer(ParticleSystemRenderer& renderer, const picojson::object& json) {
  std::string path;
  if (const std::string* s = Text(json, "particlesystem")) path = *s;
  if (path.size() > 5) {
    ParticleSystemBase* found = cache_ ? cache_->FindParticleSystem(cache_->GetCurrentPak(), path) : nullptr;
    // true marks the system as shared, so ForgetSubtree leaves its queued sub-emissions alone when
    // the object goes. The cast gives null for a missing system or one of another kind, and the
    // renderer then gets none.
    if (auto* system = dynamic_cast<ParticleSystem*>(found)) renderer.SetParticleSystem(system, true);
    return;
  }
  if (const picojson::object* def = Object(json, "particlesystemdef")) {
    std::unique_ptr<ParticleSystem> system(new ParticleSystem(std::string()));
    ParseParticleSystem(*def, *system);
    // false makes the renderer the owner, which is why the unique_ptr releases the system here.
    // Its queued sub-emissions must then be forgotten when the object is dropped.
    renderer.SetParticleSystem(system.release(), false);
  }
}

}  // namespace gxrender
