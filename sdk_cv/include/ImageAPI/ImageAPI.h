// The image operations. Each checks its arguments, lets the operation's
// registry choose an engine and runs it. Filling forms write into an IMat the
// caller made; returning forms make the output on the engine's device and take
// an optional asynchronous flag (in: 0 wants a finished result, 1 accepts an
// unfinished one; out: 0 finished, 1 still being written, 2 nothing was done
// and the input itself came back).
#pragma once

#include "imat/imat.h"

namespace sdk_cv {

void CvtColor(const IMat& in, IMat& out, IMatDevice device = DEV_DEFAULT);
IMat CvtColor(const IMat& in, PixelFormat dst_fmt, IMatDevice device = DEV_DEFAULT,
              int* async = nullptr);

void Resize(const IMat& in, IMat& out, InterpType type = INTERP_BILINEAR,
            IMatDevice device = DEV_DEFAULT);
IMat Resize(const IMat& in, int dst_width, int dst_height, InterpType type = INTERP_BILINEAR,
            IMatDevice device = DEV_DEFAULT, int* async = nullptr);

void Crop(const IMat& in, int left, int top, IMat& out, IMatDevice device = DEV_DEFAULT);
IMat Crop(const IMat& in, int left, int top, int right, int bottom,
          IMatDevice device = DEV_DEFAULT, int* async = nullptr);
// A view sharing in's memory (a copy for the 4:2:0 formats).
IMat CropView(const IMat& in, int left, int top, int right, int bottom,
              IMatDevice device = DEV_DEFAULT);

void Rotate(const IMat& in, int degree, IMat& out, IMatDevice device = DEV_DEFAULT);
IMat Rotate(const IMat& in, int degree, IMatDevice device = DEV_DEFAULT, int* async = nullptr);

// horizontal true mirrors every row; false reverses the order of the rows.
void Flip(IMat& image, bool horizontal, IMatDevice device = DEV_DEFAULT);
void Flip(const IMat& in, bool horizontal, IMat& out, IMatDevice device = DEV_DEFAULT);
// A flipped copy; in is never changed. Device and flag are spelled out so that
// a call with a non-const image cannot fall on this form by accident.
IMat Flip(const IMat& in, bool horizontal, IMatDevice device, int* async);
// Flips in's own pixels when in lives on the run device, else a flipped copy.
IMat FlipInPlace(IMat& in, bool horizontal, IMatDevice device = DEV_DEFAULT,
                 int* async = nullptr);

void WarpAffine(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                BorderMode border_mode, const Vec4d& border_value,
                IMatDevice device = DEV_DEFAULT);
IMat WarpAffine(const IMat& in, const Matx33f& m, Size dst_size, PixelFormat dst_fmt,
                InterpType type, BorderMode border_mode, const Vec4d& border_value,
                IMatDevice device = DEV_DEFAULT, int* async = nullptr);
void WarpPerspective(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                     BorderMode border_mode, const Vec4d& border_value,
                     IMatDevice device = DEV_DEFAULT);
IMat WarpPerspective(const IMat& in, const Matx33f& m, Size dst_size, PixelFormat dst_fmt,
                     InterpType type, BorderMode border_mode, const Vec4d& border_value,
                     IMatDevice device = DEV_DEFAULT, int* async = nullptr);

void GaussianBlur(const IMat& in, IMat& out, int ksize, float sigma,
                  BorderMode border_mode = BORDER_DEFAULT, IMatDevice device = DEV_DEFAULT);
IMat GaussianBlur(const IMat& in, int ksize, float sigma, BorderMode border_mode = BORDER_DEFAULT,
                  IMatDevice device = DEV_DEFAULT, int* async = nullptr);

void ConvertLayout(const IMat& in, DataLayout from, DataLayout to, IMat& out,
                   IMatDevice device = DEV_DEFAULT);
IMat ConvertLayout(const IMat& in, DataLayout from, DataLayout to,
                   IMatDevice device = DEV_DEFAULT, int* async = nullptr);

void ConvertType(const IMat& in, IMat& out, IMatDevice device = DEV_DEFAULT);
IMat ConvertType(const IMat& in, ElementType type, IMatDevice device = DEV_DEFAULT,
                 int* async = nullptr);

void Normalize(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor,
               IMatDevice device = DEV_DEFAULT);
IMat Normalize(const IMat& in, const Vec4d& mean, const Vec4d& divisor,
               IMatDevice device = DEV_DEFAULT, int* async = nullptr);
void ZScoreNormalize(const IMat& in, IMat& out, IMatDevice device = DEV_DEFAULT);
IMat ZScoreNormalize(const IMat& in, IMatDevice device = DEV_DEFAULT, int* async = nullptr);

// Layout, then element type, then device: turns an image into a network input.
IMat convertTo(const IMat& in, DataLayout from, DataLayout to, ElementType type,
               IMatDevice device, IMatDevice run_device = DEV_DEFAULT, int* async = nullptr);

// Whole-tensor helpers of the portable engine's float normalisations.
void NormalizeTensor(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor);
void ZScoreTensor(const IMat& in, IMat& out);

}  // namespace sdk_cv
