// Shared helpers for the fast-image tests:
//  - GuardedImage: pixels with a guard zone before and after the buffer and
//    padding after every row, all filled with a marker, so a kernel that
//    writes outside its rows shows up in guards_intact();
//  - run_status_table: table-driven status tests that also prove a failing
//    call writes nothing;
//  - column_sweep: runs an element-wise operation over the widths where vector
//    blocks and scalar tails meet and checks every pixel against the same pixel
//    converted alone (one column wide, so through the scalar path only).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "velrix_image.h"

namespace velrix_test {

constexpr uint8_t kMarker = 0xA5;
constexpr size_t kGuardBytes = 64;
constexpr size_t kRowPadBytes = 24;

// Widths around the 8-, 16- and 32-pixel vector blocks.
inline const std::vector<int>& sweep_widths() {
  static const std::vector<int> w = {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65};
  return w;
}

// Shape of an image as a test wants it: values per pixel and bytes per value.
struct Layout {
  int channels = 1;
  int elem_size = 1;
};
inline Layout U8(int channels) { return Layout{channels, 1}; }
inline Layout F32(int channels) { return Layout{channels, 4}; }

class GuardedImage {
 public:
  GuardedImage() = default;
  GuardedImage(Layout layout, int cols, int rows, size_t pad = kRowPadBytes)
      : layout_(layout), cols_(cols), rows_(rows) {
    row_bytes_ = static_cast<size_t>(cols < 0 ? 0 : cols) * layout.channels * layout.elem_size;
    step_ = row_bytes_ + pad;
    // Keep float rows 4-byte aligned.
    step_ = (step_ + 3) & ~size_t{3};
    const size_t body = step_ * static_cast<size_t>(rows < 0 ? 0 : rows);
    storage_.assign(kGuardBytes + body + kGuardBytes, kMarker);
    velrix_mat_wrap(&mat_, layout.channels, layout.elem_size, cols, rows, step_, body_ptr());
  }

  // Copies and moves keep the header pointing at their own pixels.
  GuardedImage(const GuardedImage& o) { *this = o; }
  GuardedImage(GuardedImage&& o) noexcept { *this = std::move(o); }
  GuardedImage& operator=(const GuardedImage& o) {
    copy_fields(o);
    storage_ = o.storage_;
    rebase();
    return *this;
  }
  GuardedImage& operator=(GuardedImage&& o) noexcept {
    copy_fields(o);
    storage_ = std::move(o.storage_);
    rebase();
    return *this;
  }

