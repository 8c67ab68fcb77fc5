// Pieces the engine-interface tests share: a handle that destroys itself,
// render objects made without an import, and an avatar bridge that reports
// two eye objects.
#pragma once

#include <memory>
#include <vector>

#include "de3rido/de3rido.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"

namespace de3rido_test {

struct HandleDeleter {
  void operator()(gx_render_handle_t* h) const { gx_destroy_render_handle(h); }
};
using Handle = std::unique_ptr<gx_render_handle_t, HandleDeleter>;

// An object over a node the test owns (no scene), listed in the handle.
inline gx_render_object_t* AddNodeObject(gx_render_handle_t* handle, const char* name,
                                         std::vector<std::unique_ptr<gxrender::GameObject>>& nodes) {
  nodes.emplace_back(new gxrender::GameObject(nullptr));
  auto* object = new gx_render_object_t();
  object->name = name;
  object->game_object = nodes.back().get();
  handle->render_objects.push_back(object);
  return object;
}

// Eye objects for every avatar: component k has offset offsets[k].
class TwoEyeBridge : public Face3DBridge {
 public:
  gx_render_object_t* eyes[2] = {nullptr, nullptr};
  gxrender::Mat4 offsets[2];
  std::vector<int> removed, created;
  void RemoveFace3DData(gx_render_object_t*, int slot) override { removed.push_back(slot); }
  int CreateFace3DDataForInstance(gx_render_object_t*, int slot) override {
    created.push_back(slot);
    return 0;
  }
  gx_render_object_t* GetComponent(gx_render_object_t*, int, int component, gxrender::Mat4* offset) override {
    if (offset) *offset = offsets[component];
    return eyes[component];
  }
};

// Models only go to the loader threads when they come with side materials:
// while one of these lives, every model has two ("opaque" and "glass").
class SideMaterials {
 public:
  SideMaterials() { gxrender::SetSideMaterialReader({&FromBytes, &FromFile}); }
  ~SideMaterials() { gxrender::SetSideMaterialReader({}); }

 private:
  static bool Two(std::vector<gxrender::LegacyMaterial*>* out) {
    for (const char* name : {"opaque", "glass"}) {
      out->push_back(new gxrender::LegacyMaterial());
      out->back()->name = name;
    }
    return true;
  }
  static bool FromBytes(gxrender::CCacheResourceManager*, const unsigned char*, uint32_t,
                        std::vector<gxrender::LegacyMaterial*>* out) {
    return Two(out);
  }
  static bool FromFile(gxrender::CCacheResourceManager*, const std::string&, const std::string&,
                       std::vector<gxrender::LegacyMaterial*>* out) {
    return Two(out);
  }
};

}  // namespace de3rido_test
