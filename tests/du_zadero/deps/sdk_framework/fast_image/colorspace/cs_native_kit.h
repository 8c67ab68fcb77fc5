// A colour-space kernel's native and reference forms, run on one source and
// compared bit for bit with guards (velrix_native_kit.h).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

#include "velrix_native_kit.h"

namespace velrix_test {

template <class T>
using CsKernel = void (*)(int32_t, int32_t, int32_t, const T*, int32_t, T*);

template <class T>
struct CsFlavours {
  const char* name;
  int src_ch, dst_ch;
  bool forward;  // from BGR(A) into the colour space
  CsKernel<T> native, reference;
};

#define VELRIX_CS_FLAVOURS(name, s, d, fwd) \
  { #name, s, d, fwd, velrix_##name##_kernel, velrix_##name##_reference_kernel }

template <class T>
void expect_same_cs(const CsFlavours<T>& f, const GuardedImage& src) {
  const int32_t e = static_cast<int32_t>(sizeof(T));
  const GuardedImage dst(Layout{f.dst_ch, e}, src.cols(), src.rows());
  expect_same_paths(dst, [&](bool native, GuardedImage& out) {
    (native ? f.native : f.reference)(src.rows(), src.cols(), static_cast<int32_t>(src.step()) / e,
                                      reinterpret_cast<const T*>(src.row(0)),
                                      static_cast<int32_t>(out.step()) / e,
                                      reinterpret_cast<T*>(out.row(0)));
  });
}

// A 3-channel byte flavour over all 2^24 source triples against its
// reference: a constant one off in a vector lane changes only some of the
// colours (often none of a photograph or of random samples), so nothing
// short of the whole cube is proof. One 256 x 256 plane (first channel along
// the row, second down the rows) per value of the third channel.
inline void expect_same_cs_on_every_byte_triple(const CsFlavours<uint8_t>& f) {
  SCOPED_TRACE(f.name);
  std::vector<uint8_t> src(256 * 256 * 3), native(src.size()), reference(src.size());
  for (int i = 0; i < 256 * 256; ++i) {
    src[i * 3 + 0] = static_cast<uint8_t>(i & 255);
    src[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
  }
  size_t differing = 0;
  for (int third = 0; third < 256; ++third) {
    for (int i = 0; i < 256 * 256; ++i) src[i * 3 + 2] = static_cast<uint8_t>(third);
    f.native(256, 256, 256 * 3, src.data(), 256 * 3, native.data());
    f.reference(256, 256, 256 * 3, src.data(), 256 * 3, reference.data());
    if (native == reference) continue;
    for (size_t k = 0; k < src.size(); ++k) {
      if (native[k] != reference[k] && differing++ == 0) {
        ADD_FAILURE() << "first difference at (" << (k / 3) % 256 << ", " << k / 3 / 256 << ", "
                      << third << ") channel " << k % 3 << ": " << int(native[k]) << " vs "
                      << int(reference[k]);
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

// Float sources: value i of a pixel is normal(i), except that about one
// value in `one_in` is one of the specials instead.
inline void fill_with_specials(GuardedImage& img, std::mt19937& rng, int one_in,
                               std::initializer_list<double> specials,
                               const std::function<double(int)>& normal) {
  const std::vector<double> s(specials);
  std::uniform_int_distribution<int> pick(0, one_in * static_cast<int>(s.size()) - 1);
  img.fill([&](int, int i) {
    const int p = pick(rng);
    return p < static_cast<int>(s.size()) ? s[p] : normal(i);
  });
}

// Every flavour over the native shapes: byte sources random, float sources
// from fill(image, forward flavour, rng).
template <size_t kB, size_t kF, class Fill>
void expect_same_cs_over_shapes(const CsFlavours<uint8_t> (&bytes)[kB],
                                const CsFlavours<float> (&floats)[kF], Fill fill) {
  std::mt19937 rng(39);
  for (const auto& shape : native_shapes()) {
    SCOPED_TRACE(testing::Message() << shape.cols << "x" << shape.rows);
    for (const auto& f : bytes) {
      SCOPED_TRACE(f.name);
      GuardedImage src(U8(f.src_ch), shape.cols, shape.rows, shape.pad);
      src.fill_random(rng);
      expect_same_cs(f, src);
    }
    for (const auto& f : floats) {
      SCOPED_TRACE(f.name);
      GuardedImage src(F32(f.src_ch), shape.cols, shape.rows, shape.pad);
      fill(src, f.forward, rng);
      expect_same_cs(f, src);
    }
  }
}

}  // namespace velrix_test
