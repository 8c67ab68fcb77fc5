// Release of what one element of a result owns; shared by the copy (which
// frees elements when a count changes) and the delete.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

void free_hand_members(gx_hand_record_t& hand);
void free_foot_members(gx_foot_record_t& foot);  // feet and wrists
void free_body_members(du_zadero_body_t& body);
void free_head_members(du_zadero_head_t& head);
void free_nail_members(du_zadero_nail_t& nail);

}  // namespace dovoradad
