// The 3D part of an effect package ("parts3d"): the metascene to load, the
// lights, the background behind the scene, the depth clear and the image
// sequences played on scene nodes, with the shared resource manager that
// loads their files. Every 3D module of the package points to it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "effect/module/json_read.h"
#include "effect/module/module_kinds.h"
#include "effect3d/gx3d_resource_manager.h"

namespace dovoradad {
class ZipManager;
namespace ar {
namespace effect {

enum GXBackgroundKind : int32_t {
  GX_BACKGROUND_NONE = 0,
  GX_BACKGROUND_IMAGE = 1,
  GX_BACKGROUND_COLOR = 2,
};

struct GXBackground {
  int32_t kind = GX_BACKGROUND_NONE;
  std::string imagePath;
  std::array<float, 4> color{{1.0f, 1.0f, 1.0f, 1.0f}};
  int32_t parsed = 0;
};

struct GXLight {
  std::array<float, 3> position{};
  std::array<float, 4> diffuse{};
  std::array<float, 4> specular{};
};

struct GXLightSet {
  bool enabled = true;
  std::array<float, 4> ambient{};
  std::vector<GXLight> lights;  // exactly three
};

// The defaults every "lights" read starts from.
GXLightSet DefaultLightSet();
// Reads a "lights" object over the defaults (short arrays logged).
void ReadLightSet(const Json& lights, GXLightSet& out);
// Reads a "background" object ("mode": "color" or "image") into `out`.
void ReadBackground(const Json& background, GXBackground& out);
// The package name joined with a path inside it ("/" added when missing).
std::string JoinPackagePath(const std::string& packageName, const std::string& path);

class GX3DPackage : public GX3DPackageLink {
 public:
  GX3DPackage(ZipManager* store, const std::string& packageName, bool synchronous);
  ~GX3DPackage() override;

  // Reads the "parts3d" object; always 0.
  int parseScene(const Json& parts3d);

  const std::string& packageName() const { return packageName_; }
  const std::vector<std::string>& modelNames() const { return modelNames_; }
  const GXLightSet& lightSet() const { return lights_; }
  bool hasNoMetaScene() const { return metaScenePath_.empty(); }
  const std::string& metaScenePath() const { return metaScenePath_; }
  GX3DResourceManager* resourceManager() const { return resources_.get(); }
  const std::shared_ptr<GX3DResourceManager>& sharedResourceManager() const { return resources_; }
  const GXBackground& background() const { return background_; }
  bool clearDepth() const { return clearDepth_; }
  bool isBackgroundParsed() const { return background_.parsed != 0; }

 private:
  GXBackground background_;
  GXLightSet lights_;
  std::string metaScenePath_;
  std::vector<std::string> modelNames_;
  std::shared_ptr<GX3DResourceManager> resources_;
  std::string packageName_;
  bool clearDepth_ = true;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad

namespace dovoradad {
namespace ar {
namespace effect {

// The package reader's "parts3d" step: a parsed GX3DPackage.
std::shared_ptr<GX3DPackageLink> MakeGX3DPackage(ZipManager* store, const std::string& packageName,
                                                 bool synchronous, const Json& parts3d);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
