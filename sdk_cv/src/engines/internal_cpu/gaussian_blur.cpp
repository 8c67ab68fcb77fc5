// Gaussian blur per image through the image base library. The blur reads
// rows around each output row, so an output that is the input itself is
// blurred from a copy of the input.
#include <cstring>
#include <vector>

#include "Convolution2D.h"
#include "internal_common.h"
#include "internal_cpu/imgbase_extras.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// Every entry point supplies a pixel type and a small lambda around one library blur, and
// BlurImages does the rest: it walks the batch, resolves overlap between input and output, builds
// the two views and calls the lambda. The lambdas capture the kernel size and sigma by reference,
// which holds because they run before the entry point returns.
template <typename T, typename Blur>
void BlurImages(const IMat& in, IMat& out, Blur blur) {
  // Both strides are computed from the column count, so rows with gaps would be read and written
  // at the wrong places.
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  const int stride = in.Cols() * static_cast<int>(sizeof(T));
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(in.Rows());
  // Lives outside the loop so that its storage is reused from image to image; it stays empty when
  // nothing overlaps.
  std::vector<uint8_t> copy;
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* source = in.ImageData(i);
    uint8_t* target = out.ImageData(i);
    const uintptr_t s0 = reinterpret_cast<uintptr_t>(source);
    const uintptr_t t0 = reinterpret_cast<uintptr_t>(target);
    // Tests two half-open byte ranges, so partial overlap counts as well as identity. With 200
    // bytes, a source at 1000 and a target at 1100 overlap, while a target at 1200 only touches
    // the end and needs no copy. The addresses are compared as integers because ordering pointers
    // into unrelated buffers is not defined by the language.
    if (s0 < t0 + bytes && t0 < s0 + bytes) {
      copy.assign(source, source + bytes);
      source = copy.data();
    }
    imgbase::CImageRef<T> src(source, in.Cols(), in.Rows(), stride);
    imgbase::CImageRef<T> dst(target, out.Cols(), out.Rows(),
                              out.Cols() * static_cast<int>(sizeof(T)));
    blur(src, dst);
  }
}

}  // namespace

void internal_cpu_gaussian_blur_gray8(const IMat& in, IMat& out, int ksize, float sigma,
                                      BorderMode, const Context&) {
  BlurImages<unsigned char>(in, out, [&](const auto& s, auto& d) {
    imgbase::gaussianBlur(s, d, ksize, sigma);
  });
}

void internal_cpu_gaussian_blur_u8c3(const IMat& in, IMat& out, int ksize, float sigma,
                                     BorderMode, const Context&) {
  BlurImages<imgbase::Pixel_BGR_888>(in, out, [&](const auto& s, auto& d) {
    imgbase::gaussianBlurRGB(s, d, ksize, sigma);
  });
}

void internal_cpu_gaussian_blur_u8c4(const IMat& in, IMat& out, int ksize, float sigma,
                                     BorderMode, const Context&) {
  BlurImages<imgbase::Pixel_BGRA_8888>(in, out, [&](const auto& s, auto& d) {
    // The true argument blurs the fourth channel too, so all four bytes are treated alike and it
    // does not matter whether a format keeps alpha first or last.
    imgbase::gaussianBlurRGBA(s, d, ksize, true, sigma);
  });
}

void internal_cpu_gaussian_blur_grayf32(const IMat& in, IMat& out, int ksize, float sigma,
                                        BorderMode, const Context&) {
  BlurImages<float>(in, out, [&](const auto& s, auto& d) {
    imgbase::gaussianBlur(s, d, ksize, sigma);
  });
}

}  // namespace sdk_cv
