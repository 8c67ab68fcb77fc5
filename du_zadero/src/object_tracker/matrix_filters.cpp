// Derivatives, gradients, blur, pyramid halving and sub-pixel patches.
#include <algorithm>
#include <cmath>

#include "dz/saturate.h"
#include "object_tracker/matrix.h"

namespace dovoradad {

namespace {

// Unhalved central differences along one line of n values `step` apart,
// one-sided at both ends; a single value has no slope.
void differenceLine(const float* p, int n, ptrdiff_t step, float* out) {
  if (n == 1) {
    out[0] = 0.0f;
    return;
  }
  out[0] = p[step] - p[0];
  for (int i = 1; i < n - 1; ++i) out[i * step] = p[(i + 1) * step] - p[(i - 1) * step];
  out[(n - 1) * step] = p[(n - 1) * step] - p[(n - 2) * step];
}

// Halves one line: 3/4, 1/4 at the ends and 1/4, 1/2, 1/4 inside, weights in
// double. A single value stays as it is.
void halveLine(const float* p, int n, ptrdiff_t step, float* out, ptrdiff_t outStep) {
  if (n == 1) {
    out[0] = p[0];
    return;
  }
  out[0] = static_cast<float>(0.75 * p[0] + 0.25 * p[step]);
  for (int k = 1; k <= n / 2 - 1; ++k)
    out[k * outStep] = static_cast<float>(0.5 * p[2 * k * step] +
                                          0.25 * (p[(2 * k - 1) * step] + p[(2 * k + 1) * step]));
  if (n % 2 == 1)
    out[(n / 2) * outStep] = static_cast<float>(0.75 * p[(n - 1) * step] + 0.25 * p[(n - 2) * step]);
}

}  // namespace

void Matrix::diffX(Matrix& out) const {
  out.reset(width_, height_);
  for (int y = 0; y < height_; ++y)
    differenceLine(data_.data() + index(0, y), width_, 1, out.data_.data() + index(0, y));
}

void Matrix::diffY(Matrix& out) const {
  out.reset(width_, height_);
  if (height_ == 1) {
    std::fill(out.data_.begin(), out.data_.end(), 0.0f);
    return;
  }
  // Row by row, the same differences as along a column.
  for (int y = 0; y < height_; ++y) {
    const float* below = data_.data() + index(0, std::min(y + 1, height_ - 1));
    const float* above = data_.data() + index(0, std::max(y - 1, 0));
    float* o = out.data_.data() + index(0, y);
    for (int x = 0; x < width_; ++x) o[x] = below[x] - above[x];
  }
}

// The difference along one axis (into out), smoothed in place along the
// other with side * (previous + following) + centre * value inside and
// edge * value + next * neighbour at the ends. Both passes walk rows.
template <bool AlongX>
void Matrix::smoothDifference(Matrix& out, float edge, float next, float side, float centre) const {
  if (empty()) return;
  if (AlongX) {
    diffX(out);
    // Along y: rolling copies of the unsmoothed rows above and here.
    const size_t w = static_cast<size_t>(width_);
    float* d = out.data_.data();
    if (height_ == 1) {
      for (size_t x = 0; x < w; ++x) d[x] = (edge + next) * d[x];
      return;
    }
    std::vector<float> above(d, d + w), here(d, d + w);
    for (size_t x = 0; x < w; ++x) d[x] = edge * here[x] + next * d[w + x];
    for (int y = 1; y < height_ - 1; ++y) {
      float* o = d + y * w;
      std::swap(above, here);
      std::copy(o, o + w, here.begin());
      const float* below = o + w;
      for (size_t x = 0; x < w; ++x) o[x] = side * (above[x] + below[x]) + centre * here[x];
    }
    float* last = d + (height_ - 1) * w;
    const float* before = height_ > 2 ? here.data() : above.data();
    for (size_t x = 0; x < w; ++x) last[x] = edge * last[x] + next * before[x];
    return;
  }
  diffY(out);
  std::vector<float> line(static_cast<size_t>(width_));
  for (int y = 0; y < height_; ++y) {
    float* o = out.data_.data() + index(0, y);
    std::copy(o, o + width_, line.begin());
    const float* p = line.data();
    const int n = width_;
    if (n == 1) {
      o[0] = (edge + next) * p[0];
      continue;
    }
    o[0] = edge * p[0] + next * p[1];
    for (int i = 1; i < n - 1; ++i) o[i] = side * (p[i - 1] + p[i + 1]) + centre * p[i];
    o[n - 1] = edge * p[n - 1] + next * p[n - 2];
  }
}

void Matrix::scharrX(Matrix& out) const { smoothDifference<true>(out, 13.0f, 3.0f, 3.0f, 10.0f); }
void Matrix::scharrY(Matrix& out) const { smoothDifference<false>(out, 13.0f, 3.0f, 3.0f, 10.0f); }
void Matrix::sobelX(Matrix& out) const { smoothDifference<true>(out, 3.0f, 1.0f, 1.0f, 2.0f); }
void Matrix::sobelY(Matrix& out) const { smoothDifference<false>(out, 3.0f, 1.0f, 1.0f, 2.0f); }

void Matrix::gaussianBlur(int size, float sigma) {
  if (empty() || !(sigma > 0.0f) || !std::isfinite(sigma)) return;
  // Beyond twice the longer side every tap past the edge repeats it.
  const int64_t longest = 2 * static_cast<int64_t>(std::max(width_, height_)) + 1;
  int64_t k = size > 0 ? size : dz::saturate_f32_to_i32(6.0f * sigma + 1.0f);
  k = std::min(std::max<int64_t>(k, 1), longest);
  if (k % 2 == 0) ++k;
  const int half = static_cast<int>(k / 2);
  std::vector<float> kernel(static_cast<size_t>(k));
  float sum = 0.0f;
  for (int t = -half; t <= half; ++t) {
    kernel[t + half] = static_cast<float>(std::exp(-(t * t) / (2.0 * sigma * sigma)) /
                                          (sigma * 2.5066282746350725));
    sum += kernel[t + half];
  }
  for (float& g : kernel) g /= sum;

  // Each value sums its taps in kernel order, as a loop per value would;
  // summed a tap at a time over a whole row or frame, the loops vectorise.
  const int64_t w = width_, h = height_;
  std::vector<float> row(static_cast<size_t>(w + 2 * half)), buffer(data_.size(), 0.0f);
  for (int64_t y = 0; y < h; ++y) {
    const float* in = data_.data() + y * w;
    for (int64_t x = 0; x < w + 2 * half; ++x) row[static_cast<size_t>(x)] = in[std::min(std::max<int64_t>(x - half, 0), w - 1)];
    float* out = buffer.data() + y * w;
    for (int t = 0; t < k; ++t) {
      const float g = kernel[static_cast<size_t>(t)];
      const float* src = row.data() + t;
      for (int64_t x = 0; x < w; ++x) out[x] += g * src[x];
    }
  }
  std::fill(data_.begin(), data_.end(), 0.0f);
  for (int t = 0; t < k; ++t) {
    const float g = kernel[static_cast<size_t>(t)];
    for (int64_t y = 0; y < h; ++y) {
      const float* src = buffer.data() + std::min(std::max<int64_t>(y + t - half, 0), h - 1) * w;
      float* out = data_.data() + y * w;
      for (int64_t x = 0; x < w; ++x) out[x] += g * src[x];
    }
  }
}

void Matrix::halfSize(Matrix& out) const {
  const int w2 = (width_ + 1) / 2;
  const int h2 = (height_ + 1) / 2;
  if (empty()) {
    out.reset(0, 0);
    return;
  }
  out.reset(w2, h2);
  // Rows are halved along x on demand; output row k then combines halved
  // rows 2k - 1, 2k and 2k + 1 with the same weights down each column.
  std::vector<float> rows(static_cast<size_t>(w2) * 3);
  float* slot[3] = {rows.data(), rows.data() + w2, rows.data() + 2 * w2};
  auto halved = [&](int r, float* dst) { halveLine(data_.data() + index(0, r), width_, 1, dst, 1); };
  float* o = out.data_.data();
  const int n = height_;
  if (n == 1) {
    halved(0, o);
    return;
  }
  halved(0, slot[0]);
  halved(1, slot[1]);
  for (int x = 0; x < w2; ++x) o[x] = static_cast<float>(0.75 * slot[0][x] + 0.25 * slot[1][x]);
  // slot[1] holds halved row 2k - 1 on entry to step k.
  for (int k = 1; k <= n / 2 - 1; ++k) {
    halved(2 * k, slot[0]);
    halved(2 * k + 1, slot[2]);
    float* row = o + static_cast<size_t>(k) * w2;
    for (int x = 0; x < w2; ++x)
      row[x] = static_cast<float>(0.5 * slot[0][x] + 0.25 * (slot[1][x] + slot[2][x]));
    std::swap(slot[1], slot[2]);
  }
  if (n % 2 == 1) {
    halved(n - 1, slot[0]);
    halved(n - 2, slot[2]);
    float* row = o + static_cast<size_t>(n / 2) * w2;
    for (int x = 0; x < w2; ++x) row[x] = static_cast<float>(0.75 * slot[0][x] + 0.25 * slot[2][x]);
  }
}

Matrix Matrix::subPixelPatch(int w, int h, float cx, float cy) const {
  Matrix patch(w, h, 0.0f);
  if (patch.empty() || empty()) return patch;
  const double tx = cx - (w - 1) * 0.5;
  const double ty = cy - (h - 1) * 0.5;
  const double flx = std::floor(tx), fly = std::floor(ty);
  // Coordinates far outside (or not finite) saturate and fall to the mean.
  const int64_t ix = dz::saturate_f64_to_i32(flx);
  const int64_t iy = dz::saturate_f64_to_i32(fly);
  const float fx = std::isfinite(tx) ? static_cast<float>(tx - flx) : 0.0f;
  const float fy = std::isfinite(ty) ? static_cast<float>(ty - fly) : 0.0f;
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  auto sample = [&](int64_t x, int64_t y) {
    const float* p = data_.data() + static_cast<size_t>(x + y * width_);
    return w00 * p[0] + w10 * p[1] + w01 * p[width_] + w11 * p[width_ + 1];
  };
  if (ix >= 0 && iy >= 0 && ix + w < width_ && iy + h < height_) {
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u) patch.at(u, v) = sample(ix + u, iy + v);
    return patch;
  }
  const float m = mean();
  for (int v = 0; v < h; ++v) {
    const int64_t sy = iy + v;
    for (int u = 0; u < w; ++u) {
      const int64_t sx = ix + u;
      const bool inside = sy >= 0 && sx >= 0 && sx + 1 < width_ && sy + 1 < height_;
      patch.at(u, v) = inside ? sample(sx, sy) : m;
    }
  }
  return patch;
}

}  // namespace dovoradad
