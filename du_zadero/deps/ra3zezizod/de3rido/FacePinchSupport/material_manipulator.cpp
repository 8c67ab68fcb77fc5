// Makeups, colour layers and colours of one manipulated material, and the
// bake that redraws its textures from the saved ones.
#include "FacePinchSupport/material_manipulator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "gxrender/base_material.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/report.h"
#include "gxrender/toon_material.h"

using gxrender::CTexture;

namespace {

// Asks the material for its whole texture map on each call, so the answer reflects the current
// state. A key that is not in the map gives null.
CTexture* NamedTexture(gxrender::BaseMaterial* material, const char* key) {
  std::map<std::string, CTexture*> textures;
  material->GetTextures(textures);
  auto it = textures.find(key);
  return it == textures.end() ? nullptr : it->second;
}

}  // namespace

namespace de3rido {

int32_t MakeupBlendTypeFromOption(int32_t option) {
  switch (option) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 6;
    case 3: return 5;
    case 4: return 7;
    default:
      GX3D_REPORT("==== de3rido error ==== blend option not supported: %d, return overlay directly.", option);
      return 2;
  }
}

// Saves the textures the material shows at this moment as the source of every later bake. If the
// material already shows another manipulator's bake, AdoptSavedTextures has to correct them before
// the first bake.
MaterialManipulator::MaterialManipulator(float anisotropy, gxrender::LegacyMaterial* legacy,
                                         gxrender::StandardMaterialDef* standard, gxrender::ToonMaterialDef* toon,
                                         gxrender::BaseMaterial* base)
    : bake_(anisotropy), legacy_(legacy), standard_(standard), toon_(toon), base_(base) {
  saved_main_ = MainTexture();
  saved_shade_ = ShadeTexture();
}

// The member bake_ is destroyed only after this body has run, so the material is pointed back at
// the saved textures while the baked ones still exist. The material must outlive the manipulator,
// as it is written to here.
MaterialManipulator::~MaterialManipulator() {
  makeups_.clear();
  // Put the saved textures back before the baked ones are deleted.
  if (legacy_ || standard_) SetMainTexture(saved_main_);
  if (toon_) {
    toon_->main_texture = saved_main_;
    toon_->shade_texture = saved_shade_;
  }
  if (base_) {
    if (saved_main_) base_->SetTexture("mainTexture", saved_main_);
    if (saved_shade_) base_->SetTexture("shadeTexture", saved_shade_);
  }
  layers_.clear();
}

const void* MaterialManipulator::material() const {
  if (legacy_) return legacy_;
  if (standard_) return standard_;
  if (toon_) return toon_;
  return base_;
}

void MaterialManipulator::AdoptSavedTextures(const MaterialManipulator& earlier) {
  saved_main_ = earlier.saved_main_;
  saved_shade_ = earlier.saved_shade_;
}

CTexture* MaterialManipulator::MainTexture() const {
  if (legacy_) return legacy_->diffuseTexture;
  if (standard_) return standard_->map;
  if (toon_) return toon_->main_texture;
  if (base_) return NamedTexture(base_, "mainTexture");
  return nullptr;
}

// Legacy and standard materials have no shade slot, so saved_shade_ stays null for them and the
// shade half of a bake is skipped.
CTexture* MaterialManipulator::ShadeTexture() const {
  if (legacy_ || standard_) return nullptr;
  if (toon_) return toon_->shade_texture;
  if (base_) return NamedTexture(base_, "shadeTexture");
  return nullptr;
}

void MaterialManipulator::SetMainTexture(CTexture* texture) {
  if (legacy_) legacy_->diffuseTexture = texture;
  else if (standard_) standard_->map = texture;
  else if (toon_) toon_->main_texture = texture;
  else if (base_) base_->SetTexture("mainTexture", texture);
}

void MaterialManipulator::SetShadeTexture(CTexture* texture) {
  if (toon_) toon_->shade_texture = texture;
  else if (base_) base_->SetTexture("shadeTexture", texture);
}

