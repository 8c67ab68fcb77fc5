/*
 * Keeps the reshape slot values, limited to their ranges, together with a flag telling which are
 * strong enough to count, and renders by copying the input texture to the output.
 */
#include "beautify/beautify_filters.h"

#include <cmath>

namespace dovoradad {
namespace beautify {

int GXStandInStage::copyStage(GLuint input, int width, int height, GLuint output) {
  // With blending on, the copy would mix with what the output already holds. Blending stays off
  // afterwards.
  glDisable(GL_BLEND);
  return copier_.copy(input, width, height, output) == 0 ? 0 : -4;
}

namespace {
bool SlotIsSigned(int slot) { return (slot >= 1 && slot <= 5) || slot == 7 || slot == 8 || slot == 20; }
}  // namespace

bool MicroPlasticRenderer::setSlot(int slot, float value) {
  if (slot < 0 || slot >= kSlotCount || !std::isfinite(value)) return false;
  const float low = SlotIsSigned(slot) ? -5.0f : 0.0f;
  // A value of -7 is stored as -5 in slot 3, which is signed, and as 0 in slot 0.
  const float stored = value < low ? low : (value > 5.0f ? 5.0f : value);
  values_[slot] = stored;
  // The flag follows the limited value, so a negative value in an unsigned slot leaves it
  // inactive.
  active_[slot] = std::fabs(stored) > 0.001f;
  return true;
}

float MicroPlasticRenderer::slot(int slot) const {
  return slot >= 0 && slot < kSlotCount ? values_[slot] : 0.0f;
}

bool MicroPlasticRenderer::isSlotActive(int slot) const {
  return slot >= 0 && slot < kSlotCount && active_[slot];
}

void MicroPlasticRenderer::resetSlots() {
  for (int i = 0; i < kSlotCount; ++i) values_[i] = 0.0f, active_[i] = false;
}

bool MicroPlasticRenderer::hasActiveSlot() const {
  for (bool active : active_)
    if (active) return true;
  return false;
}

int MicroPlasticRenderer::render(GLuint input, int width, int height, const du_zadero_face_t*,
                                 int, du_zadero_face_t*, GLuint output,
                                 const std::shared_ptr<GXExtraInfo>&) {
  return copyStage(input, width, height, output);
}

}  // namespace beautify
}  // namespace dovoradad
