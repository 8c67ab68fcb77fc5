// Storage, copies, crops and element-wise operations of Matrix.
#include "object_tracker/matrix.h"

#include <algorithm>

#include "dz/saturate.h"

namespace dovoradad {

namespace {

// Zero when either side is zero or negative, so a bad size is stored as an empty matrix. The sides
// are widened before multiplying because 50000 x 50000 would overflow int.
size_t valueCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

Matrix::Matrix(int width, int height, float value) {
  reset(width, height);
  std::fill(data_.begin(), data_.end(), value);
}

void Matrix::ensureSize(int width, int height) {
  if (width == width_ && height == height_ && data_.size() == valueCount(width, height)) return;
  reset(width, height);
  std::fill(data_.begin(), data_.end(), 0.0f);
}

// Callers overwrite every value, so an unchanged size keeps the old values
// and their storage: frame-sized matrices are rebuilt every frame.
void Matrix::reset(int width, int height) {
  const size_t n = valueCount(width, height);
  // Both sides drop to 0 together: a request for 5 x 0 is stored as 0 x 0, in step with the empty
  // data.
  width_ = n ? width : 0;
  height_ = n ? height : 0;
  data_.resize(n);
}

// Reads count() bytes, so the size must be set beforehand; null leaves the values as they are.
void Matrix::assignBytes(const uint8_t* bytes) {
  if (bytes == nullptr) return;
  for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<float>(bytes[i]);
}

// The source must lie outside this matrix's own storage, since reset may move or cut that before
// the rows are read.
void Matrix::copyBlock(const float* source, int stride, int x, int y, int w, int h) {
  reset(w, h);
  // A null source still sets the size and gives zeros, not values left from before.
  if (source == nullptr) std::fill(data_.begin(), data_.end(), 0.0f);
  if (data_.empty() || source == nullptr) return;
  for (int r = 0; r < height_; ++r) {
    // The offset is formed in 64 bits: row 40000 at stride 60000 starts at value 2.4 billion, past
    // int.
    const float* row = source + (static_cast<int64_t>(y) + r) * stride + x;
    std::copy(row, row + width_, data_.begin() + static_cast<size_t>(r) * width_);
  }
}

void Matrix::copyRows(const float* source, int stride, int w, int h) {
  copyBlock(source, stride, 0, 0, w, h);
}

void Matrix::cropByIntBox(Matrix& out, const tld::IntBox& box) const {
  // The sums are 64-bit so that a huge x or width cannot wrap round and pass the bounds test. Both
  // ends are exclusive: in a matrix 100 wide, x = 90 with width 10 passes and x = 91 does not.
  const int64_t right = static_cast<int64_t>(box.x) + box.width;
  const int64_t bottom = static_cast<int64_t>(box.y) + box.height;
  if (box.x < 0 || box.y < 0 || box.width <= 0 || box.height <= 0 || right > width_ ||
      bottom > height_) {
    out.reset(0, 0);
    return;
  }
  out.copyBlock(data_.data(), width_, box.x, box.y, box.width, box.height);
}

void Matrix::cropByFloatBox(Matrix& out, float x, float y, float w, float h) const {
  cropByIntBox(out, {dz::saturate_f32_to_i32(x), dz::saturate_f32_to_i32(y),
                     dz::saturate_f32_to_i32(w), dz::saturate_f32_to_i32(h)});
}

void Matrix::cropBox(Matrix& out, const tld::TrackBox& box) const {
  cropByFloatBox(out, box.x, box.y, box.width, box.height);
}

// Both ends are inclusive: x0 = 2 and x1 = 5 give width 4. An end before its start gives a size of
// 0 or less, hence an empty crop.
void Matrix::cropRange(Matrix& out, int x0, int y0, int x1, int y1) const {
  cropByIntBox(out, {x0, y0, dz::saturate_f64_to_i32(static_cast<double>(x1) - x0 + 1),
                     dz::saturate_f64_to_i32(static_cast<double>(y1) - y0 + 1)});
}

void Matrix::fill(float value) { std::fill(data_.begin(), data_.end(), value); }

void Matrix::addScalar(float value) {
  for (float& v : data_) v += value;
}

void Matrix::scaleBy(float value) {
  for (float& v : data_) v *= value;
}

void Matrix::clampValues(float low, float high) {
  for (float& v : data_) {
    if (v < low) v = low;
    if (v > high) v = high;
  }
}

// Only the counts are compared, and the result takes a's shape; on a mismatch nothing changes.
// This matrix may be one of the three, because reset keeps the values when the count is the same.
void Matrix::averageOf(const Matrix& a, const Matrix& b, const Matrix& c) {
  if (a.count() != b.count() || a.count() != c.count()) return;
  reset(a.width_, a.height_);
  for (size_t i = 0; i < data_.size(); ++i)
    data_[i] = static_cast<float>((static_cast<double>(a.data_[i]) + b.data_[i] + c.data_[i]) *
                                  0.3333333333333333);
}

// The planes follow one another: at 4 x 2, value 1 averages bytes 1, 9 and 17.
void Matrix::averageChannels(const uint8_t* bytes) {
  if (bytes == nullptr) return;
  const size_t n = data_.size();
  for (size_t i = 0; i < n; ++i)
    data_[i] = static_cast<float>((bytes[i] + bytes[i + n] + bytes[i + 2 * n]) * 0.3333333333333333);
}

float Matrix::mean() const {
  if (data_.empty()) return 0.0f;
  float sum = 0.0f;
  for (float v : data_) sum += v;
  return sum / static_cast<float>(data_.size());
}

float Matrix::sumOfSquares() const {
  double sum = 0.0;
  for (float v : data_) sum += static_cast<double>(v) * v;
  return static_cast<float>(sum);
}

float arrayMean(const float* values, size_t n) {
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) sum += values[i];
  return sum / static_cast<float>(n);
}

// Divides by n, not n - 1: the values 1 and 3 have mean 2 and variance 1.
float arrayVariance(const float* values, size_t n) {
  if (n == 0) return 0.0f;
  const float m = arrayMean(values, n);
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float d = values[i] - m;
    sum += d * d;
  }
  return sum / static_cast<float>(n);
}

}  // namespace dovoradad