// All images are checked before the first texture is made, so a refused makeup leaves no partial
// record and uses up no id. The pixels are uploaded during the call, and the record keeps textures
// instead of the caller's pointers.
int MaterialManipulator::AddMakeup(const gx_makeup_t& makeup, bool bake) {
  if (makeup.images == nullptr || makeup.image_count < 1) {
    GX3D_REPORT("==== de3rido error ==== no images in makeup, skip and return");
    return -1;
  }
  // An image without pixels or with no area would upload from nowhere.
  for (int32_t i = 0; i < makeup.image_count; ++i) {
    const gx_makeup_image_t& image = makeup.images[i];
    if (image.pixels == nullptr || image.width < 1 || image.height < 1) {
      GX3D_REPORT("==== de3rido error ==== makeup image %d has no pixels or no size", i);
      return -1;
    }
  }
  const int32_t blend_type = MakeupBlendTypeFromOption(makeup.blend_option);
  MakeupRecord record;
  record.order = makeup.order;
  // The top byte is red and the lowest is alpha. For 0xFF8000FF the shifts 24, 16, 8 and 0 yield
  // 255, 128, 0 and 255, stored as 1.0, about 0.502, 0.0 and 1.0.
  for (int c = 0; c < 4; ++c) record.color[c] = float((makeup.color >> (24 - 8 * c)) & 255u) / 255.0f;
  // A NaN or infinite position falls back to 0 so that it can't spread into the placement of the
  // makeup.
  record.x = std::isfinite(makeup.x) ? makeup.x : 0.0f;
  record.y = std::isfinite(makeup.y) ? makeup.y : 0.0f;
  // The first image sets the size of the whole makeup, even when later images have other
  // dimensions.
  record.width = float(makeup.images[0].width);
  record.height = float(makeup.images[0].height);
  record.colored_layer = makeup.colored_layer;
  for (int32_t i = 0; i < makeup.image_count; ++i) {
    const gx_makeup_image_t& image = makeup.images[i];
    auto texture = std::make_unique<CTexture>();
    texture->Create(GL_TEXTURE_2D, uint32_t(image.width), uint32_t(image.height), GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA,
                    image.pixels, 0.0f, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, false, 0, 0);
    record.images.push_back(MakeupImage{std::move(texture), blend_type});
  }
  const int32_t id = next_id_;
  makeups_[id] = std::move(record);
  if (bake) Bake();
  // Both buffer bindings end at zero, whether or not a bake ran.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Ids start at 0 and only grow, so 0 is a valid makeup and a removed id is not handed out again
  // by this manipulator.
  ++next_id_;
  return id;
}

int MaterialManipulator::SetMakeupColor(int32_t id, const float color255[4], bool bake) {
  auto it = makeups_.find(id);
  if (it == makeups_.end()) {
    GX3D_REPORT("==== de3rido error ==== makeup id not found: %d", id);
    return -1;
  }
  // The incoming channels run from 0 to 255 and are not clamped: 127.5 is stored as 0.5, and 510
  // as 2.0.
  for (int c = 0; c < 4; ++c) it->second.color[c] = color255[c] / 255.0f;
  if (bake) Bake();
  return 0;
}

// Baked pixels can't be taken out again, so the makeup is dropped from the records and the rest is
// redrawn from the saved textures. With bake false the material keeps showing the removed makeup
// until the next bake.
int MaterialManipulator::RemoveMakeup(int32_t id, bool bake) {
  auto it = makeups_.find(id);
  if (it == makeups_.end()) {
    GX3D_REPORT("==== de3rido error ==== makeup id not found: %d", id);
    return -1;
  }
  makeups_.erase(it);
  if (bake) Bake();
  return 0;
}

// Replaces all layers and bakes at once. A negative mode stores the layers but leaves them
// inactive, since HasActiveColorLayers needs a mode of at least 0; the bake then draws makeups
// only.
int MaterialManipulator::SetColorLayers(const float* colors, int32_t count, int32_t mode) {
  if (count < 0 || (colors == nullptr && count > 0)) return -1;
  layers_.clear();
  // The array holds four floats per layer, so layer 1 is read from colors[4] to colors[7] and the
  // caller must supply 4 * count values.
  for (int32_t i = 0; i < count; ++i) layers_.push_back({colors[4 * i], colors[4 * i + 1], colors[4 * i + 2], colors[4 * i + 3]});
  layer_mode_ = mode;
  Bake();
  return 0;
}

