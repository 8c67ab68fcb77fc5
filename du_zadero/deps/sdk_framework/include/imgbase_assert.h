// Assertions of the image base library. The printed text is the library's own
// wording, which callers and tests match, so it is given explicitly rather than
// taken from the C++ expression.
#pragma once

#include "dz/assert.h"

#define IMGBASE_ASSERT(cond, text) \
  ((cond) ? static_cast<void>(0) : ::dz::assert_abort(__FILE__, __LINE__, text))
