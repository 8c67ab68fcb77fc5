// The files a model file names beside itself: a glTF's external buffers and
// images, an OBJ's material libraries. The 3D engine imports a model from
// memory and opens these by name from the in-memory package, so they have to
// be gathered with the model.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dovoradad {
namespace ar {
namespace effect {

// Names relative to the model's folder, with "/" separators and no leading
// "./", each once, in the order the model names them. Embedded data
// ("data:" URIs), URLs and absolute paths are left out; a model that does not
// parse names nothing (its import reports the fault).
std::vector<std::string> ModelSideFiles(const std::string& modelPath, const unsigned char* data,
                                        size_t size);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
