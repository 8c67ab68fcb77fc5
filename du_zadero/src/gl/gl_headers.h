// The GL ES headers of the GL layer: ES 3 entry points (available through
// the same library on ES 2 contexts; the layer asks IsGLES3Available before
// taking an ES 3 path) and the BGRA client format.
#pragma once

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
