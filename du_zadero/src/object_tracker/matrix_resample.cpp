// Area and bilinear resampling and summed-area tables of Matrix.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "object_tracker/matrix.h"

namespace dovoradad {

namespace {

// Which source values each output covers (n / newLength of them) and with
// what weight, the value crossing an output's end split between the two
// outputs. The weights depend only on the two lengths, so one table serves
// every row (or column) of a matrix.
struct ShrinkTable {
  int n = 0, newLength = 0;
  std::vector<int32_t> source;
  std::vector<float> weight;
  std::vector<int32_t> begin;  // output o's entries are [begin[o], begin[o + 1])

  void build(int length, int outLength) {
    if (length == n && outLength == newLength) return;
    // The lengths are kept only once the table is whole: a request refused
    // part-way leaves it unbuilt for the next call, not taken as built.
    n = 0;
    newLength = 0;
    source.clear();
    weight.clear();
    begin.clear();
    const float g = static_cast<float>(length) / static_cast<float>(outLength);
    int src = 0;
    float unused = 1.0f;
    for (int o = 0; o < outLength; ++o) {
      begin.push_back(static_cast<int32_t>(source.size()));
      float remaining = g;
      while (remaining > 0.0f && src < length) {
        source.push_back(src);
        if (unused <= remaining) {
          weight.push_back(unused);
          remaining -= unused;
          ++src;
          unused = 1.0f;
        } else {
          weight.push_back(remaining);
          unused -= remaining;
          remaining = 0.0f;
        }
      }
    }
    begin.push_back(static_cast<int32_t>(source.size()));
    n = length;
    newLength = outLength;
  }
};

// Rows at a time along x: they share each table entry's loads and keep R
// sums going, and every sum still takes its terms in table order (the same
// values as a row on its own).
constexpr int kShrinkRows = 4;

template <int R>
void shrinkRowsAlongX(const float* p, size_t stride, const ShrinkTable& table, int newWidth, float* o) {
  for (int x = 0; x < newWidth; ++x) {
    float acc[R] = {};
    for (int32_t k = table.begin[x]; k < table.begin[x + 1]; ++k) {
      const float wk = table.weight[k];
      const float* q = p + table.source[k];
      for (int r = 0; r < R; ++r) acc[r] += wk * q[static_cast<size_t>(r) * stride];
    }
    for (int r = 0; r < R; ++r) o[static_cast<size_t>(r) * static_cast<size_t>(newWidth) + x] = acc[r];
  }
}

// The detector shrinks thousands of windows of a few sizes a frame: each
// thread keeps its last tables and its row buffer.
struct ShrinkScratch {
  ShrinkTable alongX, alongY;
  std::vector<float> rows;
};

ShrinkScratch& shrinkScratch() {
  thread_local ShrinkScratch scratch;
  return scratch;
}

// Each output of unit length takes the source values overlapping it, each
// source covering newLength / n outputs; the weights of an output sum to 1.
void enlargeLine(const float* p, int n, ptrdiff_t step, float* out, ptrdiff_t outStep, int newLength) {
  const float g = static_cast<float>(newLength) / static_cast<float>(n);
  for (int j = 0; j < newLength; ++j) {
    const float start = static_cast<float>(j), end = static_cast<float>(j + 1);
    int i = std::min(static_cast<int>(start / g), n - 1);
    float acc = 0.0f;
    for (; i < n && static_cast<float>(i) * g < end; ++i) {
      const float lo = std::max(start, static_cast<float>(i) * g);
      const float hi = std::min(end, static_cast<float>(i + 1) * g);
      if (hi > lo) acc += (hi - lo) * p[i * step];
    }
    out[j * outStep] = acc;
  }
}

}  // namespace

void Matrix::resampleAxis(int newLength, bool alongX, LineResampler resample) {
  Matrix out(alongX ? newLength : width_, alongX ? height_ : newLength, 0.0f);
  if (alongX) {
    for (int y = 0; y < height_; ++y)
      resample(data_.data() + index(0, y), width_, 1, out.data() + out.index(0, y), 1, newLength);
  } else {
    for (int x = 0; x < width_; ++x)
      resample(data_.data() + x, height_, width_, out.data() + x, width_, newLength);
  }
  *this = std::move(out);
}

void Matrix::shrinkArea(int newWidth, int newHeight) {
  if (empty() || newWidth <= 0 || newHeight <= 0) return;
  Matrix out;
  out.shrinkAreaOf(data_.data(), static_cast<size_t>(width_), width_, height_, newWidth, newHeight);
  *this = std::move(out);
}

// Each output sums weight * value over its table entries in table order,
// from 0: along y whole rows are summed at once, which keeps that order for
// every value.
void Matrix::shrinkAreaOf(const float* source, size_t stride, int w, int h, int newWidth, int newHeight) {
  if (source == nullptr || w <= 0 || h <= 0 || newWidth <= 0 || newHeight <= 0) {
    reset(0, 0);
    return;
  }
  ShrinkScratch& scratch = shrinkScratch();
  const double before = static_cast<double>(w) * h;
  // Along x into the row buffer, or the block itself.
  const float* rows = source;
  size_t rowStride = stride;
  int width = w;
  if (newWidth < w) {
    const ShrinkTable& table = scratch.alongX;
    scratch.alongX.build(w, newWidth);
    scratch.rows.resize(static_cast<size_t>(newWidth) * static_cast<size_t>(h));
    float* out = scratch.rows.data();
    int y = 0;
    for (; y + kShrinkRows <= h; y += kShrinkRows)
      shrinkRowsAlongX<kShrinkRows>(source + static_cast<size_t>(y) * stride, stride, table, newWidth,
                                    out + static_cast<size_t>(y) * static_cast<size_t>(newWidth));
    for (; y < h; ++y)
      shrinkRowsAlongX<1>(source + static_cast<size_t>(y) * stride, stride, table, newWidth,
                          out + static_cast<size_t>(y) * static_cast<size_t>(newWidth));
    rows = scratch.rows.data();
    rowStride = static_cast<size_t>(newWidth);
    width = newWidth;
  }
  if (newHeight < h) {
    const ShrinkTable& table = scratch.alongY;
    scratch.alongY.build(h, newHeight);
    reset(width, newHeight);
    for (int y = 0; y < newHeight; ++y) {
      float* o = data_.data() + index(0, y);
      std::fill(o, o + width, 0.0f);
      for (int32_t k = table.begin[y]; k < table.begin[y + 1]; ++k) {
        const float wk = table.weight[k];
        const float* p = rows + static_cast<size_t>(table.source[k]) * rowStride;
        for (int x = 0; x < width; ++x) o[x] += wk * p[x];
      }
    }
  } else {
    reset(width, h);
    for (int y = 0; y < h; ++y)
      std::copy(rows + static_cast<size_t>(y) * rowStride, rows + static_cast<size_t>(y) * rowStride + width,
                data_.data() + index(0, y));
  }
  // Each output held the sum of the area it covers: make it the mean.
  const float factor = static_cast<float>(static_cast<double>(width_) * height_ / before);
  scaleBy(factor);
}

void Matrix::enlargeArea(int newWidth, int newHeight) {
  if (empty() || newWidth <= 0 || newHeight <= 0) return;
  if (newWidth > width_) resampleAxis(newWidth, true, &enlargeLine);
  if (newHeight > height_) resampleAxis(newHeight, false, &enlargeLine);
}

void Matrix::resizeArea(int newWidth, int newHeight) {
  if (empty() || newWidth <= 0 || newHeight <= 0) return;
  if (newWidth <= width_ && newHeight <= height_) {
    shrinkArea(newWidth, newHeight);
  } else if (newWidth < width_) {
    shrinkArea(newWidth, height_);
    enlargeArea(newWidth, newHeight);
  } else if (newHeight < height_) {
    shrinkArea(width_, newHeight);
    enlargeArea(newWidth, newHeight);
  } else {
    enlargeArea(newWidth, newHeight);
  }
}

void Matrix::resizeBilinear(int newWidth, int newHeight) {
  if (empty() || newWidth <= 0 || newHeight <= 0) return;
  Matrix out(newWidth, newHeight, 0.0f);
  const double rx = static_cast<double>(width_) / newWidth;
  const double ry = static_cast<double>(height_) / newHeight;
  for (int i = 0; i < newHeight; ++i) {
    const double sy = std::max(0.0, ry * (i + 0.5) - 0.5);
    const int y0 = std::min(static_cast<int>(sy), height_ - 1);
    const int y1 = std::min(y0 + 1, height_ - 1);
    const double fy = sy - y0;
    for (int j = 0; j < newWidth; ++j) {
      const double sx = std::max(0.0, rx * (j + 0.5) - 0.5);
      const int x0 = std::min(static_cast<int>(sx), width_ - 1);
      const int x1 = std::min(x0 + 1, width_ - 1);
      const double fx = sx - x0;
      out.at(j, i) = static_cast<float>((1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0)) +
                                        fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1)));
    }
  }
  *this = std::move(out);
}

std::vector<float> Matrix::integral() const {
  std::vector<float> sums, squares;
  integralAndSquares(sums, squares);
  return sums;
}

void Matrix::integralAndSquares(std::vector<float>& sums, std::vector<float>& squares) const {
  const size_t w1 = static_cast<size_t>(width_) + 1;
  sums.assign(w1 * (static_cast<size_t>(height_) + 1), 0.0f);
  squares.assign(sums.size(), 0.0f);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const size_t t = (x + 1) + (y + 1) * w1;
      const float v = at(x, y);
      sums[t] = v + sums[t - 1] + sums[t - w1] - sums[t - w1 - 1];
      squares[t] = v * v + squares[t - 1] + squares[t - w1] - squares[t - w1 - 1];
    }
}

}  // namespace dovoradad
