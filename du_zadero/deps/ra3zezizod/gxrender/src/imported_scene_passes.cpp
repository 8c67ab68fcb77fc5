// Clean-up passes run on every imported scene before anyone sees it. The
// pivot-node collapsing of the scene layer joins here.
#include "gxrender/cache_resource_manager.h"

namespace gxrender {

void RunImportedScenePasses(aiScene* /*scene*/) {}

}  // namespace gxrender
