// Straightforward references for the resize tests: every destination value
// computed on its own from the stated formulas, no row cache, no vectors.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "resize_tables.h"
#include "velrix_test_kit.h"

namespace resize_ref {

using velrix_test::GuardedImage;

// Bilinear through the library's own tables (checked on their own by the
// weight tests), blended per element without reuse of row buffers.
inline std::vector<double> bilinear(const GuardedImage& s, int w, int h, bool is_float) {
  const int W = s.cols(), H = s.rows(), cn = s.layout().channels;
  std::vector<double> out(static_cast<size_t>(w) * h * cn);
  // The body is shared by both table types, whose weights are floats for float images and 16-bit
  // integers for bytes.
  auto run = [&](auto& t) {
    // The returned limit counts the columns that have a right neighbour to blend with. From there
    // on a single source element is used, so the read at col_src + cn stays inside the row.
    const int lim = velrix::resize::build_bilinear_tables(t, W, H, w, h, cn);
    for (int j = 0; j < h; ++j) {
      // Both rows are clamped separately because a table row may point past either edge. A row_src
      // of -1 makes both rows 0, and H - 1 makes both the last row.
      const int r0 = std::clamp(t.row_src[j], 0, H - 1), r1 = std::clamp(t.row_src[j] + 1, 0, H - 1);
      for (int e = 0; e < w * cn; ++e) {
        double b[2];
        const int rr[2] = {r0, r1};
        for (int q = 0; q < 2; ++q) {
          const double a = s.value(rr[q], t.col_src[e]);
          if (e < lim * cn) {
            const double c = s.value(rr[q], t.col_src[e] + cn);
            if (is_float) {
              // The blend is done in float because expect_image compares exactly, and a blend in
              // double would round differently.
              const float p0 = static_cast<float>(a) * static_cast<float>(t.col_weights[2 * e]);
              const float p1 = static_cast<float>(c) * static_cast<float>(t.col_weights[2 * e + 1]);
              b[q] = p0 + p1;
            } else
              b[q] = a * t.col_weights[2 * e] + c * t.col_weights[2 * e + 1];
          } else {
            // Byte weights are scaled by 2048, so an unblended element is scaled too and matches
            // the other branch.
            b[q] = is_float ? a : a * 2048;
          }
        }
        const double w0 = t.row_weights[2 * j], w1 = t.row_weights[2 * j + 1];
        double v;
        if (is_float) {
          const float p0 = static_cast<float>(w0) * static_cast<float>(b[0]);
          const float p1 = static_cast<float>(w1) * static_cast<float>(b[1]);
          v = p0 + p1;
        } else {
          // The shifts remove 4 + 16 + 2 = 22 bits, the scale of two 2048 weights. For a constant
          // 100 and row weights of 1024, 204800 >> 4 is 12800, each product >> 16 is 200, and (400
          // + 2) >> 2 is 100.
          const long long x0 = static_cast<long long>(b[0]) >> 4, x1 = static_cast<long long>(b[1]) >> 4;
          v = static_cast<double>((((x0 * static_cast<long long>(w0)) >> 16) +
                                   ((x1 * static_cast<long long>(w1)) >> 16) + 2) >> 2);
        }
        out[(static_cast<size_t>(j) * w * cn) + e] = v;
      }
    }
  };
  if (is_float) {
    velrix::resize::TableBlock<float> t(w, h, cn);
    run(t);
  } else {
    velrix::resize::TableBlock<int16_t> t(w, h, cn);
    run(t);
  }
  return out;
}

// General area decimation straight from the tables.
inline std::vector<double> area_decimate(const GuardedImage& s, int w, int h, bool is_float) {
  const int W = s.cols(), H = s.rows(), cn = s.layout().channels;
  // A table can be longer than its source, because a pixel that straddles two cells is listed once
  // for each.
  std::vector<AreaDecimationEntry> xt(2 * (W + H)), yt(2 * (W + H));
  // Column indices are already multiplied by the channel count, which is why k is added to them
  // below. Rows use a count of 1 and stay plain row numbers.
  const int xn = velrix_area_table(W, w, cn, xt.data(), static_cast<double>(W) / w);
  const int yn = velrix_area_table(H, h, 1, yt.data(), static_cast<double>(H) / h);
  std::vector<float> sum(static_cast<size_t>(w) * h * cn, 0.0f);
  std::vector<bool> started(h, false);
  for (int t = 0; t < yn; ++t) {
    std::vector<float> acc(static_cast<size_t>(w) * cn, 0.0f);
    for (int c = 0; c < xn; ++c)
      for (int k = 0; k < cn; ++k) {
        const float p = xt[c].weight * static_cast<float>(s.value(yt[t].src_index, xt[c].src_index + k));
        acc[xt[c].dst_index + k] = acc[xt[c].dst_index + k] + p;
      }
    const int dy = yt[t].dst_index;
    for (size_t e = 0; e < acc.size(); ++e) {
      float& d = sum[dy * acc.size() + e];
      const float p = yt[t].weight * acc[e];
      // The first contribution is assigned and later ones are added, so the initial zero does not
      // take part in the sum.
      d = started[dy] ? d + p : p;
    }
    started[dy] = true;
  }
  std::vector<double> out(sum.begin(), sum.end());
  // Bytes are clamped to 0..255 and cut toward zero, so 10.75 becomes 10.
  if (!is_float)
    for (double& v : out) v = v <= 0 ? 0 : std::trunc(std::min(v, 255.0));
  return out;
}

// The wanted values are packed row by row without padding and must cover the whole image, since
// the size of the vector is not checked. A failed assertion leaves this helper but not the test
// that called it.
inline void expect_image(const GuardedImage& d, const std::vector<double>& want) {
  const int n = d.cols() * d.layout().channels;
  for (int r = 0; r < d.rows(); ++r)
    for (int e = 0; e < n; ++e)
      ASSERT_EQ(d.value(r, e), want[static_cast<size_t>(r) * n + e]) << "row " << r << " element " << e;
  ASSERT_TRUE(d.guards_intact());
}

}  // namespace resize_ref
