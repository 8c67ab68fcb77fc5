// Per render handle: the named legacy programs, the particle programs, the
// generated-program cache, and the selection of a material's program by
// its shader name with fall-backs. GL thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "gxrender/shader.h"

namespace gxrender {

class BaseMaterial;
class CShaderCache;
struct LegacyMaterial;
struct StandardMaterialDef;
struct ToonMaterialDef;

class CShaderMgr {
 public:
  CShaderMgr();
  CShaderMgr(const CShaderMgr&) = delete;
  CShaderMgr& operator=(const CShaderMgr&) = delete;
  virtual ~CShaderMgr();

  // Built on first request and kept, also when the build failed; never null.
  CShader* GetSkinningShader();
  CShader* GetDefaultParticleShader();
  CShader* GetDiffSpecEnvShader();
  CShader* GetDiffSpecEnvFaceMeshShader();
  CShader* GetDiffSpecBumpEnvShader();
  CShader* GetDiffSpecEnvLightShader();
  CShader* GetDiffSpecBumpEnvLightShader();
  CShader* GetSkinDiffSpecEnvShader();
  CShader* GetSkinDiffSpecEnvFaceMeshShader();
  CShader* GetSkinDiffSpecBumpEnvShader();
  CShader* GetSkinDiffSpecEnvLightShader();
  CShader* GetSkinDiffSpecBumpEnvLightShader();

  // Null (reported) for a name outside the particle table.
  CShader* GetParticleShader(const std::string& name);

  bool SelectLegacyProgram(LegacyMaterial* material, bool log);
  bool SelectStandardProgram(StandardMaterialDef* def, int directional_lights, int point_lights, bool log);
  bool SelectToonProgram(ToonMaterialDef* def, int directional_lights, int point_lights, bool log);
  bool BuildPassPrograms(BaseMaterial* material, int directional_lights, int point_lights);
  CShaderCache* GetShaderCache();

  // Filled by the render handle when shadows are first needed.
  CShader* shadowGroundShader = nullptr;
  CShader* shadowDepthShader = nullptr;
  CShader* shadowSkinDepthShader = nullptr;

 private:
  enum Slot {
    kSkinning,
    kDefaultParticle,
    kDiffSpecEnv,
    kDiffSpecEnvFaceMesh,
    kDiffSpecBumpEnv,
    kDiffSpecEnvLight,
    kDiffSpecBumpEnvLight,
    kSkinDiffSpecEnv,
    kSkinDiffSpecEnvFaceMesh,
    kSkinDiffSpecBumpEnv,
    kSkinDiffSpecEnvLight,
    kSkinDiffSpecBumpEnvLight,
    kSlotCount
  };
  CShader* Get(Slot slot);

  CShader* slots_[kSlotCount] = {};
  std::unordered_map<std::string, std::shared_ptr<CShader>> particles_;
  CShaderCache* cache_ = nullptr;
};

}  // namespace gxrender
