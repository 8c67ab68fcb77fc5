/*
 * Lists one row per layer, then walks the executors subnet by subnet and lowers each row's time to
 * its fastest forward. Rows and executors are matched by position alone, so both walks must keep
 * the same order. No input is set here; the forwards reuse what the tensors already hold.
 */
#include "layer_profile.h"

#include <algorithm>
#include <chrono>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"

namespace layer_profile {

using namespace hpc::mvrwrapper;

std::string AlgorithmOf(Layer* l) {
  std::string text = l->param->algorithmText();
  const auto* conv = dynamic_cast<ConvolutionParameterARM*>(l->param);
  const auto* layer = dynamic_cast<const ConvolutionARM*>(l);
  // Without a convolution context of two or more threads the text gets no suffix.
  if (conv != nullptr && layer != nullptr && conv->context != nullptr && conv->context->threads >= 2)
    text += layer->runOn == conv->context ? "p" : "c";
  return text;
}

std::vector<LayerTime> Profile(Net& net, int runs) {
  std::vector<LayerTime> times;
  for (SubNet* s : net.impl()->subnets)
    for (Layer* l : s->layers) times.push_back({l->param->name, l->param->type, AlgorithmOf(l), 1e30, 0.0, ""});
  const mvr_kernel_context* context = nullptr;
  for (SubNet* s : net.impl()->subnets)
    for (Layer* l : s->layers)
      if (context == nullptr) context = l->param->context;
  // Held across all runs, so the release below must stay paired with it.
  if (context != nullptr) mvr_kernel_context_hold(context);
  for (int r = 0; r < runs; ++r) {
    size_t i = 0;
    for (SubNet* s : net.impl()->subnets)
      for (Executor* e : s->executors) {
        const auto t0 = std::chrono::steady_clock::now();
        e->forward();
        const auto t1 = std::chrono::steady_clock::now();
        // An executor past the last row still runs but is not recorded; with zero runs the times
        // stay at 1e30.
        if (i < times.size())
          times[i].ms = std::min(times[i].ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
        ++i;
      }
  }
  if (context != nullptr) mvr_kernel_context_release(context);
  return times;
}

}  // namespace layer_profile
