// The package's own "Reverse" pair. Its registration comes after the
// engine's "Reverse" and is refused, so networks always get the engine's
// layer; these classes are never created through the registry and keep the
// base behaviour (output shaped as input 0, nothing computed).
#pragma once

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

class ReverseLayerParameter : public hpc::mvrwrapper::LayerParameter {};

class ReverseLayer : public hpc::mvrwrapper::Layer {};
