// The records a hand-built transition is made of, from the caller's
// timing and trigger records.
#pragma once

#include <memory>

#include "du_zadero_sticker.h"
#include "effect/module/gx_event.h"
#include "effect/playback_params.h"

namespace dovoradad {
namespace ar {
namespace effect {

std::shared_ptr<GXBaseParam> MakeTransitionTiming(int state, const gx_module_state_param_t& t);
GXEventList MakeTransitionTriggers(const gx_transition_trigger_t* triggers, int count);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