  FastImageMat& mat() { return mat_; }
  const FastImageMat& mat() const { return mat_; }
  FastImageMat* hdr() { return &mat_; }
  Layout layout() const { return layout_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  size_t step() const { return step_; }
  int values_per_row() const { return cols_ * layout_.channels; }

  uint8_t* row(int r) { return body_ptr() + step_ * static_cast<size_t>(r); }
  const uint8_t* row(int r) const {
    return storage_.data() + kGuardBytes + step_ * static_cast<size_t>(r);
  }
  uint8_t& u8(int r, int i) { return row(r)[i]; }
  uint8_t u8(int r, int i) const { return row(r)[i]; }
  float f32(int r, int i) const {
    float v;
    std::memcpy(&v, row(r) + 4 * static_cast<size_t>(i), 4);
    return v;
  }
  void set_f32(int r, int i, float v) { std::memcpy(row(r) + 4 * static_cast<size_t>(i), &v, 4); }
  // Value i of row r as a double, whatever the element type.
  double value(int r, int i) const { return layout_.elem_size == 4 ? f32(r, i) : u8(r, i); }
  void set_value(int r, int i, double v) {
    if (layout_.elem_size == 4)
      set_f32(r, i, static_cast<float>(v));
    else
      u8(r, i) = static_cast<uint8_t>(v);
  }

  // Fills the pixels (not the padding) with gen(row, value index).
  void fill(const std::function<double(int, int)>& gen) {
    for (int r = 0; r < rows_; ++r)
      for (int i = 0; i < values_per_row(); ++i) set_value(r, i, gen(r, i));
  }
  void fill_random(std::mt19937& rng, double lo = 0, double hi = 255) {
    if (layout_.elem_size == 1) {
      std::uniform_int_distribution<int> d(0, 255);
      fill([&](int, int) { return d(rng); });
    } else {
      std::uniform_real_distribution<double> d(lo, hi);
      fill([&](int, int) { return d(rng); });
    }
  }

  // Guards and row padding still hold the marker.
  bool guards_intact() const {
    for (size_t i = 0; i < kGuardBytes; ++i)
      if (storage_[i] != kMarker || storage_[storage_.size() - 1 - i] != kMarker) return false;
    for (int r = 0; r < rows_; ++r)
      for (size_t i = row_bytes_; i < step_; ++i)
        if (row(r)[i] != kMarker) return false;
    return true;
  }

  // Pixel bytes only, row by row (for comparing images with different steps).
  std::vector<uint8_t> pixels() const {
    std::vector<uint8_t> out;
    out.reserve(row_bytes_ * static_cast<size_t>(rows_ < 0 ? 0 : rows_));
    for (int r = 0; r < rows_; ++r) out.insert(out.end(), row(r), row(r) + row_bytes_);
    return out;
  }
  // The whole buffer, guards included.
  const std::vector<uint8_t>& raw() const { return storage_; }

 private:
  uint8_t* body_ptr() { return storage_.data() + kGuardBytes; }
  void copy_fields(const GuardedImage& o) {
    layout_ = o.layout_, cols_ = o.cols_, rows_ = o.rows_;
    row_bytes_ = o.row_bytes_, step_ = o.step_, mat_ = o.mat_;
  }
  void rebase() {
    if (storage_.empty()) return;
    mat_.data = mat_.buffer_begin = body_ptr();
    mat_.buffer_end = body_ptr() + mat_.total_bytes;
  }

  Layout layout_;
  int cols_ = 0;
  int rows_ = 0;
  size_t row_bytes_ = 0;
  size_t step_ = 0;
  std::vector<uint8_t> storage_;
  FastImageMat mat_{};
};

// The headers of one call: sources first, then destinations. The pointers
// start at the headers and a case may null them or edit the headers.
struct Call {
  std::vector<FastImageMat> src, dst;
  std::vector<FastImageMat*> s, d;
};

using CallFn = std::function<mvr_status(Call&)>;

struct StatusCase {
  std::string name;
  std::function<void(Call&)> edit;  // breaks one thing in a valid call
  mvr_status want;
};

// Builds fresh images for every case, applies the case's edit, runs the call
// and checks the status, that no destination byte changed when the call
// failed, and that no guard was touched. `valid_status` is what the call
// returns unedited (0, or 2 for validate-only entry points); it is run as the
// first case.
inline void run_status_table(const std::vector<Layout>& src_layouts,
                             const std::vector<std::pair<int, int>>& src_sizes,
                             const std::vector<Layout>& dst_layouts,
                             const std::vector<std::pair<int, int>>& dst_sizes, const CallFn& fn,
                             const std::vector<StatusCase>& cases,
                             mvr_status valid_status = MVR_SUCCESS) {
  std::vector<StatusCase> all;
  all.push_back(StatusCase{"valid", [](Call&) {}, valid_status});
  all.insert(all.end(), cases.begin(), cases.end());
  std::mt19937 rng(7);
  for (const StatusCase& c : all) {
    SCOPED_TRACE(c.name);
    std::vector<GuardedImage> srcs, dsts;
    for (size_t i = 0; i < src_layouts.size(); ++i)
      srcs.emplace_back(src_layouts[i], src_sizes[i].first, src_sizes[i].second);
    for (size_t i = 0; i < dst_layouts.size(); ++i)
      dsts.emplace_back(dst_layouts[i], dst_sizes[i].first, dst_sizes[i].second);
    for (auto& g : srcs) g.fill_random(rng, 0, 1);
    Call call;
    for (auto& g : srcs) call.src.push_back(g.mat());
    for (auto& g : dsts) call.dst.push_back(g.mat());
    for (auto& m : call.src) call.s.push_back(&m);
    for (auto& m : call.dst) call.d.push_back(&m);
    c.edit(call);
    std::vector<std::vector<uint8_t>> before;
    for (auto& g : dsts) before.push_back(g.raw());
    EXPECT_EQ(fn(call), c.want);
    for (size_t i = 0; i < dsts.size(); ++i) {
      EXPECT_TRUE(dsts[i].guards_intact()) << "destination " << i;
      if (c.want != MVR_SUCCESS) {
        EXPECT_TRUE(dsts[i].raw() == before[i]) << "destination " << i << " written";
      }
    }
    for (auto& g : srcs) EXPECT_TRUE(g.guards_intact());
  }
}

// Convenience for the common one-source, one-destination case of equal size.
inline void run_status_table(Layout src, Layout dst, int cols, int rows, const CallFn& fn,
                             const std::vector<StatusCase>& cases,
                             mvr_status valid_status = MVR_SUCCESS) {
  run_status_table({src}, {{cols, rows}}, {dst}, {{cols, rows}}, fn, cases, valid_status);
}

// Edits shared by many tables.
inline std::function<void(Call&)> null_src_header(size_t i = 0) {
  return [i](Call& c) { c.s[i] = nullptr; };
}
inline std::function<void(Call&)> null_dst_header(size_t i = 0) {
  return [i](Call& c) { c.d[i] = nullptr; };
}
inline std::function<void(Call&)> null_src_data(size_t i = 0) {
  return [i](Call& c) { c.src[i].data = nullptr; };
}
inline std::function<void(Call&)> null_dst_data(size_t i = 0) {
  return [i](Call& c) { c.dst[i].data = nullptr; };
}
inline std::function<void(Call&)> src_dims0(size_t i = 0) {
  return [i](Call& c) { c.src[i].dims = 0; };
}
inline std::function<void(Call&)> dst_dims0(size_t i = 0) {
  return [i](Call& c) { c.dst[i].dims = 0; };
}
// The step one byte (u8) or one float (f32) short of the row.
inline std::function<void(Call&)> src_step_short(size_t i = 0) {
  return [i](Call& c) {
    FastImageMat& m = c.src[i];
    m.step = static_cast<uint64_t>(m.cols) * m.channels * m.elem_size - 1;
  };
}
inline std::function<void(Call&)> dst_step_short(size_t i = 0) {
  return [i](Call& c) {
    FastImageMat& m = c.dst[i];
    m.step = static_cast<uint64_t>(m.cols) * m.channels * m.elem_size - 1;
  };
}
inline std::function<void(Call&)> both(std::function<void(Call&)> a, std::function<void(Call&)> b) {
  return [a, b](Call& c) {
    a(c);
    b(c);
  };
}

// Column sweep for element-wise operations: for each sweep width, random
// sources of `rows` rows are converted at that width, and the same pixels are
// converted once more laid out as a single column (one pixel per row, so no
// vector block runs). Every output value must match bit for bit, which shows
// that no pixel's result depends on its column. `gen` makes source values
// (default: any byte, or floats in [-2, 300)).
using ValueGen = std::function<double(std::mt19937&, const Layout&)>;

inline double default_gen(std::mt19937& rng, const Layout& l) {
  if (l.elem_size == 1) return std::uniform_int_distribution<int>(0, 255)(rng);
  return std::uniform_real_distribution<double>(-2.0, 300.0)(rng);
}

inline void column_sweep(const std::vector<Layout>& src_layouts,
                         const std::vector<Layout>& dst_layouts, const CallFn& fn,
                         const ValueGen& gen = default_gen, int rows = 3, unsigned seed = 1) {
  std::mt19937 rng(seed);
  for (int w : sweep_widths()) {
    SCOPED_TRACE("width " + std::to_string(w));
    std::vector<GuardedImage> wide_src, col_src, wide_dst, col_dst;
    for (const Layout& l : src_layouts) {
      wide_src.emplace_back(l, w, rows);
      col_src.emplace_back(l, 1, w * rows);
    }
    for (const Layout& l : dst_layouts) {
      wide_dst.emplace_back(l, w, rows);
      col_dst.emplace_back(l, 1, w * rows);
    }
    for (size_t k = 0; k < src_layouts.size(); ++k) {
      const Layout& l = src_layouts[k];
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < w; ++c)
          for (int ch = 0; ch < l.channels; ++ch) {
            const double v = gen(rng, l);
            wide_src[k].set_value(r, c * l.channels + ch, v);
            col_src[k].set_value(r * w + c, ch, v);
          }
    }
    auto run = [&](std::vector<GuardedImage>& s, std::vector<GuardedImage>& d) {
      Call call;
      for (auto& g : s) call.src.push_back(g.mat());
      for (auto& g : d) call.dst.push_back(g.mat());
      for (auto& m : call.src) call.s.push_back(&m);
      for (auto& m : call.dst) call.d.push_back(&m);
      return fn(call);
    };
    ASSERT_EQ(run(wide_src, wide_dst), MVR_SUCCESS);
    ASSERT_EQ(run(col_src, col_dst), MVR_SUCCESS);
    for (size_t k = 0; k < dst_layouts.size(); ++k) {
      const Layout& l = dst_layouts[k];
      ASSERT_TRUE(wide_dst[k].guards_intact());
      ASSERT_TRUE(col_dst[k].guards_intact());
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < w; ++c)
          for (int ch = 0; ch < l.channels; ++ch) {
            const uint8_t* a = wide_dst[k].row(r) + (static_cast<size_t>(c) * l.channels + ch) * l.elem_size;
            const uint8_t* b = col_dst[k].row(r * w + c) + static_cast<size_t>(ch) * l.elem_size;
            ASSERT_EQ(0, std::memcmp(a, b, l.elem_size))
                << "row " << r << " column " << c << " channel " << ch << " of output " << k
                << ": " << wide_dst[k].value(r, c * l.channels + ch) << " vs "
                << col_dst[k].value(r * w + c, ch);
          }
    }
  }
}

// One source, one destination.
inline void column_sweep(Layout src, Layout dst, const CallFn& fn,
                         const ValueGen& gen = default_gen, int rows = 3) {
  column_sweep(std::vector<Layout>{src}, std::vector<Layout>{dst}, fn, gen, rows);
}

}  // namespace velrix_test
