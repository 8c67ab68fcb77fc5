/*
 * Places animated sprites on the bright spots of a light mask and turns them into one triangle
 * list per sprite sheet. parseJson loads the sheets, and updateInstances creates or drops the
 * single instance depending on whether a mask is there; update needs both. For each sheet, update
 * drops sparkles whose light is gone, steps the others, adds new ones, and then computes quads and
 * rebuilds the lists. The sheet getters hand out what the last such pass left behind.
 */
#include "sparkle/sparkle_module.h"


#include <algorithm>
#include <cmath>

#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// One "sparkleSheets" element; false (logged) at the first failed check.
bool ReadSparkleSheet(const Json& element, SparkleSheet& sheet, std::string& image) {
  const struct {
    const char* key;
    int32_t* field;
    const char* message;
  } sizes[] = {{"sheetWidth", &sheet.sheetWidth, "sheet size width length error"},
               {"sheetHeight", &sheet.sheetHeight, "sheet size height length error"},
               {"spriteWidth", &sheet.spriteWidth, "sprite width length error"},
               {"spriteHeight", &sheet.spriteHeight, "sprite height length error"},
               {"rowNum", &sheet.rowNum, "sheet row num error"},
               {"colNum", &sheet.colNum, "sheet col num error"}};
  // A missing key reads as 0 and so fails like a bad value. The check also protects ComputeQuad,
  // which divides by the sheet size and colNum.
  for (const auto& s : sizes) {
    *s.field = JsonInt(element, s.key, 0);
    if (*s.field < 1) {
      DZ_LOGE("%s", s.message);
      return false;
    }
  }
  image = JsonString(element, "sheetImage");
  if (image.empty()) {
    DZ_LOGE("no sprite sheet image.");
    return false;
  }
  // Must be at least 1 because refresh takes the frame number modulo this count.
  sheet.sparkleNum = JsonInt(element, "sparkleNum", 0);
  if (sheet.sparkleNum < 1) {
    DZ_LOGE("sparkle sprite count must be greater than zero");
    return false;
  }
  // A fraction of full brightness: the default 0.12 is 30.6 on the 0 to 255 scale, so 31 is the
  // lowest light value that passes.
  sheet.grayThreshold = static_cast<float>(JsonNumber(element, "grayThreshold", 0.12));
  sheet.useImageColor = JsonBool(element, "useImageColor", false);
  if (JsonHas(element, "dense")) {
    // Clamped to 0..1, so the factor runs from 1.0 for sparse down to 0.05 for dense. It never
    // reaches 0, which would remove the spacing altogether.
    const double dense = std::min(std::max(JsonNumber(element, "dense", 0.0), 0.0), 1.0);
    sheet.densityFactor = static_cast<float>(1.0 - 0.95 * dense);
  }
  const double fps = JsonNumber(element, "sparkleFPS", 25.0);
  // Milliseconds per frame: 25 a second gives 40, which is also used when the rate is zero or
  // negative.
  sheet.frameInterval = fps > 0.0 ? static_cast<float>(1000.0 / fps) : 40.0f;
  sheet.presetScale = static_cast<float>(JsonNumber(element, "presetScale", 1.0));
  return true;
}

}  // namespace

