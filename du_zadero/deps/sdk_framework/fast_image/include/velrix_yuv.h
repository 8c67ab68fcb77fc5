// 4:2:0 camera frames <-> packed 8-bit colour.
//
// One-header forms describe the whole frame in one FastImageMat: W cols, the
// luma rows first and the chroma after them at the same step.
//  - NV12/NV21 decoders and encoders take the luma height H from the colour
//    image's rows; the frame holds H + ceil(H/2) rows; odd sizes are accepted
//    (an odd W has chroma rows of W + 1 bytes, so the step must hold them).
//  - I420: even W and H; the chroma area holds the U rows then the V rows,
//    two half rows of W/2 bytes per step (with step == W: the packed frame).
// Per-plane forms take one header per plane (luma first, then chroma, or U
// then V). NV12/NV21 decoding is full range with 6-bit weights; I420 decoding
// and encoding are BT.601 limited range with 20-bit weights; NV12/NV21
// encoding is full range with 7-bit weights. Encoders take the chroma of each
// 2x2 block from its top-left pixel.
#pragma once

#include "velrix_image.h"

#define VELRIX_YUV_ENTRY(name) mvr_status name(const FastImageMat* src, const FastImageMat* dst)
#define VELRIX_YUV_DECODE_PLANES(name)                                            \
  mvr_status name(const FastImageMat* luma, const FastImageMat* chroma,           \
                  const FastImageMat* dst)

// NV12/NV21 -> RGB24, BGR24, RGBA, BGRA.
VELRIX_YUV_ENTRY(velrix_nv12_to_rgb24);
VELRIX_YUV_ENTRY(velrix_nv12_to_bgr24);
VELRIX_YUV_ENTRY(velrix_nv12_to_rgba);
VELRIX_YUV_ENTRY(velrix_nv12_to_bgra);
VELRIX_YUV_ENTRY(velrix_nv21_to_rgb24);
VELRIX_YUV_ENTRY(velrix_nv21_to_bgr24);
VELRIX_YUV_ENTRY(velrix_nv21_to_rgba);
VELRIX_YUV_ENTRY(velrix_nv21_to_bgra);
// Luma plane and a chroma plane described as W bytes a row at the luma's step.
VELRIX_YUV_DECODE_PLANES(velrix_nv12_to_rgb24_planes);
VELRIX_YUV_DECODE_PLANES(velrix_nv12_to_bgr24_planes);
VELRIX_YUV_DECODE_PLANES(velrix_nv12_to_rgba_planes);
VELRIX_YUV_DECODE_PLANES(velrix_nv12_to_bgra_planes);
VELRIX_YUV_DECODE_PLANES(velrix_nv21_to_rgb24_planes);
VELRIX_YUV_DECODE_PLANES(velrix_nv21_to_bgr24_planes);
VELRIX_YUV_DECODE_PLANES(velrix_nv21_to_rgba_planes);
VELRIX_YUV_DECODE_PLANES(velrix_nv21_to_bgra_planes);

// I420 -> RGB24, BGR24, RGBA, BGRA; and the luma plane of any one-header
// 4:2:0 frame as GRAY8.
VELRIX_YUV_ENTRY(velrix_i420_to_rgb24);
VELRIX_YUV_ENTRY(velrix_i420_to_bgr24);
VELRIX_YUV_ENTRY(velrix_i420_to_rgba);
VELRIX_YUV_ENTRY(velrix_i420_to_bgra);
VELRIX_YUV_ENTRY(velrix_yuv420_to_gray);
#define VELRIX_I420_DECODE_PLANES(name)                                        \
  mvr_status name(const FastImageMat* luma, const FastImageMat* u,             \
                  const FastImageMat* v, const FastImageMat* dst)
VELRIX_I420_DECODE_PLANES(velrix_i420_to_rgb24_planes);
VELRIX_I420_DECODE_PLANES(velrix_i420_to_bgr24_planes);
VELRIX_I420_DECODE_PLANES(velrix_i420_to_rgba_planes);
VELRIX_I420_DECODE_PLANES(velrix_i420_to_bgra_planes);

// RGB24, BGR24, RGBA, BGRA -> NV12, NV21, I420.
VELRIX_YUV_ENTRY(velrix_rgb24_to_nv12);
VELRIX_YUV_ENTRY(velrix_bgr24_to_nv12);
VELRIX_YUV_ENTRY(velrix_rgba_to_nv12);
VELRIX_YUV_ENTRY(velrix_bgra_to_nv12);
VELRIX_YUV_ENTRY(velrix_rgb24_to_nv21);
VELRIX_YUV_ENTRY(velrix_bgr24_to_nv21);
VELRIX_YUV_ENTRY(velrix_rgba_to_nv21);
VELRIX_YUV_ENTRY(velrix_bgra_to_nv21);
VELRIX_YUV_ENTRY(velrix_rgb24_to_i420);
VELRIX_YUV_ENTRY(velrix_bgr24_to_i420);
VELRIX_YUV_ENTRY(velrix_rgba_to_i420);
VELRIX_YUV_ENTRY(velrix_bgra_to_i420);
#define VELRIX_NV_ENCODE_PLANES(name)                                          \
  mvr_status name(const FastImageMat* src, const FastImageMat* luma,           \
                  const FastImageMat* chroma)
VELRIX_NV_ENCODE_PLANES(velrix_rgb24_to_nv12_planes);
VELRIX_NV_ENCODE_PLANES(velrix_bgr24_to_nv12_planes);
VELRIX_NV_ENCODE_PLANES(velrix_rgba_to_nv12_planes);
VELRIX_NV_ENCODE_PLANES(velrix_bgra_to_nv12_planes);
VELRIX_NV_ENCODE_PLANES(velrix_rgb24_to_nv21_planes);
VELRIX_NV_ENCODE_PLANES(velrix_bgr24_to_nv21_planes);
VELRIX_NV_ENCODE_PLANES(velrix_rgba_to_nv21_planes);
VELRIX_NV_ENCODE_PLANES(velrix_bgra_to_nv21_planes);
#define VELRIX_I420_ENCODE_PLANES(name)                                        \
  mvr_status name(const FastImageMat* src, const FastImageMat* luma,           \
                  const FastImageMat* u, const FastImageMat* v)
VELRIX_I420_ENCODE_PLANES(velrix_rgb24_to_i420_planes);
VELRIX_I420_ENCODE_PLANES(velrix_bgr24_to_i420_planes);
VELRIX_I420_ENCODE_PLANES(velrix_rgba_to_i420_planes);
VELRIX_I420_ENCODE_PLANES(velrix_bgra_to_i420_planes);
