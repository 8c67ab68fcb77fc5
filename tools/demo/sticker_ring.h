// The demos' generated 2D sticker: a ring of changing colour and its part
// description (centred on the mean of the 106 face points, scaled by the
// width between contour points 0 and 32).
#pragma once

#include <string>

// The 256 x 320 ring with a soft edge, straight alpha, as PNG bytes.
std::string RingPng();

// The 2D sticker part description of the ring.
std::string RingPartDescription();

// A legacy (2.0) effect package "ring" with the ring as its one 2D sticker
// part "halo", shown from the first frame (zip bytes; empty on failure).
std::string RingPackage();
