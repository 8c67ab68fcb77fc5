// The log dump of a detection result at level 2 (human-action info).
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

// Writes the result's faces, hands and segment set to the log. Nothing is
// formatted unless the logger writes level 2.
void dump_human_action(const du_zadero_human_action_t* result);
void dump_segment_images(const char* name, const gx_segment_entry_t* entries, int count);

}  // namespace dovoradad
