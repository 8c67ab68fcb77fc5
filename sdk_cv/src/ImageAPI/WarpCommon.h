// The two warps differ only in their registry and message name.
#pragma once

#include "ImageAPI/ImageAPI.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

// The caller supplies the output image, so no size or format is passed apart from it, unlike in
// WarpNew.
void WarpInto(const WarpRegistry& registry, const ImageEngine* override_engine, const char* name,
              const IMat& in, const Matx33f& m, IMat& out, InterpType type,
              BorderMode border_mode, const Vec4d& border_value, IMatDevice device);
// The result is returned by value and described by dst_size and dst_fmt; only this form takes the
// async pointer.
IMat WarpNew(const WarpRegistry& registry, const ImageEngine* override_engine, const char* name,
             const IMat& in, const Matx33f& m, Size dst_size, PixelFormat dst_fmt,
             InterpType type, BorderMode border_mode, const Vec4d& border_value,
             IMatDevice device, int* async);

}  // namespace sdk_cv
