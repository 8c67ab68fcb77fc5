/*
 * Decides whether an observed event fulfils a condition; each matcher checks the event type first,
 * because the static_cast after it is only valid for that type.
 */
#include "effect/module/gx_event.h"

namespace dovoradad {
namespace ar {
namespace effect {

bool GXAnimeEvent::matches(const GXEvent* observed) const {
  if (!observed || observed->eventType() != GX_EVENT_ANIME) return false;
  const auto& e = static_cast<const GXAnimeEvent&>(*observed);
  return (moduleId == -1 || moduleId == e.moduleId) && state == e.state;
}

bool GXHumanActionEvent::matches(const GXEvent* observed) const {
  if (!observed || observed->eventType() != GX_EVENT_HUMAN_ACTION) return false;
  const auto& e = static_cast<const GXHumanActionEvent&>(*observed);
  // The test is one-sided: condition 6 matches an observed 7, whose extra bit does no harm, but
  // not an observed 2, which lacks bit 4.
  const bool bits = actionMask != 0 ? (e.actionMask & actionMask) == actionMask : e.actionMask == 0;
  return bits && appeared == e.appeared && (targetId == -1 || targetId == e.targetId);
}

bool GXCustomEvent::matches(const GXEvent* observed) const {
  if (!observed || observed->eventType() != GX_EVENT_CUSTOM) return false;
  const auto& e = static_cast<const GXCustomEvent&>(*observed);
  return (static_cast<uint32_t>(e.customMask) & static_cast<uint32_t>(customMask)) ==
         static_cast<uint32_t>(customMask);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
