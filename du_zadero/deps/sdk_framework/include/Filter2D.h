// Operations on 8-bit masks (0 background, anything else foreground).
#pragma once

#include <vector>

#include "CImageRef.h"
#include "ImagePoints.h"

namespace imgbase {

// Pixels with a neighbour above 100 within |dx| + |dy| <= 2 become 255.
void dilateDiamond(CImageRef<unsigned char>& mask);
// Every byte b becomes v - b (8-bit wrap).
void invert(CImageRef<unsigned char>& img, unsigned char v);
// 4-neighbour fill from linear pixel indexes of a packed buffer: neighbours
// equal to oldValue take newValue and join the list. Seeds keep their value.
void floodFillFromSeeds(std::vector<int>& seeds, unsigned char* buffer,
                        unsigned char oldValue, unsigned char newValue, int height, int width);
// Twice the signed area of a polygon (0 below three points).
int polygonArea2(const std::vector<Point2i>& points);
// Closes the mask, then keeps the 4-connected regions of at least a quarter of
// the largest region's size, with their holes filled.
void keepLargeRegions(CImageRef<unsigned char>& mask);
// One traced outer boundary per 4-connected region, start pixel first.
void traceRegionContours(const CImageRef<unsigned char>& mask,
                         std::vector<std::vector<Point2i>>& contours);

}  // namespace imgbase
