// The render kinds of the library, by module type id: one line per kind, in
// ascending type order; a kind's component is added to
// dz_effect_render_kinds. Types without a line get no render instance
// ("Unsupported instance type for now.").
#include "beautify/beautify_module.h"
#include "beautify/mask/mask_render.h"
#include "effect/render/mask_render_link.h"
#include "effect/render/render_kinds.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/sticker3d_renderer.h"
#include "effect_filter/filter_renderer.h"
#include "face_effects/deformation_renderer.h"
#include "face_effects/face_exchange_renderer.h"
#include "face_effects/face_matting_renderer.h"
#include "face_effects/face_stretch_renderer.h"
#include "makeup/face_morph_render_instance.h"
#include "sticker2d/sticker2d_renderer.h"
#include "mask_effects/background_edge_renderer.h"
#include "mask_effects/head_animation_renderer.h"
#include "mask_effects/person_clone_renderer.h"
#include "mask_effects/segment_sticker_renderer.h"
#include "mask_fill/mask_fill_renderer.h"
#include "sparkle/sparkle_renderer.h"
#include "tryon/tryon_renderer.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

std::unique_ptr<GXKindRenderer> MakeTryOnRenderer(const GXRenderKindArgs&) {
  return std::make_unique<TryOnRenderer>();
}

std::shared_ptr<GXMaskRenderLink> MakeMaskRender() {
  return std::make_shared<beautify::MaskRender>();
}

}  // namespace

void RegisterRenderKinds(RenderKindRegistry& registry) {
  // 0 2D sticker: one renderer for the render manager's whole life.
  registry.add(0, &MakeSticker2DRenderer, -1, true);
  // 2 beautify: the render manager's inner beautify handle, made with it.
  registry.add(2, &MakeInnerBeautifyHandle, -1, true);
  // 3 colour filter: one renderer for the render manager's whole life.
  registry.add(3, &MakeFilterRenderer, -1, true);
  // 4 deformation: one renderer for the render manager's whole life.
  registry.add(4, &MakeDeformationRenderer, -1, true);
  // 5 makeup: one renderer for the render manager's whole life.
  registry.add(5, &MakeFaceMorphKindRenderer, -1, true);
  // 6 background edge: one renderer for the render manager's whole life.
  registry.add(6, &MakeBackgroundEdgeRenderer, -1, true);
  // 3D kinds: one 3D renderer (slot 7) for the render manager's whole life.
  for (const int type3D : {7, 8, 9, 12, 18, 23, 24, 25, 26, 27})
    registry.add(type3D, &MakeSticker3DRenderer, 7, true);
  // 10 face exchange: one renderer for the render manager's whole life.
  registry.add(10, &MakeFaceExchangeRenderer, -1, true);
  // 11 face matting: one renderer for the render manager's whole life.
  registry.add(11, &MakeFaceMattingRenderer, -1, true);
  // 14 face stretch: one renderer for the render manager's whole life.
  registry.add(14, &MakeFaceStretchRenderer, -1, true);
  // 15 person clone: made by the sticker manager, handed to its render
  // manager every frame.
  registry.add(15, &MakePersonCloneRenderer);
  // 16 mask fill: made at the first mask-fill instance.
  registry.add(16, &MakeMaskFillRenderer);
  // 17 head animation: made at the first head-animation instance.
  registry.add(17, &MakeHeadAnimationRenderer);
  // 19 try-on: one renderer for the render manager's whole life.
  registry.add(19, &MakeTryOnRenderer, -1, true);
  // 21 segment sticker: made at the first segment-sticker instance.
  registry.add(21, &MakeSegmentStickerRenderer);
  // 22 3D micro-reshape: the render manager's face-mesh model, made with it
  // (and again when missing at the kind's first instance).
  registry.add(22, &MakeFaceMeshModel, -1, true);
  // 28 sparkle: made at the first sparkle instance.
  registry.add(28, &MakeSparkleRenderer);
}

namespace {
// Fills the process-wide table at load time (this file is kept by the
// library's whole-archive link, and by every user of RegisterRenderKinds).
[[maybe_unused]] const bool kRenderKindsRegistered =
    (RegisterRenderKinds(RenderKinds()), true);
// The mask renderer behind every render manager's mask interface.
[[maybe_unused]] const bool kMaskRenderInstalled = (SetMaskRenderMaker(&MakeMaskRender), true);
}  // namespace

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad

// A program that takes this component from its archive names this symbol to
// the linker (the component's link option): nothing else need reach this
// file, and without it the linker would drop the file with its load-time
// registration (which symbols happen to reach it differs between compilers).
extern "C" void dz_keep_render_kinds() {}
