// Registration of the fast engine "velrix_cpu" (descriptor:
// velrix_cpu_engine() in image_engine/ImageEngine.h). Called once by the image
// core's registration step, right after init_internal_image_funcs.
#pragma once

#include "image_engine/ImageEngine.h"

namespace sdk_cv {

void init_velrix_cpu_funcs();

}  // namespace sdk_cv
