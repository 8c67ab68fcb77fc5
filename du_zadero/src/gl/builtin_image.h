// Built-in image records decoded to four channels, for the loaders that
// turn them into textures.
#pragma once

#include <memory>

#include "du_zadero_image.h"

namespace dovoradad {

enum class BuiltinImageResult { kDecoded, kNoRecord, kNotDecoded, kNotAnImage };
BuiltinImageResult DecodeBuiltinImage(const char* name, std::shared_ptr<gx_image_t>& image);

}  // namespace dovoradad
