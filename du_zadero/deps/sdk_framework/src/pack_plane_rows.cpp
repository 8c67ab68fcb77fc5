// Repacking between BGRA and the three-byte and 16-bit layouts, and the plane
// rows (chroma interleave and split, mirrors, fills, packed 4:2:2 access).
#include <cstring>

#include "ColorRowKernels.h"
#include "simd_interleave.h"

namespace {
// Builds the little-endian value bytewise, so p needs no alignment.
inline uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Repeating the top bits in the low ones stretches the range fully: 31 becomes 255 and 16 becomes
// 132, where a plain shift would stop at 248.
inline uint8_t rep5(int x) { return static_cast<uint8_t>((x << 3) | (x >> 2)); }
inline uint8_t rep6(int x) { return static_cast<uint8_t>((x << 2) | (x >> 4)); }

// Two 16-bit pixels go out as one 32-bit little-endian word (first pixel in the
// low half), an odd last pixel as one 16-bit word.
template <typename Pack>
void write16(const uint8_t* src, uint8_t* dst, int width, Pack pack) {
  int x = 0;
  for (; x + 1 < width; x += 2) {
    // The second pixel is cast to 32 bits unsigned before shifting, since a value with bit 15 set
    // would overflow a signed int. Both pixels are packed before any store, so src and dst may
    // start at the same address.
    const uint32_t w = pack(src + 4 * x) | (static_cast<uint32_t>(pack(src + 4 * x + 4)) << 16);
    dst[2 * x] = static_cast<uint8_t>(w);
    dst[2 * x + 1] = static_cast<uint8_t>(w >> 8);
    dst[2 * x + 2] = static_cast<uint8_t>(w >> 16);
    dst[2 * x + 3] = static_cast<uint8_t>(w >> 24);
  }
  if (x < width) {
    const uint16_t w = pack(src + 4 * x);
    dst[2 * x] = static_cast<uint8_t>(w);
    dst[2 * x + 1] = static_cast<uint8_t>(w >> 8);
  }
}
}  // namespace

// Output grows faster than input is read, so the rows must not overlap: the first alpha store
// would already hit the second source pixel.
void bgr24_to_bgra_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

void rgb24_to_bgra_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 3, d += 4) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
    d[3] = 255;
  }
}

void rgb565_to_bgra_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 2, d += 4) {
    const uint16_t p = word(s);
    d[0] = rep5(p & 0x1F);
    d[1] = rep6((p >> 5) & 0x3F);
    // No mask is needed, as only five bits remain above bit 10. A word of 0xF800 gives red 255 and
    // the rest 0.
    d[2] = rep5(p >> 11);
    d[3] = 255;
  }
}

void argb1555_to_bgra_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 2, d += 4) {
    const uint16_t p = word(s);
    d[0] = rep5(p & 0x1F);
    d[1] = rep5((p >> 5) & 0x1F);
    d[2] = rep5((p >> 10) & 0x1F);
    // The single alpha bit expands to fully opaque or fully transparent.
    d[3] = (p & 0x8000) ? 255 : 0;
  }
}

void argb4444_to_bgra_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 2, d += 4) {
    const uint16_t p = word(s);
    // Times 17 repeats the nibble in both halves: 0xA becomes 0xAA.
    d[0] = static_cast<uint8_t>((p & 0xF) * 17);
    d[1] = static_cast<uint8_t>(((p >> 4) & 0xF) * 17);
    d[2] = static_cast<uint8_t>(((p >> 8) & 0xF) * 17);
    d[3] = static_cast<uint8_t>((p >> 12) * 17);
  }
}

void bgra_to_bgr24_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 4, d += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

