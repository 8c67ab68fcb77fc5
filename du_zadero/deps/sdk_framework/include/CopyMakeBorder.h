// Border padding of single-channel 8-bit image views.
#pragma once

#include "CImageRef.h"

namespace imgbase {

// Border types: 0 replicate the edge, 1 reflect with the edge repeated
// (fedcba|abcdefgh|hgfedcb), 2 reflect without repeating it
// (gfedcb|abcdefgh|gfedcba), 3 wrap around. Margins wider than the source
// reflect (or wrap) again until they land inside it.
enum BorderType { BORDER_TYPE_REPLICATE = 0, BORDER_TYPE_REFLECT = 1,
                  BORDER_TYPE_REFLECT_101 = 2, BORDER_TYPE_WRAP = 3 };

// The column (or row) of a source `len` long that position p outside it
// takes its value from; -1 for an unknown border type.
int borderSourceIndex(int64_t p, int len, int borderType);

// Copies src into dst at (left, top) and fills the margins by the border
// type. A dst without pixels is allocated at the padded size; a dst with
// pixels must have that size. Negative margins abort. An unknown border type
// is reported and fills the margins with 0. False when dst has another size
// or cannot be allocated.
bool CopyMakeBorder(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int top,
                    int bottom, int left, int right, int borderType);

}  // namespace imgbase
