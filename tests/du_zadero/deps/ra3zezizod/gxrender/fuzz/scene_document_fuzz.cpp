// Bytes as a scene document and as a material side document, read with a
// cache on a null extension probe whose folder is an empty temporary
// directory (so no texture or model ever loads and no GL is touched); then
// the finished scene's searches, bounds and drop. The target changes the
// working directory on its first input: give libFuzzer absolute corpus paths.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/meta_scene.h"
#include "gxrender/meta_scene_parser.h"
#include "gxrender/report.h"

namespace {

void QuietScene(const char*) {}

// Removed again when the run ends (libFuzzer leaves through exit), so that
// runs in fork mode do not leave an empty folder behind each.
std::string& EmptyFolderName() {
  static std::string name;
  return name;
}

void RemoveEmptyFolder() { rmdir(EmptyFolderName().c_str()); }

const std::string& EmptyFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/gx_scene_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return std::string("/nonexistent-dir");
    EmptyFolderName() = made;
    std::atexit(RemoveEmptyFolder);
    return std::string(made);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gxrender::gx3d_set_log_callback(&QuietScene);
  // Buffer reads resolve names against the working directory: an empty one.
  static const bool moved = chdir(EmptyFolder().c_str()) == 0;
  (void)moved;
  static gxrender::CCacheResourceManager* cache = new gxrender::CCacheResourceManager(nullptr);
  const char* text = reinterpret_cast<const char*>(data);
  {
    gxrender::MetaSceneParser parser(cache);
    int result = 0;
    std::unique_ptr<gxrender::MetaScene> scene(parser.LoadSceneFromBuffer(text, size, &result));
    if (scene) {
      scene->FindGameObject("a/b");
      scene->FindGameObjectById(1);
      scene->GetRoot(0);
      scene->IsReady();
      scene->ComputeBounds();
    }
  }
  {
    gxrender::MetaSceneParser parser(cache);
    std::vector<gxrender::LegacyMaterial*> materials;
    parser.LoadMaterialsFromBuffer(text, size, &materials);
    for (gxrender::LegacyMaterial* m : materials) delete m;
  }
  // Registered particle systems accumulate by path: drop them now and then.
  static int runs = 0;
  if (++runs % 256 == 0) cache->ReleaseAll();
  return 0;
}
