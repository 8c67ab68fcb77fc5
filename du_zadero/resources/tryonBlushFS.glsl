// Blush: the frame multiplied by the colour.
#define TRYON_PAINT(s, c) ((s) * (c))
#include <tryonSingleMask>