void bgra_to_rgb24_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 4, d += 3) {
    // Unlike the straight copy in bgra_to_bgr24_row, the swap cannot run in place, because s[0]
    // would be overwritten before it is read.
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

void bgra_to_rgb565_row(const uint8_t* s, uint8_t* d, int w) {
  write16(s, d, w, [](const uint8_t* p) {
    // The fields do not overlap, so the sums act as shifted ORs; white gives 31 + 2016 + 63488 =
    // 65535. Low bits are truncated and alpha is dropped.
    return static_cast<uint16_t>((p[0] >> 3) + (p[1] >> 2) * 32 + (p[2] >> 3) * 2048);
  });
}

void bgra_to_argb1555_row(const uint8_t* s, uint8_t* d, int w) {
  write16(s, d, w, [](const uint8_t* p) {
    // Alpha survives as its top bit, so 128 and above count as opaque.
    return static_cast<uint16_t>((p[0] >> 3) + (p[1] >> 3) * 32 + (p[2] >> 3) * 1024 +
                                 (p[3] >> 7) * 32768);
  });
}

void bgra_to_argb4444_row(const uint8_t* s, uint8_t* d, int w) {
  write16(s, d, w, [](const uint8_t* p) {
    // Keeps the high nibble of each channel: 0x9F is stored as 9 and expands back to 153.
    return static_cast<uint16_t>((p[0] >> 4) + (p[1] >> 4) * 16 + (p[2] >> 4) * 256 +
                                 (p[3] >> 4) * 4096);
  });
}

void merge_uv_row(const uint8_t* u, const uint8_t* v, uint8_t* dst, int count) {
  int i = 0;
  // count is in pairs, so dst takes 2 * count bytes. The bound keeps the 16-byte loads inside both
  // planes, and the loop below finishes the remainder.
  for (; i + 16 <= count; i += 16) {
    imgbase::simd::store2_u8(dst + 2 * i, vld1q_u8(u + i), vld1q_u8(v + i));
  }
  for (; i < count; ++i) {
    dst[2 * i] = u[i];
    dst[2 * i + 1] = v[i];
  }
}

void split_uv_row(const uint8_t* src, uint8_t* u, uint8_t* v, int count) {
  for (int i = 0; i < count; ++i) {
    u[i] = src[2 * i];
    v[i] = src[2 * i + 1];
  }
}

void mirror_row(const uint8_t* src, uint8_t* dst, int width) {
  // src and dst must be separate rows; in place, the second half would read bytes already
  // replaced.
  for (int i = 0; i < width; ++i) dst[i] = src[width - 1 - i];
}

void mirror_uv_row(const uint8_t* src, uint8_t* u, uint8_t* v, int count) {
  for (int i = 0; i < count; ++i) {
    // Pairs are reversed but U and V keep their order within a pair: with count 3, the first
    // output comes from bytes 4 and 5.
    u[i] = src[2 * (count - 1 - i)];
    v[i] = src[2 * (count - 1 - i) + 1];
  }
}

void bgra_mirror_row(const uint8_t* src, uint8_t* dst, int width) {
  // Moves whole pixels, so channel order is kept.
  for (int i = 0; i < width; ++i) std::memcpy(dst + 4 * i, src + 4 * (width - 1 - i), 4);
}

void copy_row(const uint8_t* src, uint8_t* dst, int count) {
  // A negative count would turn into a huge size_t, hence the test.
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}

void set_row(uint8_t* dst, uint8_t value, int count) {
  if (count > 0) std::memset(dst, value, static_cast<size_t>(count));
}

void bgra_set_rows(uint8_t* dst, uint32_t value, int width, int stride, int height) {
  // Split by shifts, so the lowest byte lands first on any host: 0xFF112233 is stored as 33 22 11
  // FF.
  uint8_t px[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                   static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  // stride is in bytes, and bytes beyond 4 * width in a row stay untouched.
  for (int r = 0; r < height; ++r, dst += stride)
    for (int x = 0; x < width; ++x) std::memcpy(dst + 4 * x, px, 4);
}

namespace {
// Packed 4:2:2 luma: YO is the byte of the first luma in a group.
template <int YO>
void packed422_y(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 1 < width; x += 2, src += 4) {
    dst[x] = src[YO];
    dst[x + 1] = src[YO + 2];
  }
  // An odd width uses only the first luma of the last group.
  if (x < width) dst[x] = src[YO];
}

template <int UO, int VO>
void packed422_uv(const uint8_t* s0, int stride, uint8_t* u, uint8_t* v, int width) {
  const uint8_t* s1 = s0 + stride;
  // Rounds up so an odd last column still gets chroma: width 5 yields 3 samples.
  const int n = (width + 1) / 2;
  for (int i = 0; i < n; ++i, s0 += 4, s1 += 4) {
    // Averages two rows for vertically halved chroma, rounding halves up: 100 and 103 give 102. A
    // stride of 0 reads one row twice and returns it unchanged.
    u[i] = static_cast<uint8_t>((s0[UO] + s1[UO] + 1) >> 1);
    v[i] = static_cast<uint8_t>((s0[VO] + s1[VO] + 1) >> 1);
  }
}

template <int UO, int VO>
void packed422_uv422(const uint8_t* s, uint8_t* u, uint8_t* v, int width) {
  // Takes one row without averaging, so chroma keeps full vertical resolution.
  const int n = (width + 1) / 2;
  for (int i = 0; i < n; ++i, s += 4) {
    u[i] = s[UO];
    v[i] = s[VO];
  }
}
}  // namespace

// YUY2 groups are Y U Y V and UYVY groups are U Y V Y, which sets the offsets passed here and
// below.
void yuy2_to_y_row(const uint8_t* s, uint8_t* d, int w) { packed422_y<0>(s, d, w); }
void uyvy_to_y_row(const uint8_t* s, uint8_t* d, int w) { packed422_y<1>(s, d, w); }
void yuy2_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  packed422_uv<1, 3>(s, st, u, v, w);
}
void uyvy_to_uv_row(const uint8_t* s, int st, uint8_t* u, uint8_t* v, int w) {
  packed422_uv<0, 2>(s, st, u, v, w);
}
void yuy2_to_uv422_row(const uint8_t* s, uint8_t* u, uint8_t* v, int w) {
  packed422_uv422<1, 3>(s, u, v, w);
}
void uyvy_to_uv422_row(const uint8_t* s, uint8_t* u, uint8_t* v, int w) {
  packed422_uv422<0, 2>(s, u, v, w);
}

void i422_to_yuy2_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
                      int width) {
  int x = 0;
  for (; x + 1 < width; x += 2, d += 4) {
    d[0] = y[x];
    d[1] = u[x / 2];
    d[2] = y[x + 1];
    d[3] = v[x / 2];
  }
  // An odd last pixel still fills a whole four-byte group by repeating its luma, so d needs room
  // for the width rounded up to even: width 3 writes 8 bytes.
  if (x < width) {
    d[0] = y[x];
    d[1] = u[x / 2];
    d[2] = y[x];
    d[3] = v[x / 2];
  }
}

void i422_to_uyvy_row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
                      int width) {
  int x = 0;
  for (; x + 1 < width; x += 2, d += 4) {
    d[0] = u[x / 2];
    d[1] = y[x];
    d[2] = v[x / 2];
    d[3] = y[x + 1];
  }
  // Same full-group rule as in i422_to_yuy2_row, with the luma repeated in bytes 1 and 3.
  if (x < width) {
    d[0] = u[x / 2];
    d[1] = y[x];
    d[2] = v[x / 2];
    d[3] = y[x];
  }
}
