// Checks of glTF documents that the model importer takes on trust.
#pragma once

#include <cstddef>

namespace gxrender {

// Why the importer must not be given the bytes, or null. They are refused
// when they are JSON text (or the JSON chunk of a binary glTF document) that
// names a member of an object twice, whether or not it reads as glTF (the
// member named twice may be the one that says so: the check and the
// importer would read two different documents), or that nests arrays and
// objects deeper than the scene reader's limit (the importer's reader
// recurses through every level, off the stack), and when they are a glTF
// document with an animation channel that names no node, or a node outside
// the document's list (the importer dereferences that node without a check
// and crashes). Null for every other document and for other formats.
const char* GltfDocumentFault(const void* data, size_t size);

}  // namespace gxrender
