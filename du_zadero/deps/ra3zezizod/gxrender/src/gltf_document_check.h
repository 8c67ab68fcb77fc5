// Checks of glTF documents that the model importer takes on trust.
#pragma once

#include <cstddef>

namespace gxrender {

// False when the bytes are a glTF document (text, or the JSON chunk of a
// binary one) with an animation channel that names no node, or a node
// outside the document's list: the importer dereferences that node without
// a check and crashes. True for every other document and for other formats.
bool GltfAnimationTargetsResolve(const void* data, size_t size);

}  // namespace gxrender