GXSparkleFilterModule::GXSparkleFilterModule(ZipManager* zipManager,
                                             GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {
  zPosition_ = 7501;
}

// Replaces all earlier sheets. The first bad element ends parsing with -4, while the sheets read
// before it stay in the list.
int GXSparkleFilterModule::parseJson(const Json& part, const std::string&) {
  sheets_.clear();
  useCountForSize_ = JsonInt(part, "useCountForSize", 0);
  drawDebug_ = JsonInt(part, "drawDebug", 0);
  coreRadius_ = JsonInt(part, "coreRadius", 1);
  surroundRadius_ = JsonInt(part, "surroundRadius", 2);
  for (const Json& element : JsonArray(JsonMember(part, "sparkleSheets"))) {
    SparkleSheet sheet;
    std::string image;
    if (!ReadSparkleSheet(element, sheet, image)) return -4;
    // Without a zip manager the sheet is still kept, but no image is loaded for it.
    if (zipManager_ != nullptr)
      zipManager_->ParseImage(packageName_ + "/" + image, sheet.sheetImage, -1.0f);
    sheets_.push_back(std::move(sheet));
  }
  return 0;
}

int GXSparkleFilterModule::updateInstances(const du_zadero_human_action_t*) {
  // Losing the mask drops the instance, so update then returns early until a mask is back.
  if (!lightMask_ || lightMask_->data == nullptr) {
    instanceStates_.clear();
    return 0;
  }
  // An existing instance keeps its state; the setup below runs only when there is none.
  if (!instanceStates_.empty()) return 0;
  GXModuleInstanceState& state = instanceStates_[0];
  state.init(0, GX_STATE_INVISIBLE, 1);
  state.setActive(true);
  // A rate of 30 gives about 33.3 ms; a rate at or near zero gives an interval of 0.
  state.setFrameInterval(targetFPS_ > 1.1920929e-7f ? 1000.0f / targetFPS_ : 0.0f);
  state.setAllowDiscardFrame(allowDiscardFrame_);
  return 0;
}

int GXSparkleFilterModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                            GXEventList& events, int32_t targetId) {
  // Instance 0 is looked up whatever targetId says; the id appears only in the log.
  GXModuleInstanceState* instance = findInstanceState(0);
  if (instance == nullptr) {
    DZ_LOGE("no sparkle filter module instance with id: %d", targetId);
    return -4;
  }
  applyStateToInstance(state, param, 1, events, *instance);
  return 0;
}

// Reads the fourth byte of a four-byte pixel. Rows are width * 4 bytes apart when no stride is
// set: at width 10, row 2 and column 3 give offset 95. The caller must have checked the mask and
// the bounds.
int GXSparkleFilterModule::lightAt(int row, int column) const {
  const gx_image_t& m = *lightMask_;
  const int stride = m.stride > 0 ? m.stride : m.width * 4;
  return m.data[static_cast<size_t>(row) * stride + static_cast<size_t>(column) * 4 + 3];
}

// Erasing inside the loops relies on erase returning the next iterator, so the iterators advance
// only when nothing was erased.
void GXSparkleFilterModule::refresh(SparkleSheet& sheet, double now) {
  const int w = lightMask_->width, h = lightMask_->height;
  const float threshold = sheet.grayThreshold * 255.0f;
  for (auto row = sheet.sparkles.begin(); row != sheet.sparkles.end();) {
    for (auto it = row->second.begin(); it != row->second.end();) {
      bool lit = false;
      // A sparkle survives if any pixel in the 3x3 block around it is still lit, so light that
      // shifts by one pixel does not remove it. Pixels outside the mask are skipped, and with an
      // empty mask every sparkle goes.
      for (int dr = -1; dr <= 1 && !lit; ++dr)
        for (int dc = -1; dc <= 1 && !lit; ++dc) {
          const int r = row->first + dr, c = it->first + dc;
          if (r >= 0 && r < h && c >= 0 && c < w && lightAt(r, c) >= threshold) lit = true;
        }
      if (!lit) {
        it = row->second.erase(it);
        continue;
      }
      Sparkle& s = it->second;
      // A clock set back: the sparkle counts its interval from now rather
      // than waiting for the old time to come round again.
      if (!(now >= s.lastFrameTime)) s.lastFrameTime = now;
      // Counted from the update that stepped, the sheet stepped only every
      // other caller frame at a rate that is no multiple of its own (15
      // steps a second at 30 Hz for 25 a second).
      if (now - s.lastFrameTime >= sheet.frameInterval) {
        // At most one frame is stepped per update, however late it comes, and the last frame wraps
        // round to 0.
        s.frame = (s.frame + 1) % sheet.sparkleNum;
        s.lastFrameTime = NextStepDue(s.lastFrameTime, now, sheet.frameInterval);
      }
      ++it;
    }
    // Rows left without sparkles are removed, so place does not have to scan them.
    row = row->second.empty() ? sheet.sparkles.erase(row) : std::next(row);
  }
}

