// The default 3D micro-reshape package through the sticker engine (GL): the
// module of type 22 gets the render manager's face-mesh model, loads on the
// calling thread when the engine waits for materials, and the engine's 3D
// beauty-part entries list its groups and drive its weights into the model.
#include <gtest/gtest.h>

#include <cstring>

#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "effect/render/render_manager.h"
#include "effect/sticker/sticker_manager.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_module.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "micro_plastic_test_kit.h"

namespace micro_package_test {

using namespace dovoradad::ar::effect;

class MicroDefaultPackage : public dz_test::GLTest {};

GX3DMicroPlasticModule* MicroModuleOf(GXStickerManager& manager) {
  for (GXInsideBaseModule* module : manager.getPackageManager()->getAllModules())
    if (auto* micro = dynamic_cast<GX3DMicroPlasticModule*>(module)) return micro;
  return nullptr;
}

TEST_F(MicroDefaultPackage, BeautyPartsReachTheModuleAndTheModel) {
  const std::vector<float> defaults = FaceMeshModel().defaultVertices();
  ASSERT_GE(defaults.size(), 3u * micro_test::kFaceVertices) << "no default face mesh record";
  // The kinds' tables (a static library's load-time registration is not
  // linked by itself).
  RegisterModuleKinds(ModuleKinds());
  RegisterRenderKinds(RenderKinds());
  GXStickerManager manager;
  manager.setWaitingMaterialLoaded(true);
  const std::string description =
      std::string(R"({"version": "3.0", "stickerType": "3DMicroPlastic",
                      "3dMicroPlastic": {"defaultParts": )") + micro_test::kDocument + "}}";
  const std::string zip = dz_test::ZipOf({{"micro/micro.json", description},
                                          {"micro/face.fbx", micro_test::FaceFbx(defaults, 0.01f)},
                                          {"micro/dic.txt", "0:0\n"}});
  ASSERT_EQ(manager.loadDefaultMicroPackage("", zip.data(), static_cast<int64_t>(zip.size())), 0);
  GX3DMicroPlasticModule* module = MicroModuleOf(manager);
  ASSERT_NE(module, nullptr);
  auto* model = dynamic_cast<FaceMeshModel*>(manager.getRenderManager(false)->getRenderer(22));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(module->getModel(), model);
  EXPECT_EQ(module->getStatus(), 1);  // loaded on this thread
  EXPECT_EQ(model->faceSubMeshIndex(), 0);

  gx_effect_3d_beauty_part_t* parts = nullptr;
  int count = 0;
  ASSERT_EQ(manager.getMicroParts(&parts, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(parts[0].name, "lift");
  EXPECT_EQ(parts[0].part_index, 0);
  EXPECT_EQ(parts[0].strength_min, 0.0f);
  EXPECT_EQ(parts[0].strength_max, 1.0f);
  EXPECT_FALSE(manager.isMicroReshapeActive());

  gx_effect_3d_beauty_part_t request = parts[0];
  request.strength = 0.75f;
  EXPECT_EQ(manager.setMicroWeights(&request, 1), 0);
  EXPECT_TRUE(manager.isMicroReshapeActive());
  float weight = 0.0f;
  ASSERT_EQ(model->getBlendShapeWeight(0, 0, &weight), 0);
  EXPECT_FLOAT_EQ(weight, 0.75f);
  // The by-name entry of the package manager names group "M_FaceMesh".
  EXPECT_EQ(manager.getPackageManager()->setMicroMeshWeight("up", 1.0f), -4);
}

}  // namespace micro_package_test
