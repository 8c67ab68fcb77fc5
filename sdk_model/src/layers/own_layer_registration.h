// The package's own engine layer types and their place in the engine's
// layer-type table (rows 90 to 97, after the engine's CPU types).
#pragma once

#include <cstddef>

#include "mvrwrapper/x86_arm/registration.h"

// The eight rows in registration order; the last ("Reverse") is refused
// because the engine registered that name first.
const hpc::mvrwrapper::LayerTypeRow* ownLayerTypeTable(size_t& count);

// Hands the rows to the engine once (a static initialiser of this unit does
// it at load time; code that builds networks calls it as well, which keeps
// the unit linked into static programs).
void ensureOwnLayerRegistrations();
