// The demos' generated 2D sticker: a ring of changing colour and its part
// description (centred on the mean of the 106 face points, scaled by the
// width between contour points 0 and 32), and PNG bytes of a picture.
#pragma once

#include <string>

// PNG bytes of a width x height picture of 1, 3 or 4 channels (tight rows).
std::string PngBytes(int width, int height, int channels, const unsigned char* pixels);

// The 256 x 320 ring with a soft edge, straight alpha, as PNG bytes.
std::string RingPng();

// The 2D sticker part description of the ring.
std::string RingPartDescription();
