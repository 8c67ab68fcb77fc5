// The scratch allocator of the resize kernels.
#include "resize_common.h"

namespace velrix::resize {

AllocFn g_scratch_alloc = std::malloc;

}  // namespace velrix::resize
