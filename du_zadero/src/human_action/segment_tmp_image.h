// The temporary image that a segment entry's refine information may hold.
#pragma once

#include "du_zadero_image.h"

namespace dovoradad {

// The image record stored inside a segment entry's refine information, or
// null. Until the segmentation layer stores such images there is none.
gx_image_t* getSegmentTmpImg(unsigned char* extra_info, int length);

}  // namespace dovoradad
