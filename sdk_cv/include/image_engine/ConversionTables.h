// Which element-type conversions and normalisations exist, and which output
// format each gives. Both tables are constants made on first use.
#pragma once

#include <map>
#include <utility>

#include "imat/imat_types.h"

namespace sdk_cv {

// (input format, output element type) -> output format.
const std::map<std::pair<PixelFormat, ElementType>, PixelFormat>& cvt_type_table();
// input format -> output format of Normalize and ZScoreNormalize.
const std::map<PixelFormat, PixelFormat>& normalize_format_table();

}  // namespace sdk_cv
