// Whole-image colour drivers between packed colour views and YUV 4:2:0 buffers.
// Towards YUV the image is walked in row pairs, so both luma rows and their
// shared chroma row come out of one pass; an odd last row pairs with itself.
#include <cstdlib>
#include <cstring>

#include "ColorConvert.h"
#include "ColorRowKernels.h"

namespace imgbase {

namespace {

inline size_t half_up(int v) { return static_cast<size_t>(v + 1) / 2; }

// Owned four-byte temporary row (from YUV),
// released on every return path. Working a row at a time keeps the temporary in
// cache and avoids mapping a frame-sized block on every call.
template <typename P>
struct TempImage {
  CRGBAImageRef<P> view;
  TempImage(int w, int h) : view(w, h) {}
  ~TempImage() { view.Free(); }
  bool allocate() { return view.Allocate(); }
  unsigned char* row(int r) const { return view.RowBytes(r); }
};

// Two chroma scratch rows, each rounded up to whole 32-byte blocks.
struct ChromaScratch {
  unsigned char* block = nullptr;
  unsigned char* u = nullptr;
  unsigned char* v = nullptr;
  explicit ChromaScratch(int w) {
    const size_t row = (half_up(w) + 31) & ~static_cast<size_t>(31);
    block = static_cast<unsigned char*>(std::malloc(2 * row + 64));
    if (block == nullptr) return;
    u = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block) + 63) &
                                         ~static_cast<uintptr_t>(63));
    v = u + row;
  }
  ~ChromaScratch() { std::free(block); }
};

using YKernel = void (*)(const uint8_t*, uint8_t*, int);

// Row-pair walk straight over the packed source: `chroma` gets the first row
// of each pair and the stride to the second (0 for an odd last row) and the
// Y kernel writes both luma rows. The 3-byte row kernels weigh the same
// channel values as a four-byte copy would give the four-byte kernels, so no
// temporary is needed.
template <typename S, typename ChromaOut>
void rgb_rows_to_yuv(const CImageRef<S>& src, unsigned char* dst_y, YKernel yk,
                     ChromaOut chroma) {
  const int w = src.Width(), h = src.Height();
  for (int r = 0; r < h; r += 2) {
    const bool pair = r + 1 < h;
    chroma(src.RowBytes(r), pair ? src.Stride() : 0);
    yk(src.RowBytes(r), dst_y, w);
    if (pair) yk(src.RowBytes(r + 1), dst_y + w, w);
    dst_y += 2 * static_cast<size_t>(w);
  }
}

template <bool kUFirst>
int bgr_to_nv(const CImageRef<Pixel_BGR_888>& src, unsigned char* dst) {
  const int w = src.Width(), h = src.Height();
  if (dst == nullptr || src.IsNull() || w < 1 || h < 1) return 0;
  ChromaScratch scratch(w);
  if (scratch.block == nullptr) return 0;
  const size_t cw = half_up(w);
  unsigned char* dst_c = dst + static_cast<size_t>(w) * h;
  rgb_rows_to_yuv(src, dst, bgr24_to_y_row, [&](const uint8_t* row, int stride) {
    bgr24_to_uv_row(row, stride, scratch.u, scratch.v, w);
    if (kUFirst)
      merge_uv_row(scratch.u, scratch.v, dst_c, static_cast<int>(cw));
    else
      merge_uv_row(scratch.v, scratch.u, dst_c, static_cast<int>(cw));
    dst_c += 2 * cw;
  });
  return 1;
}

// YUV -> four-byte rows; `kernel` gets (y row, chroma row(s), out row, w).
template <typename RowFn>
void yuv_rows(const unsigned char* src, int w, int h, bool planar, RowFn row) {
  const size_t cw = half_up(w), ch = half_up(h);
  const unsigned char* y = src;
  const unsigned char* c0 = src + static_cast<size_t>(w) * h;
  const unsigned char* c1 = planar ? c0 + cw * ch : nullptr;
  for (int r = 0; r < h; ++r) {
    row(r, y + static_cast<size_t>(r) * w, c0, c1);
    if (r & 1) {
      if (planar) {
        c0 += cw;
        c1 += cw;
      } else {
        c0 += 2 * cw;
      }
    }
  }
}

using NVKernel = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);

// One-row temporary: each row is converted by the kernel, then `finish`
// repacks it into the destination row.
template <typename P, typename Finish>
int nv_via_bgra(const unsigned char* src, CImageRef<P>& dst, NVKernel k, Finish finish) {
  const int w = dst.Width(), h = dst.Height();
  if (src == nullptr || dst.IsNull() || w < 1 || h < 1) return 0;
  TempImage<Pixel_BGRA_8888> tmp(w, 1);
  if (!tmp.allocate()) return 0;
  yuv_rows(src, w, h, false, [&](int r, const uint8_t* y, const uint8_t* c, const uint8_t*) {
    k(y, c, tmp.row(0), w);
    CImageRef<P> out(dst.RowBytes(r), w, 1, dst.Stride());
    finish(tmp.view, out);
  });
  return 1;
}

