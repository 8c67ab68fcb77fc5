// Test kit of the beautify suites: textures in and out, the CPU
// transcriptions of the tone passes, and segment records.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"
#include "gl/gl_headers.h"

namespace beautify_test {

using Pixels = std::vector<uint8_t>;

// An RGBA texture (nearest, clamped) holding the pixels; caller deletes it.
GLuint MakeTexture(int width, int height, const Pixels& rgba);
GLuint MakeEmptyTexture(int width, int height);
Pixels Read(GLuint texture, int width, int height);
void DeleteTexture(GLuint texture);

// A smooth colourful test frame.
Pixels Frame(int width, int height);

// A built-in 256 x 1 RGB table decoded from the store (768 bytes), empty when
// it cannot be read.
Pixels BuiltinTable(const char* name);

// CPU transcriptions of the tone passes on one RGBA pixel (alpha kept).
void WhitenRedden(const uint8_t* in, uint8_t* out, const Pixels& reddenTable,
                  const Pixels& whitenTable, float redden, float whiten, float maskFactor);
void Saturation(const uint8_t* in, uint8_t* out, float degree);
void Contrast(const uint8_t* in, uint8_t* out, const Pixels& table, float degree);

// Largest channel difference between two images (alpha included).
int MaxDifference(const Pixels& a, const Pixels& b);

// A grey segment image owned by the record.
struct SegmentImage {
  std::vector<uint8_t> pixels;
  gx_image_t image{};
  gx_segment_entry_t entry{};
  SegmentImage(int width, int height, int stride, uint8_t (*value)(int x, int y));
};

}  // namespace beautify_test
