// Clean-up passes run on every imported scene before anyone sees it.
#include "gxrender/cache_resource_manager.h"
#include "gxrender/pivot_collapse.h"

namespace gxrender {

void RunImportedScenePasses(aiScene* scene) {
  if (scene == nullptr) return;
  CollapseGeometricPivots(scene);
  PivotCollapseContext context;
  CollapsePivotChains(context, scene);
}

}  // namespace gxrender
