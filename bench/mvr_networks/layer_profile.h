// Per-layer time of a prepared network: each executor timed on its own, its
// fastest of a number of forwards (on a loaded machine other processes only
// ever add time), the pools held from one layer to the next as in a forward.
#pragma once

#include <string>
#include <vector>

#include "mvrwrapper/net.h"

namespace layer_profile {

struct LayerTime {
  std::string name, type, algorithm;
  double ms = 0.0;
  double ms4 = 0.0;  // the same layer on four threads, where a caller fills it
  std::string algorithm4;
};

// The algorithm of a layer and, for a convolution on a pool, whether it
// runs there ("p") or on the calling thread alone ("c").
std::string AlgorithmOf(hpc::mvrwrapper::Layer* l);

// Every layer of `net` (which has run once at its current shapes), in
// order, fastest of `runs`.
std::vector<LayerTime> Profile(hpc::mvrwrapper::Net& net, int runs);

}  // namespace layer_profile
