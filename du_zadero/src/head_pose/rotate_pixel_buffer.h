// Clockwise quarter turns of packed images of the exported pixel formats
// into a new buffer.
#pragma once

namespace dovoradad {

// Bytes per pixel of an exported pixel format as this operation moves them:
// 4 for BGRA, RGBA and one-channel float (4, 6, 8), 3 for BGR and RGB (5, 7),
// 1 otherwise (grey; the luma plane of the 4:2:0 formats).
int RotatePixelSize(int format);

// Turns a packed width x height image by rotation (0-3) quarter turns
// clockwise. Rotation 0 returns the input pointer itself. Otherwise *output is
// a new array (release with delete[]) and, for rotations 1 and 3, width and
// height are exchanged. *output is null (sizes untouched) for null pointers,
// a rotation outside 0-3, negative sizes, more than 2^31 - 1 bytes or a
// failed allocation.
void rotate_pixel_buffer(const unsigned char* pixels, int format, int* width, int* height,
                         int rotation, unsigned char** output);

}  // namespace dovoradad
