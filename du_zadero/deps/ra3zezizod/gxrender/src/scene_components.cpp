// The component base is header-only; the renderers live in
// mesh_renderer.cpp and skinned_mesh_renderer.cpp.
#include "gxrender/scene_components.h"
