// Mesh buffers on the ES 3.2 context.
#include "mesh_buffer_cases.h"
