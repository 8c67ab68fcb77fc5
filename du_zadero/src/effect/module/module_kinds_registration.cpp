// The module kinds of the library, by module type id. One line per kind, in
// ascending type order; a kind's component is added to dz_effect_kinds.
#include "beautify/beautify_module.h"
#include "effect/module/inside_sound_module.h"
#include "effect/module/module_kinds.h"
#include "effect/module/module_types.h"
#include "effect/render/render_manager.h"
#include "effect3d/animal3d_sticker_module.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/micro_plastic_module.h"
#include "effect3d/scene3d_modules.h"
#include "effect_filter/filter_module.h"
#include "face_effects/deformation_module.h"
#include "face_effects/face_exchange_module.h"
#include "face_effects/face_matting_module.h"
#include "face_effects/face_stretch_module.h"
#include "makeup/face_morph_module.h"
#include "mask_effects/background_edge_module.h"
#include "mask_effects/head_animation_module.h"
#include "mask_effects/person_clone_module.h"
#include "mask_effects/segment_sticker_module.h"
#include "mask_fill/mask_fill_module.h"
#include "sparkle/sparkle_module.h"
#include "sticker2d/sticker2d_module.h"
#include "tryon/tryon_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

template <typename Module>
GXInsideBaseModule* Make(const GXModuleArgs& args) {
  return new Module(args.zipManager, args.packageManager);
}

// Kinds that keep the package name they are made for.
template <typename Module>
GXInsideBaseModule* MakeNamed(const GXModuleArgs& args) {
  return new Module(args.zipManager, args.packageManager, args.packageName);
}

// The micro-reshape module drives the render manager's face-mesh model (the
// kind renderer of its type); without a render manager it gets none and
// refuses to load.
GXInsideBaseModule* MakeMicroPlastic(const GXModuleArgs& args) {
  FaceMeshModel* model = nullptr;
  if (args.packageManager)
    if (auto* render = dynamic_cast<GXRenderManager*>(args.packageManager->getRenderManager()))
      model = dynamic_cast<FaceMeshModel*>(render->getRenderer(kMicroPlasticType));
  auto* module = new GX3DMicroPlasticModule(args.zipManager, args.packageManager, model);
  module->setPackageName(args.packageName);
  module->setWaitForMaterial(args.packageManager &&
                             args.packageManager->getWaitingMaterialLoaded());
  return module;
}

GXInsideBaseModule* MakeTryOn(const GXModuleArgs& args) {
  return new GXInsideTryOnModule(args.zipManager, args.packageManager, args.packageName);
}

}  // namespace

void RegisterModuleKinds(ModuleKindRegistry& registry) {
  registry.add(0, &Make<GXInside2DStickerModule>);
  registry.add(1, &Make<GXInsideSoundModule>);
  registry.add(2, &Make<GXInsideBeautifyModule>);
  registry.add(3, &Make<GXInsideFilterModule>);
  registry.add(4, &Make<GXInsideDeformationModule>);
  registry.add(5, &Make<GXInsideFaceMorphModule>);
  registry.add(6, &Make<GXInsideBackgroundEdgeModule>);
  registry.add(7, &MakeNamed<GXInside3DStickerModule>);
  registry.add(8, &MakeNamed<GXInsideParticleModule>);
  registry.add(9, &MakeNamed<GXInsideAvatarModule>);
  registry.add(10, &Make<GXInsideFaceExchangeModule>);
  registry.add(11, &Make<GXFaceMattingModule>);
  registry.add(12, &MakeNamed<GXInsideSkyBoxModule>);
  registry.add(14, &Make<GXInsideFaceStretchModule>);
  registry.add(15, &Make<GXDoubleGangerModule>);
  registry.add(16, &Make<GXMaskFillModule>);
  registry.add(17, &Make<GXInsideHeadAnimationModule>);
  registry.add(18, &MakeNamed<GX3DFaceMatteModule>);
  registry.add(19, &MakeTryOn);
  registry.add(21, &Make<GXInsideSegmentModule>);
  registry.add(22, &MakeMicroPlastic);
  registry.add(23, &MakeNamed<GX3DFaceMeshStickerModule>);
  registry.add(24, &MakeNamed<GX3DCatStickerModule>);
  registry.add(25, &MakeNamed<GX3DDogStickerModule>);
  registry.add(26, &MakeNamed<GXInside3DShoesModule>);
  registry.add(27, &MakeNamed<GXInside3DWristModule>);
  registry.add(28, &Make<GXSparkleFilterModule>);
  // The "parts3d" step of the package reader.
  SetPackage3DMaker(&MakeGX3DPackage);
}

namespace {
// Fills the process-wide table at load time (this file is kept by the
// library's whole-archive link, and by every user of RegisterModuleKinds).
[[maybe_unused]] const bool kKindsRegistered = (RegisterModuleKinds(ModuleKinds()), true);
}  // namespace

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad

// A program that takes this component from its archive names this symbol to
// the linker (the component's link option): nothing else need reach this
// file, and without it the linker would drop the file with its load-time
// registration (which symbols happen to reach it differs between compilers).
extern "C" void dz_keep_module_kinds() {}