// Adds sparkles at lit pixels that are far enough from those already there. It runs after refresh,
// so sparkles that have just gone out no longer take up room.
void GXSparkleFilterModule::place(SparkleSheet& sheet, double now) {
  const gx_image_t& m = *lightMask_;
  const int stride = m.stride > 0 ? m.stride : m.width * 4;
  // Keyed by light value, so a later pixel replaces an earlier one of equal brightness and one
  // pass has at most 256 candidates.
  std::map<int, std::pair<int, int>> candidates;  // light value -> (row, column)
  for (int r = 0; r < m.height; ++r)
    for (int c = 0; c < m.width; ++c) {
      const int v = lightAt(r, c);
      if (v / 255.0f >= sheet.grayThreshold) candidates[v] = {r, c};
    }
  // The gap is half the scaled sprite size times the density factor: a 64-pixel sprite at scale 1
  // needs 32 pixels with factor 1.0, and 16.8 with 0.525.
  const float spacing = 0.5f * sheet.presetScale * sheet.densityFactor;
  const float rowGap = sheet.spriteHeight * spacing, columnGap = sheet.spriteWidth * spacing;
  // Walks from brightest to dimmest, so the stronger light wins where two spots compete.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const int j = it->second.first, k = it->second.second;
    bool crowded = false;
    for (const auto& row : sheet.sparkles) {
      // A spot is crowded only if it is too close in both rows and columns; a row far enough away
      // needs no column check.
      if (std::abs(j - row.first) >= rowGap) continue;
      for (const auto& entry : row.second)
        if (std::abs(k - entry.first) < columnGap) {
          crowded = true;
          break;
        }
      if (crowded) break;
    }
    if (crowded) continue;
    Sparkle s;
    s.lightValue = static_cast<float>(it->first);
    s.lastFrameTime = now;
    if (sheet.useImageColor) {
      // The tint comes from the first three bytes of the same mask pixel, scaled to 0..1.
      const uint8_t* p = m.data + static_cast<size_t>(j) * stride + static_cast<size_t>(k) * 4;
      for (int c = 0; c < 3; ++c) s.colour[c] = p[c] / 255.0f;
    }
    // Stored at once, so the dimmer candidates that follow are checked against this sparkle too.
    sheet.sparkles[j][k] = s;
  }
}

// Fills in the corner positions and texture coordinates of one sparkle. The corners go x first,
// then y, an order the index pattern in rebuildDrawLists depends on.
void GXSparkleFilterModule::ComputeQuad(const SparkleSheet& sheet, bool countForSize, int row,
                                        int column, int width, int height, Sparkle& s) {
  float scale = 1.0f;
  // Size follows the light value recorded at placement, which refresh does not update. With a
  // threshold of 0.5, that is 127.5, a light of 204 gives scale 1.6.
  if (countForSize) {
    const float threshold = sheet.grayThreshold * 255.0f;
    // A threshold of 0 or below would divide by 0: such spots count as the
    // brightest.
    scale = threshold > 0.0f ? std::min(std::max(s.lightValue / threshold, 0.5f), 2.0f) : 2.0f;
  }
  // Applied after the clamp, so the final scale can go beyond 2.
  scale *= sheet.presetScale;
  const float halfW = scale * sheet.spriteWidth / 2.0f, halfH = scale * sheet.spriteHeight / 2.0f;
  // Maps mask pixels to the -1..1 range: at width 100, column 50 and a half width of 10, the quad
  // runs from -0.2 to 0.2.
  const float x0 = 2.0f * ((column - halfW) / width - 0.5f);
  const float x1 = 2.0f * ((column + halfW) / width - 0.5f);
  const float y0 = 2.0f * ((row - halfH) / height - 0.5f);
  const float y1 = 2.0f * ((row + halfH) / height - 0.5f);
  const float positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
  std::copy(positions, positions + 8, s.positions);
  const int cx = s.frame / sheet.colNum, cy = s.frame % sheet.colNum;
  const float uMin = static_cast<float>(cx * sheet.spriteWidth) / sheet.sheetWidth;
  const float uMax = static_cast<float>((cx + 1) * sheet.spriteWidth) / sheet.sheetWidth;
  const float vMin = static_cast<float>(cy * sheet.spriteHeight) / sheet.sheetHeight;
  const float vMax = static_cast<float>((cy + 1) * sheet.spriteHeight) / sheet.sheetHeight;
  const float coords[8] = {uMin, vMin, uMax, vMin, uMin, vMax, uMax, vMax};
  std::copy(coords, coords + 8, s.texCoords);
}

