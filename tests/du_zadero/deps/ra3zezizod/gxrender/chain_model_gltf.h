// The skinned chain model of the animation tests and benchmarks, as glTF.
#pragma once

#include <string>

namespace gxtest {

// Root -> B0 -> B1 -> ... (each bone 1 up its parent's y axis, the first at
// y = 0), plus node "Strip" (child of Root) holding the mesh: two vertices a
// bone at heights i and i + 0.5, x = 0 and 1, each bound fully to bone i.
// Clips: "linear" (B0 translation (0,0,0) -> (2,0,0) over 1 s, B1 rotation
// identity -> 90 degrees about z over 1 s) and "second" (B2 scale 1 -> 3 over
// 0.5 s; only with 3 or more bones). Ticks per second 1000 after import.
std::string ChainModelGltf(int bones);

}  // namespace gxtest
