// The sparkle module (type 28): animated sprites from sprite sheets placed on
// the bright spots of the frame's light mask, kept while their spot stays
// bright, stepped at the sheet's own frame rate, and turned into one vertex
// list per sheet for the sparkle renderer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effect/module/inside_base_module.h"
#include "effect/module/module_hooks.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kSparkleModuleType = 28;

struct Sparkle {
  float positions[8] = {};
  float texCoords[8] = {};
  float colour[3] = {1.0f, 1.0f, 1.0f};
  int32_t frame = 0;
  double lastFrameTime = 0.0;
  float lightValue = 0.0f;
};

struct SparkleSheet {
  std::map<int32_t, std::map<int32_t, Sparkle>> sparkles;  // row -> column -> sparkle
  std::vector<float> positions, texCoords, colours;
  std::vector<uint32_t> indices;
  GXImagePtr sheetImage;
  int32_t sheetWidth = 1, sheetHeight = 1, spriteWidth = 1, spriteHeight = 1;
  int32_t rowNum = 1, colNum = 1, sparkleNum = 1;
  float grayThreshold = 0.12f;
  float frameInterval = 40.0f;
  float densityFactor = 1.0f;
  bool useImageColor = false;
  float presetScale = 1.0f;
};

// What the renderer takes of one sheet.
struct SparkleDrawData {
  GXImagePtr image;
  std::vector<float> positions, texCoords, colours;
  std::vector<uint32_t> indices;
};

class GXSparkleFilterModule : public GXInsideBaseModule, public GXSparkleHooks {
 public:
  GXSparkleFilterModule(ZipManager* zipManager, GXPackageManager* packageManager);

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int applyPatch(const std::string&, const Json&) override { return 0; }
  int frameCount() override { return 1; }
  int moduleType() override { return kSparkleModuleType; }
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;

  // GXSparkleHooks: the engine's light mask (a shared gx_image_t, RGBA).
  int32_t coreRadius() override { return coreRadius_; }
  int32_t surroundRadius() override { return surroundRadius_; }
  void setSparkleSource(const std::shared_ptr<void>& source) override {
    setLightMask(std::static_pointer_cast<gx_image_t>(source));
  }
  void setLightMask(const std::shared_ptr<gx_image_t>& mask) { lightMask_ = mask; }

  int sheetCount() const { return static_cast<int>(sheets_.size()); }
  int getSheetDrawData(int index, SparkleDrawData& out) const;
  float getSheetThreshold(int index) const;
  int32_t drawDebug() const { return drawDebug_; }
  const std::vector<SparkleSheet>& sheets() const { return sheets_; }
  // A clock of the sprite animation's own (tests set one); without it the
  // sprites step on the engine's frame time, the caller's timestamps when
  // the handle takes them.
  void setClock(double (*clock)()) { clock_ = clock; }

  // The sprite quad of a sparkle at (row, column) on a W x H light mask.
  static void ComputeQuad(const SparkleSheet& sheet, bool countForSize, int row, int column,
                          int width, int height, Sparkle& sparkle);

 private:
  void refresh(SparkleSheet& sheet, double now);
  void place(SparkleSheet& sheet, double now);
  void rebuildDrawLists(SparkleSheet& sheet);
  int lightAt(int row, int column) const;

  int32_t useCountForSize_ = 0;
  int32_t drawDebug_ = 0;
  int32_t coreRadius_ = 1;
  int32_t surroundRadius_ = 2;
  std::vector<SparkleSheet> sheets_;
  std::shared_ptr<gx_image_t> lightMask_;
  double (*clock_)() = nullptr;
};


}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