void GXSparkleFilterModule::rebuildDrawLists(SparkleSheet& sheet) {
  sheet.positions.clear();
  sheet.texCoords.clear();
  sheet.colours.clear();
  sheet.indices.clear();
  for (const auto& row : sheet.sparkles)
    for (const auto& entry : row.second) {
      const Sparkle& s = entry.second;
      // Index of the quad's first vertex, taken before its positions are added. Each vertex has
      // two floats, so the second quad starts at 4.
      const uint32_t b = static_cast<uint32_t>(sheet.positions.size() / 2);
      sheet.positions.insert(sheet.positions.end(), s.positions, s.positions + 8);
      sheet.texCoords.insert(sheet.texCoords.end(), s.texCoords, s.texCoords + 8);
      // All four vertices carry the same colour, as colours are stored per vertex.
      for (int v = 0; v < 4; ++v) sheet.colours.insert(sheet.colours.end(), s.colour, s.colour + 3);
      // Two triangles sharing the diagonal from b to b + 3; the second quad gives 4, 6, 7, 7, 5,
      // 4.
      const uint32_t quad[6] = {b, b + 2, b + 3, b + 3, b + 1, b};
      sheet.indices.insert(sheet.indices.end(), quad, quad + 6);
    }
}

int GXSparkleFilterModule::update(int32_t frameNumber, int32_t width, int32_t height,
                                  const du_zadero_human_action_t* detection, GXEventList& events,
                                  int32_t rotation, float elapsedMs) {
  // Being disabled or having no instance is not an error, and the draw lists are left as they
  // were.
  if (!enabled_ || instanceStates_.empty()) return 0;
  if (!lightMask_ || lightMask_->data == nullptr) {
    DZ_LOGE("no light mask setted yet.");
    return -4;
  }
  if (sheets_.empty()) {
    DZ_LOGE("no sparkle to update");
    return -4;
  }
  GXModuleInstanceState* state = findInstanceState(0);
  if (state == nullptr) {
    DZ_LOGE("state 0 none exist");
    return 0;
  }
  const int base =
      GXInsideBaseModule::update(frameNumber, width, height, detection, events, rotation, elapsedMs);
  if (base != 0) {
    DZ_LOGE("Base module udpate failed: %d", base);
    return base;
  }
  // The base update has to run first, since it may change the state read here. An invisible
  // instance keeps its sparkles and lists unchanged.
  if (state->getState() == GX_STATE_INVISIBLE) return 0;
  // A set clock_ takes precedence over the package manager's time. With neither, time stays at 0
  // and no frame steps.
  const double now =
      clock_ ? clock_() : (packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0);
  const int w = lightMask_->width, h = lightMask_->height;
  for (SparkleSheet& sheet : sheets_) {
    refresh(sheet, now);
    // An empty mask is skipped here, but refresh has already removed every sparkle, so the lists
    // come out empty.
    if (w > 0 && h > 0) place(sheet, now);
    for (auto& row : sheet.sparkles)
      for (auto& entry : row.second)
        ComputeQuad(sheet, useCountForSize_ >= 1, row.first, entry.first, w, h, entry.second);
    rebuildDrawLists(sheet);
  }
  if (packageManager_ != nullptr) packageManager_->ensureRenderInstance(this, 0);
  return 0;
}

int GXSparkleFilterModule::getSheetDrawData(int index, SparkleDrawData& out) const {
  // Checked before the cast, which would turn a negative index into a huge one. On failure out is
  // left untouched.
  if (index < 0 || index >= sheetCount()) {
    DZ_LOGE("no sparkle data for index %d", index);
    return -4;
  }
  const SparkleSheet& sheet = sheets_[static_cast<size_t>(index)];
  out.image = sheet.sheetImage;
  out.positions = sheet.positions;
  out.texCoords = sheet.texCoords;
  out.colours = sheet.colours;
  out.indices = sheet.indices;
  return 0;
}

// Returns the fraction from the JSON, not the 0 to 255 value. A bad index gives 0, which a sheet
// may also have as its real threshold.
float GXSparkleFilterModule::getSheetThreshold(int index) const {
  if (index < 0 || index >= sheetCount()) {
    DZ_LOGE("no sparkle data for index %d", index);
    return 0.0f;
  }
  return sheets_[static_cast<size_t>(index)].grayThreshold;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
