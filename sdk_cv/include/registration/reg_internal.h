// Registration of the portable engine "internal_cpu" (descriptor:
// internal_cpu_engine() in image_engine/ImageEngine.h). Called once, first,
// by the image core's registration step (ImageCoreRegistration.h).
#pragma once

#include "image_engine/ImageEngine.h"

namespace sdk_cv {

void init_internal_image_funcs();

}  // namespace sdk_cv
