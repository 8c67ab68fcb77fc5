// Image builders and engine overrides for the fast engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "DeviceContext/Context.h"
#include "image_engine/ImageEngine.h"
#include "imat/imat.h"
#include "velrix_image.h"

namespace sdk_cv {
namespace vtest {

// Sets one engine for every operation of the default context while alive.
class EngineOverride {
 public:
  explicit EngineOverride(const ImageEngine* engine) { Set(engine); }
  ~EngineOverride() { Set(nullptr); }

 private:
  static void Set(const ImageEngine* e) {
    Context& c = GetDefaultContext();
    c.engine_resize = c.engine_crop = c.engine_rotate = c.engine_cvt = e;
    c.engine_warp_affine = c.engine_warp_perspective = c.engine_gaussian_blur = e;
  }
};

inline size_t ImageBytes(const IMat& m) { return static_cast<size_t>(m.Steps()[0]); }

// Random bytes, or small finite floats for float formats, in every image.
inline void Fill(IMat& m, unsigned seed) {
  std::mt19937 gen(seed);
  const bool floats = ElementSize(m.ElemType()) == 4;
  for (int i = 0; i < m.Number(); ++i) {
    uint8_t* p = m.ImageData(i);
    if (floats) {
      float* f = reinterpret_cast<float*>(p);
      for (size_t k = 0; k < ImageBytes(m) / 4; ++k) f[k] = static_cast<float>(gen() % 2560) / 10.f;
    } else {
      for (size_t k = 0; k < ImageBytes(m); ++k) p[k] = static_cast<uint8_t>(gen());
    }
  }
}

inline void Zero(IMat& m) {
  for (int i = 0; i < m.Number(); ++i) std::memset(m.ImageData(i), 0, ImageBytes(m));
}

inline std::vector<uint8_t> Bytes(const IMat& m, int i = 0) {
  return std::vector<uint8_t>(m.ImageData(i), m.ImageData(i) + ImageBytes(m));
}

// A header over a packed image, or over part of it: `rows` x `cols` pixels
// starting `offset` bytes in, rows `step` bytes apart (0: packed).
inline FastImageMat Hdr(const IMat& m, int channels, int elem, int rows = -1, int cols = -1,
                        size_t offset = 0, uint64_t step = 0, int image = 0) {
  FastImageMat h{};
  velrix_mat_wrap(&h, channels, static_cast<uint64_t>(elem), cols < 0 ? m.Cols() : cols,
                  rows < 0 ? m.Rows() : rows, step, m.ImageData(image) + offset);
  return h;
}

}  // namespace vtest
}  // namespace sdk_cv
