// The sections of one debug frame member: the detection, the input picture
// and the output picture, in native byte order.
#pragma once

#include <ostream>

#include "du_zadero_effect.h"

namespace dovoradad {
namespace ar {
namespace effect {

// int32 1, int32 face count, the first 1312 bytes of each face record,
// int32 length and bytes of the extra buffer.
void AppendDebugDetection(std::ostream& out, const du_zadero_human_action_t& result);

// The 32-byte image record and height x stride pixel bytes: the pixel buffer
// when given, else the texture read back as RGBA. A record without pixels
// writes the record and no pixels.
void AppendDebugPicture(std::ostream& out, const gx_image_t* image,
                        const gx_effect_texture_t* texture);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
