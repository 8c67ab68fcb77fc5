#include "human_action/segment_tmp_image.h"

namespace dovoradad {

gx_image_t* getSegmentTmpImg(unsigned char* /*extra_info*/, int /*length*/) { return nullptr; }

}  // namespace dovoradad
