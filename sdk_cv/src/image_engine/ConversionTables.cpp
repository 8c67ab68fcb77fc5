/*
 * Holds two constant format maps, one giving the pixel format that keeps a channel layout under
 * another element type, the other giving the float format for normalized output.
 */
#include "image_engine/ConversionTables.h"

namespace sdk_cv {

// The key pairs the current format with the wanted element type. Pairs that change nothing, such
// as GRAY8 with U8, have no entry, so a lookup must handle a miss.
const std::map<std::pair<PixelFormat, ElementType>, PixelFormat>& cvt_type_table() {
  static const std::map<std::pair<PixelFormat, ElementType>, PixelFormat> table = {
      {{PIX_FMT_NONE, ELEM_F32}, PIX_FMT_NONE},     {{PIX_FMT_NONE, ELEM_F16}, PIX_FMT_NONE},
      {{PIX_FMT_GRAY8, ELEM_F32}, PIX_FMT_GRAYF32}, {{PIX_FMT_GRAYF32, ELEM_U8}, PIX_FMT_GRAY8},
      {{PIX_FMT_BGR24, ELEM_F32}, PIX_FMT_BGRF},    {{PIX_FMT_BGRF, ELEM_U8}, PIX_FMT_BGR24},
      {{PIX_FMT_BGRP24, ELEM_F32}, PIX_FMT_BGRPF},  {{PIX_FMT_BGRPF, ELEM_U8}, PIX_FMT_BGRP24},
      {{PIX_FMT_RGB24, ELEM_F32}, PIX_FMT_RGBF},    {{PIX_FMT_RGBF, ELEM_U8}, PIX_FMT_RGB24},
      {{PIX_FMT_RGBP24, ELEM_F32}, PIX_FMT_RGBPF},  {{PIX_FMT_RGBPF, ELEM_U8}, PIX_FMT_RGBP24},
  };
  return table;
}

// GRAYF32 and the planar float formats map to themselves.
const std::map<PixelFormat, PixelFormat>& normalize_format_table() {
  static const std::map<PixelFormat, PixelFormat> table = {
      {PIX_FMT_NONE, PIX_FMT_NONE},     {PIX_FMT_GRAY8, PIX_FMT_GRAYF32},
      {PIX_FMT_GRAYF32, PIX_FMT_GRAYF32}, {PIX_FMT_BGRP24, PIX_FMT_BGRPF},
      {PIX_FMT_BGRPF, PIX_FMT_BGRPF},   {PIX_FMT_BGR24, PIX_FMT_BGRF},
      {PIX_FMT_RGBP24, PIX_FMT_RGBPF},  {PIX_FMT_RGBPF, PIX_FMT_RGBPF},
      {PIX_FMT_RGB24, PIX_FMT_RGBF},
  };
  return table;
}

}  // namespace sdk_cv