template <typename P>
int nv_direct(const unsigned char* src, CImageRef<P>& dst, NVKernel k) {
  const int w = dst.Width(), h = dst.Height();
  if (src == nullptr || dst.IsNull() || w < 1 || h < 1) return 0;
  yuv_rows(src, w, h, false, [&](int r, const uint8_t* y, const uint8_t* c, const uint8_t*) {
    k(y, c, dst.RowBytes(r), w);
  });
  return 1;
}

}  // namespace

int bgrToI420(const CImageRef<Pixel_BGR_888>& src, unsigned char* dst) {
  const int w = src.Width(), h = src.Height();
  if (dst == nullptr || src.IsNull() || w < 1 || h < 1) return 0;
  const size_t cw = half_up(w), ch = half_up(h);
  unsigned char* dst_u = dst + static_cast<size_t>(w) * h;
  unsigned char* dst_v = dst_u + cw * ch;
  rgb_rows_to_yuv(src, dst, bgr24_to_y_row, [&](const uint8_t* row, int stride) {
    bgr24_to_uv_row(row, stride, dst_u, dst_v, w);
    dst_u += cw;
    dst_v += cw;
  });
  return 1;
}

int bgrToNV12(const CImageRef<Pixel_BGR_888>& src, unsigned char* dst) {
  return bgr_to_nv<true>(src, dst);
}
int bgrToNV21(const CImageRef<Pixel_BGR_888>& src, unsigned char* dst) {
  return bgr_to_nv<false>(src, dst);
}

int i420ToBGR(const unsigned char* src, CImageRef<Pixel_BGR_888>& dst) {
  const int w = dst.Width(), h = dst.Height();
  if (src == nullptr || dst.IsNull() || w < 1 || h < 1) return 0;
  TempImage<Pixel_ARGB_8888> tmp(w, 1);
  if (!tmp.allocate()) return 0;
  yuv_rows(src, w, h, true, [&](int r, const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    i420_to_argb_row(y, u, v, tmp.row(0), w);
    CImageRef<Pixel_BGR_888> out(dst.RowBytes(r), w, 1, dst.Stride());
    argbToBGR(tmp.view, out);
  });
  return 1;
}

int nv12ToBGR(const unsigned char* src, CImageRef<Pixel_BGR_888>& dst) {
  return nv_via_bgra(src, dst, nv12_to_bgra_row,
                     [](const CImageRef<Pixel_BGRA_8888>& t, CImageRef<Pixel_BGR_888>& d) {
                       bgraToBGR(t, d);
                     });
}
int nv21ToBGR(const unsigned char* src, CImageRef<Pixel_BGR_888>& dst) {
  return nv_via_bgra(src, dst, nv21_to_bgra_row,
                     [](const CImageRef<Pixel_BGRA_8888>& t, CImageRef<Pixel_BGR_888>& d) {
                       bgraToBGR(t, d);
                     });
}
int nv12ToBGRA(const unsigned char* src, CImageRef<Pixel_BGRA_8888>& dst) {
  return nv_direct(src, dst, nv12_to_bgra_row);
}
int nv21ToBGRA(const unsigned char* src, CImageRef<Pixel_BGRA_8888>& dst) {
  return nv_direct(src, dst, nv21_to_bgra_row);
}

template <typename P>
int nv12ToRGBA(const unsigned char* src, CImageRef<P>& dst) {
  return nv_via_bgra(src, dst, nv12_to_bgra_row,
                     [](const CImageRef<Pixel_BGRA_8888>& t, CImageRef<P>& d) {
                       bgraToRGBA(t, d);
                     });
}
template <typename P>
int nv21ToRGBA(const unsigned char* src, CImageRef<P>& dst) {
  return nv_via_bgra(src, dst, nv21_to_bgra_row,
                     [](const CImageRef<Pixel_BGRA_8888>& t, CImageRef<P>& d) {
                       bgraToRGBA(t, d);
                     });
}

// Each row goes through the kernel in two calls, the whole blocks of 8 pixels
// and then the rest from that column on.
template <typename P>
void nv21ToRGBADirect(const unsigned char* src, CImageRef<P>& dst) {
  const int w = dst.Width(), h = dst.Height();
  // Nothing to report through a void result: missing buffers convert nothing.
  if (h < 1 || w < 1 || src == nullptr || dst.IsNull()) return;
  const int body = w / 8 * 8;
  yuv_rows(src, w, h, false, [&](int r, const uint8_t* y, const uint8_t* c, const uint8_t*) {
    uint8_t* out = dst.RowBytes(r);
    if (body > 0) nv21RowsToRGBA(y, c, out, body);
    if (body < w) nv21RowsToRGBA(y + body, c + body, out + 4 * body, w - body);
  });
}

#define IMGBASE_RGBA_DRIVERS(P)                                      \
  template int nv12ToRGBA(const unsigned char*, CImageRef<P>&);      \
  template int nv21ToRGBA(const unsigned char*, CImageRef<P>&);      \
  template void nv21ToRGBADirect(const unsigned char*, CImageRef<P>&);
IMGBASE_RGBA_DRIVERS(Pixel_RGBA_8888)
IMGBASE_RGBA_DRIVERS(Pixel_BGRA_8888)
IMGBASE_RGBA_DRIVERS(Pixel_ARGB_8888)
#undef IMGBASE_RGBA_DRIVERS

}  // namespace imgbase
