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
  // combination stays exact whenever its own sum fits T. Each row is first
  // converted on its own, then summed along, then added to the row above:
  // only the running sum is a chain.
  void compute(const Matrix& frame, bool squared) {
    using U = std::make_unsigned_t<T>;
    width_ = frame.width();
    height_ = frame.height();
    data_.resize(frame.count());  // every entry is written below
    const size_t w = static_cast<size_t>(width_);
    values_.resize(w);
    for (int y = 0; y < height_; ++y) {
      const float* row = frame.data() + y * w;
      T* out = data_.data() + y * w;
      U* v = values_.data();
      for (size_t x = 0; x < w; ++x) v[x] = static_cast<U>(dz::saturate_f32_to_i32(row[x]));
      if (squared)
        for (size_t x = 0; x < w; ++x) v[x] = static_cast<U>(v[x] * v[x]);
      U run = 0;
      for (size_t x = 0; x < w; ++x) {
        run += v[x];
        v[x] = run;
      }
      if (y > 0) {
        const T* above = out - w;
        for (size_t x = 0; x < w; ++x) out[x] = static_cast<T>(static_cast<U>(above[x]) + v[x]);
      } else {
        for (size_t x = 0; x < w; ++x) out[x] = static_cast<T>(v[x]);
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
  std::vector<std::make_unsigned_t<T>> values_;  // one row, reused
};

}  // namespace tld
}  // namespace dovoradad
