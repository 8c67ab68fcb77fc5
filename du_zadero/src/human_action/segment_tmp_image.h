// The temporary image that a segment entry's refine information may hold.
#pragma once

#include "human_action/segment/segment_refine_param.h"
