// The object tracker's image and small-matrix type: width x height float32
// values, row-major without padding, with value semantics. Frames hold grey
// values 0..255; pyramids, gradients and patches are built from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "object_tracker/track_box.h"

namespace dovoradad {

class Matrix {
 public:
  Matrix() = default;
  Matrix(int width, int height, float value);
  Matrix(const Matrix&) = default;
  Matrix& operator=(const Matrix&) = default;
  Matrix(Matrix&&) noexcept = default;
  Matrix& operator=(Matrix&&) noexcept = default;
  virtual ~Matrix() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  // Number of values, in 64 bits.
  size_t count() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  float* data() { return data_.data(); }
  const float* data() const { return data_.data(); }
  float& at(int x, int y) { return data_[index(x, y)]; }
  float at(int x, int y) const { return data_[index(x, y)]; }

  // Takes the size when it differs (values then zero); otherwise keeps all.
  void ensureSize(int width, int height);
  // Fills the current size with 8-bit values converted to float.
  void assignBytes(const uint8_t* bytes);
  // Becomes w x h, copied from a float source with `stride` values per row
  // starting at column x, row y.
  void copyBlock(const float* source, int stride, int x, int y, int w, int h);
  void copyRows(const float* source, int stride, int w, int h);

  // Crops; the caller keeps the box inside the matrix (an outside box gives an
  // empty result).
  void cropBox(Matrix& out, const tld::TrackBox& box) const;
  void cropRange(Matrix& out, int x0, int y0, int x1, int y1) const;
  void cropByFloatBox(Matrix& out, float x, float y, float w, float h) const;
  void cropByIntBox(Matrix& out, const tld::IntBox& box) const;

  void fill(float value);
  void addScalar(float value);
  void scaleBy(float value);
  void clampValues(float low, float high);
  // Value i = (a_i + b_i + c_i) / 3 in double; all three of one size.
  void averageOf(const Matrix& a, const Matrix& b, const Matrix& c);
  // The mean of three planes of width x height bytes.
  void averageChannels(const uint8_t* bytes);
  float mean() const;
  float sumOfSquares() const;

  // Central differences, not halved; one-sided at the ends.
  void diffX(Matrix& out) const;
  void diffY(Matrix& out) const;
  // The difference smoothed across with 3, 10, 3 (13, 3 at the ends).
  void scharrX(Matrix& out) const;
  void scharrY(Matrix& out) const;
  // The difference smoothed across with 1, 2, 1 (3, 1 at the ends).
  void sobelX(Matrix& out) const;
  void sobelY(Matrix& out) const;
  // In place, across then down, the taps past an edge repeating it; size 0
  // takes 6 sigma + 1 taps, an even size one more. Nothing for sigma <= 0.
  void gaussianBlur(int size, float sigma);
  // One pyramid step: ((w + 1) / 2) x ((h + 1) / 2) with 1/4, 1/2, 1/4.
  void halfSize(Matrix& out) const;
  // A w x h bilinear patch centred on (cx, cy); outside values are the mean.
  Matrix subPixelPatch(int w, int h, float cx, float cy) const;

  void shrinkArea(int newWidth, int newHeight);
  // This matrix becomes the w x h block at `source` (rows `stride` values
  // apart, none of them this matrix's own) shrunk as shrinkArea would
  // shrink a copy of it.
  void shrinkAreaOf(const float* source, size_t stride, int w, int h, int newWidth, int newHeight);
  void enlargeArea(int newWidth, int newHeight);
  void resizeArea(int newWidth, int newHeight);
  void resizeBilinear(int newWidth, int newHeight);

  // Summed-area tables of (w + 1) x (h + 1) with a zero first row and column.
  std::vector<float> integral() const;
  void integralAndSquares(std::vector<float>& sums, std::vector<float>& squares) const;

  // In-place inverse of a 3 x 3 matrix (no test for a zero determinant).
  void invert3x3();
  // Bilinear patch of the box's size through the inverse of `transform`
  // about the box centre.
  Matrix warpPatch(const Matrix& transform, const tld::TrackBox& box) const;
  // warpPatch's values at the given positions of its patch only (index
  // y * width + x, each below the patch's value count), into out.
  void warpPatchAt(const Matrix& transform, const tld::TrackBox& box,
                   const std::vector<int32_t>& positions, float* out) const;

 private:
  size_t index(int x, int y) const {
    return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }
  void reset(int width, int height);
  template <bool AlongX>
  void smoothDifference(Matrix& out, float edge, float next, float side, float centre) const;
  // Resamples every row (alongX) or column to newLength values.
  using LineResampler = void (*)(const float* line, int n, ptrdiff_t step, float* out, ptrdiff_t outStep,
                                 int newLength);
  void resampleAxis(int newLength, bool alongX, LineResampler resample);
  static Matrix warpMap(const Matrix& transform, const tld::TrackBox& box);
  static tld::IntBox warpSize(const tld::TrackBox& box);
  float warpSample(const Matrix& map, const tld::TrackBox& box, int x, int y) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<float> data_;
};

// Product a x b (b's height must equal a's width), else an empty matrix.
Matrix multiply(const Matrix& a, const Matrix& b);
// Normalised cross-correlation of two matrices of equal value count.
double ncc(const Matrix& a, const Matrix& b);
float arrayMean(const float* values, size_t n);
// Mean of the squared deviations from the mean, not halved.
float arrayVariance(const float* values, size_t n);

}  // namespace dovoradad
