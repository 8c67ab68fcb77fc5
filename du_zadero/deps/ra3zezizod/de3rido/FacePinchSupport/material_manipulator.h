// One material of one (scene, object, instance) repainted by baking: its
// saved main (and shade) texture with colour layers and makeup images drawn
// over it, and its colours set. The saved textures go back into the
// material when the manipulator is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "FacePinchSupport/texture_replacer.h"

namespace gxrender {
class BaseMaterial;
class MetaScene;
struct LegacyMaterial;
struct StandardMaterialDef;
struct ToonMaterialDef;
}  // namespace gxrender

// One layer of a makeup: RGBA pixels, 8 bits a channel, rows packed.
struct gx_makeup_image_t {
  const uint8_t* pixels;
  uint32_t unused0;
  uint32_t unused1;
  int32_t width;
  int32_t height;
  uint64_t unused2;
};

struct gx_makeup_t {
  const gx_makeup_image_t* images;  // bottom first
  int32_t image_count;
  uint32_t color;  // 0xRRGGBBAA
  int32_t colored_layer;
  float x;  // left edge, destination pixels
  float y;  // bottom edge, destination pixels
  int32_t order;
  int32_t blend_option;  // 0..4
};

struct MaterialColorInput {
  float base[4];
  float shade[4];
};

namespace de3rido {

// 0 -> 2, 1 -> 3, 2 -> 6, 3 -> 5, 4 -> 7; anything else is reported and 2.
int32_t MakeupBlendTypeFromOption(int32_t option);

class MaterialManipulator {
 public:
  MaterialManipulator(float anisotropy, gxrender::LegacyMaterial* legacy, gxrender::StandardMaterialDef* standard,
                      gxrender::ToonMaterialDef* toon, gxrender::BaseMaterial* base);
  ~MaterialManipulator();
  MaterialManipulator(const MaterialManipulator&) = delete;
  MaterialManipulator& operator=(const MaterialManipulator&) = delete;

  // The new makeup id, or -1 (no images, or an image without pixels or a
  // side below 1).
  int AddMakeup(const gx_makeup_t& makeup, bool bake);
  int SetMakeupColor(int32_t id, const float color255[4], bool bake);
  int RemoveMakeup(int32_t id, bool bake);
  // -1 and nothing changed for a negative count or a null array with
  // colours promised.
  int SetColorLayers(const float* colors, int32_t count, int32_t mode);
  void ClearColorLayers();
  void SetMaterialColor(const MaterialColorInput& input, int32_t mode);
  bool IsIdle() const;
  bool HasActiveColorLayers() const { return !layers_.empty() && layer_mode_ >= 0; }
  bool HasMakeups() const { return !makeups_.empty(); }
  void Bake();

  gxrender::CTexture* MainTexture() const;
  gxrender::CTexture* ShadeTexture() const;
  gxrender::CTexture* saved_main() const { return saved_main_; }
  // The material changed, whichever kind it is.
  const void* material() const;
  // A material shared with an earlier manipulator may already show that
  // one's bake, which dies with it: save what the earlier one saved.
  void AdoptSavedTextures(const MaterialManipulator& earlier);
  const std::map<int32_t, MakeupRecord>& makeups() const { return makeups_; }
  BakeState& bake_state() { return bake_; }

  const gxrender::MetaScene* scene = nullptr;  // whose material this is

 private:
  void SetMainTexture(gxrender::CTexture* texture);
  void SetShadeTexture(gxrender::CTexture* texture);

  BakeState bake_;
  gxrender::LegacyMaterial* legacy_ = nullptr;
  gxrender::StandardMaterialDef* standard_ = nullptr;
  gxrender::ToonMaterialDef* toon_ = nullptr;
  gxrender::BaseMaterial* base_ = nullptr;
  gxrender::CTexture* saved_main_ = nullptr;
  gxrender::CTexture* saved_shade_ = nullptr;
  std::map<int32_t, MakeupRecord> makeups_;
  int32_t next_id_ = 0;
  std::vector<std::array<float, 4>> layers_;
  int32_t layer_mode_ = -1;
};

}  // namespace de3rido
