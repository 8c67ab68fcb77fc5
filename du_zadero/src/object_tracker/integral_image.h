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

  // Column by column. The sums wrap modulo 2^bits instead of overflowing, so a
  // window's corner combination stays exact whenever its own sum fits T.
  void compute(const Matrix& frame, bool squared) {
    using U = std::make_unsigned_t<T>;
    width_ = frame.width();
    height_ = frame.height();
    data_.resize(frame.count());  // every entry is written below
    const size_t w = static_cast<size_t>(width_);
    for (int x = 0; x < width_; ++x)
      for (int y = 0; y < height_; ++y) {
        const size_t i = x + y * w;
        const U v = static_cast<U>(dz::saturate_f32_to_i32(frame.data()[i]));
        U s = squared ? static_cast<U>(v * v) : v;
        if (x > 0) s += static_cast<U>(data_[i - 1]);
        if (y > 0) s += static_cast<U>(data_[i - w]);
        if (x > 0 && y > 0) s -= static_cast<U>(data_[i - w - 1]);
        data_[i] = static_cast<T>(s);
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
