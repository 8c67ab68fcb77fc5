// CPU application of colour-filter styles (tone_map): 8-bit B, G, R images
// through the style's table or curves, rows split over a worker pool. The
// style record is the opened style model package itself.
#pragma once

#include <cstdint>

#include "du_zadero_image.h"
#include "model_package.h"
#include "tone_filter/tone_table.h"

namespace dovoradad {

class ToneMapStyle : public ModelPackage {
 public:
  tone::ToneTableData data;
  tone::ToneImage resizedPositive, resizedNegative, resizedAlpha;
};

// Always stores a new record in *out (to be released with tone_map_destroy)
// and returns whether its style loaded.
bool tone_map_create_from_file(ToneMapStyle** out, const char* path);
// The bytes are viewed while loading and not kept.
bool tone_map_create_from_buffer(ToneMapStyle** out, const uint8_t* data, uint64_t length);
void tone_map_destroy(ToneMapStyle** style);

// Filters input (pixel format 5, packed or strided rows) into output of the
// same size. 0; -1 (nothing written) for a null argument, another format,
// unequal sizes, rows shorter than width x 3, a strength outside 0..1, or a
// table that cannot serve byte values (spaces 0 and 1 below 256 entries, a
// square side that is no cube); -3 when a buffer cannot be had. A thread
// count below 1 is taken as 1.
int tone_map_process(ToneMapStyle* style, const gx_image_t* input, gx_image_t* output,
                     int threads, float strength);
// Spaces 0, 1 (raw bytes) and 5 in place on packed rows; others unchanged.
int tone_map_process_table(ToneMapStyle* style, uint8_t* pixels, int width, int rows,
                           int threads, float strength);

// Band i of k over rows: start row and row count (the last band takes the
// remainder). Used by both entries.
void tone_map_band(int rows, int bands, int index, int* start, int* count);
// Number of bands (workers) for a thread count: 1..16, never more than rows.
int tone_map_band_count(int rows, int threads);

// Trilinear look-up in place over packed rows of (Y, Cr, Cb) or raw bytes.
void tone_map_trilinear(uint8_t* pixels, int width, int rows, const uint8_t* table, int n);

}  // namespace dovoradad
