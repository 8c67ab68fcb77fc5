// What the 3D renderer keeps per effect package once its 3D content was
// handed to the engine: the loaded metascene (if any), the package's render
// objects by model name, whether a sky box was set up, and the keys of the
// custom occluders it loaded (released with the package), whether its
// decoded data were released, and the models whose import failed with all
// data present (not retried every frame), and the sky box's last face
// images.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "de3rido/de3rido.h"
#include "effect3d/cube_face_store.h"

namespace dovoradad {
namespace ar {
namespace effect {

struct PackageScene {
  gxrender::MetaScene* metascene = nullptr;
  std::unordered_map<std::string, gx_render_object_t*> objects;
  bool hasSkyBox = false;
  std::vector<std::string> occluderKeys;
  // This package's set-up loaded the renderer's trousers occluder.
  bool ownsTrousersOccluder = false;
  // The package's shared decoded data were released (asynchronous loading;
  // legacy models release their module's own data apart).
  bool dataReleased = false;
  std::set<std::string> failedImports;
  // Models made from a legacy module's own file, not from the metascene:
  // releasing the metascene leaves them, so the package release destroys them.
  std::set<std::string> legacyModels;
  CubeFaceStore skyFaces;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
