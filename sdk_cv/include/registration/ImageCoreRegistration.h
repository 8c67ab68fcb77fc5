// The image core's load-time registration: fills the registries in a fixed
// order and then registers the CPU device context. Runs once, from a static
// initialiser or from the first Context, whichever comes first.
#pragma once

namespace sdk_cv {

void EnsureImageCoreRegistered();

}  // namespace sdk_cv