// Only the records change here. The material shows the coloured texture until a bake runs or the
// manipulator is destroyed.
void MaterialManipulator::ClearColorLayers() {
  layers_.clear();
  layer_mode_ = -1;
}

bool MaterialManipulator::IsIdle() const { return makeups_.empty() && !HasActiveColorLayers(); }

void MaterialManipulator::SetMaterialColor(const MaterialColorInput& input, int32_t mode) {
  const float* base = input.base;
  if (legacy_) {
    std::copy(base, base + 4, legacy_->diffuse);
  } else if (standard_) {
    // The standard record takes three components, so the alpha given by the caller has no effect
    // on it.
    std::copy(base, base + 3, standard_->diffuse);
  } else if (toon_) {
    std::copy(base, base + 4, toon_->color);
    // Mode 1 derives the shade from the base; any other takes the caller's.
    for (int c = 0; c < 4; ++c) toon_->shade_color[c] = mode == 1 ? base[c] * toon_->shade_factor[c] : input.shade[c];
  } else if (base_) {
    // A shared toon object follows the mode as the toon record does.
    auto* toon = mode == 1 ? nullptr : dynamic_cast<gxrender::ToonMaterial*>(base_);
    if (toon)
      toon->SetColorAndShade(base, input.shade);
    else
      base_->SetColor(base[0], base[1], base[2], base[3]);
  }
}

// Redraws everything from the saved textures, so repeated bakes don't stack on each other. Colour
// layers go first and makeups are drawn over their result. Without a saved main texture nothing is
// redrawn, the shade included, and the material stays as it is.
void MaterialManipulator::Bake() {
  if (saved_main_ == nullptr) {
    GX3D_REPORT("==== de3rido error ==== original texture in MaterialManipulator is null.");
    return;
  }
  bake_.ReleaseBakeTargets();
  // The material may still hold textures of the released bake.
  SetMainTexture(saved_main_);
  if (saved_shade_) SetShadeTexture(saved_shade_);
  const CTexture* source = saved_main_;
  const bool layered = HasActiveColorLayers();
  if (layered) {
    // Layer 0 colours the main texture and layer 1 the shade texture, each with its own last
    // argument, 0 or 1. Further layers are stored but not drawn. If a render returns null, the
    // saved texture put back above stays in place.
    if (const CTexture* out = bake_.RenderColor2Dest(layers_[0].data(), saved_main_, layer_mode_, 0))
      SetMainTexture(const_cast<CTexture*>(out));
    if (layers_.size() >= 2 && saved_shade_) {
      if (const CTexture* out = bake_.RenderColor2Dest(layers_[1].data(), saved_shade_, layer_mode_, 1))
        SetShadeTexture(const_cast<CTexture*>(out));
    }
    // The makeups must go over the coloured texture, so the source is read back from the material
    // instead of taken from saved_main_.
    source = MainTexture();
    if (source == nullptr) {
      GX3D_REPORT("==== de3rido error ==== no material to bake to");
      return;
    }
  }
  static const float kNoTint[3] = {1, 1, 1};
  if (const CTexture* out = bake_.RenderMakeups2Dest(makeups_, source, kNoTint)) SetMainTexture(const_cast<CTexture*>(out));
  if (saved_shade_ && (toon_ || base_)) {
    // With a single layer the shade was not coloured, and ShadeTexture() then returns the saved
    // one restored at the start of the bake.
    const CTexture* shade_source = layered ? ShadeTexture() : saved_shade_;
    const CTexture* out = bake_.RenderMakeups2Dest(makeups_, shade_source, kNoTint);
    if (toon_) toon_->shade_texture = const_cast<CTexture*>(out);
    else if (out) base_->SetTexture("shadeTexture", const_cast<CTexture*>(out));
  }
}

}  // namespace de3rido
