// YCrCb, HSV and CIE L*a*b* conversions of blue-first colour images, both
// directions, bytes and floats. Every entry point takes (source, destination)
// headers of equal size and returns 0, 2 (validate-only), 7 or 14.
//  - YCrCb bytes: 14-bit fixed point; floats: colour differences around 0.5.
//  - HSV bytes: hue in two-degree units (0..179), S and V 0..255; floats: hue
//    in degrees, S and V 0..1.
//  - Lab bytes: L * 255 / 100, a + 128, b + 128; floats: L*, a*, b*.
#pragma once

#include "velrix_image.h"

#define VELRIX_CS_ENTRY(name) mvr_status name(const FastImageMat* src, const FastImageMat* dst)

VELRIX_CS_ENTRY(velrix_bgr24_to_ycrcb);
VELRIX_CS_ENTRY(velrix_bgra_to_ycrcb);
VELRIX_CS_ENTRY(velrix_ycrcb_to_bgr24);
VELRIX_CS_ENTRY(velrix_ycrcb_to_bgra);
VELRIX_CS_ENTRY(velrix_bgr_to_ycrcb_f32);
VELRIX_CS_ENTRY(velrix_bgra_to_ycrcb_f32);
VELRIX_CS_ENTRY(velrix_ycrcb_to_bgr_f32);
VELRIX_CS_ENTRY(velrix_ycrcb_to_bgra_f32);

VELRIX_CS_ENTRY(velrix_bgr24_to_hsv);
VELRIX_CS_ENTRY(velrix_bgra_to_hsv);
VELRIX_CS_ENTRY(velrix_hsv_to_bgr24);
VELRIX_CS_ENTRY(velrix_hsv_to_bgra);
VELRIX_CS_ENTRY(velrix_bgr_to_hsv_f32);
VELRIX_CS_ENTRY(velrix_bgra_to_hsv_f32);
VELRIX_CS_ENTRY(velrix_hsv_to_bgr_f32);
VELRIX_CS_ENTRY(velrix_hsv_to_bgra_f32);

VELRIX_CS_ENTRY(velrix_bgr24_to_lab);
VELRIX_CS_ENTRY(velrix_bgra_to_lab);
VELRIX_CS_ENTRY(velrix_lab_to_bgr24);
VELRIX_CS_ENTRY(velrix_lab_to_bgra);
VELRIX_CS_ENTRY(velrix_bgr_to_lab_f32);
VELRIX_CS_ENTRY(velrix_bgra_to_lab_f32);
VELRIX_CS_ENTRY(velrix_lab_to_bgr_f32);
VELRIX_CS_ENTRY(velrix_lab_to_bgra_f32);

// Check a 3- or 4-channel conversion and return 2: no kernel stands behind them.
VELRIX_CS_ENTRY(velrix_reserved_u8_c3_to_c3);
VELRIX_CS_ENTRY(velrix_reserved_u8_c3_to_c4);
VELRIX_CS_ENTRY(velrix_reserved_u8_c4_to_c3);
VELRIX_CS_ENTRY(velrix_reserved_u8_c4_to_c4);
VELRIX_CS_ENTRY(velrix_reserved_f32_c3_to_c3);
VELRIX_CS_ENTRY(velrix_reserved_f32_c3_to_c4);
VELRIX_CS_ENTRY(velrix_reserved_f32_c4_to_c3);
VELRIX_CS_ENTRY(velrix_reserved_f32_c4_to_c4);
