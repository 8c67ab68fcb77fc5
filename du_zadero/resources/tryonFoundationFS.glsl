// Foundation: the frame covered by the colour.
#define TRYON_PAINT(s, c) (c)
#include <tryonSingleMask>
