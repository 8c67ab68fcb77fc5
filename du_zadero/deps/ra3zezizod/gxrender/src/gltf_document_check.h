// Checks of glTF documents that the model importer takes on trust.
#pragma once

#include <cstddef>

namespace gxrender {

// Why the importer must not be given the bytes, or null. They are refused
// when they are a glTF document (text, or the JSON chunk of a binary one)
// that names a member of an object twice (the check and the importer would
// read two different documents), or with an animation channel that names no
// node, or a node outside the document's list (the importer dereferences
// that node without a check and crashes). Null for every other document and
// for other formats.
const char* GltfDocumentFault(const void* data, size_t size);

}  // namespace gxrender
