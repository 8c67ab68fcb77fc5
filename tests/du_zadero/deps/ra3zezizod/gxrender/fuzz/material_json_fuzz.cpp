// Bytes as a material document through both document readers, with a cache
// that finds no files and with none; then the prefixes, key, clone and
// slot operations of what was read.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <picojson.h>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/material_defs.h"
#include "gxrender/pbr_material.h"
#include "gxrender/report.h"
#include "gxrender/standard_material.h"

namespace {
void Quiet(const char*) {}

void Exercise(gxrender::BaseMaterial& material, gxrender::CCacheResourceManager* cache, gxrender::MetaScene* scene,
              const picojson::object& object) {
  material.LoadJson(cache, scene, "/nonexistent-dir", "", object);
  for (const auto& pass : material.m_passes) {
    pass->GetVertexPrefix();
    pass->GetFragmentPrefix();
    pass->GetProgramKey();
  }
  std::unique_ptr<gxrender::BaseMaterial> clone = material.Clone();
  std::map<std::string, gxrender::CTexture*> textures;
  clone->GetTextures(textures);
  clone->SetColor(1, 0, 0, 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gxrender::gx3d_set_log_callback(&Quiet);
  static gxrender::CCacheResourceManager cache(nullptr);
  picojson::value value;
  std::string error;
  try {
    picojson::parse(value, data, data + size, &error);
  } catch (const std::exception&) {
    return 0;  // picojson throws on numbers beyond the double range
  }
  if (!error.empty() || !value.is<picojson::object>()) return 0;
  const picojson::object& object = value.get<picojson::object>();
  gxrender::MetaScene scene;
  for (gxrender::CCacheResourceManager* manager : {&cache, static_cast<gxrender::CCacheResourceManager*>(nullptr)}) {
    gxrender::BasicPBRMaterial pbr;
    Exercise(pbr, manager, &scene, object);
    gxrender::CStandardMaterial standard;
    Exercise(standard, manager, manager ? &scene : nullptr, object);
  }
  return 0;
}
