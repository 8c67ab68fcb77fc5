// Inclusive summed-area table of a frame's integer values (or their squares):
// entry (x, y) sums every value at x' <= x and y' <= y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "dz/saturate.h"
#include "object_tracker/matrix.h"

namespace dovoradad {
namespace tld {

template <typename T>
class IntegralImage {
 public:
  virtual ~IntegralImage() = default;

  // Row by row from running row sums (the same integers as any other order).
  // The sums wrap modulo 2^bits instead of overflowing, so a window's corner
  // combination stays exact whenever its own sum fits T.
  void compute(const Matrix& frame, bool squared) {
    using U = std::make_unsigned_t<T>;
    width_ = frame.width();
    height_ = frame.height();
    data_.resize(frame.count());  // every entry is written below
    const size_t w = static_cast<size_t>(width_);
    for (int y = 0; y < height_; ++y) {
      const float* row = frame.data() + y * w;
      T* out = data_.data() + y * w;
      const T* above = y > 0 ? out - w : nullptr;
      U run = 0;
      for (size_t x = 0; x < w; ++x) {
        const U v = static_cast<U>(dz::saturate_f32_to_i32(row[x]));
        run += squared ? static_cast<U>(v * v) : v;
        out[x] = static_cast<T>(above ? static_cast<U>(above[x]) + run : run);
      }
    }
  }

  // The window sum from four corner entries, exact when it fits T.
  T windowSum(int32_t topLeft, int32_t bottomLeft, int32_t topRight, int32_t bottomRight) const {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(data_[bottomRight]) + static_cast<U>(data_[topLeft]) -
                          static_cast<U>(data_[topRight]) - static_cast<U>(data_[bottomLeft]));
  }

  const T* data() const { return data_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<T> data_;
};

}  // namespace tld
}  // namespace dovoradad
