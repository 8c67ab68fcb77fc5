// "SubpixelDown" on the CPU.
#pragma once

#include "mvrwrapper/layers/subpixeldown_base.h"

namespace hpc {
namespace mvrwrapper {

// Adds nothing to the common executor, which the SubpixelUp one also derives from, so a change
// there reaches both layers.
class SubpixelDownExecutorX86_ARM : public SubpixelExecutorCommon {};

class SubpixelDownX86_ARM : public SubpixelDownBase {
 public:
  // Replaces the base check; the shared function is all that runs here.
  void check() override { checkSubpixelLayer(*this); }
  Executor* createExecutor(Executor* existing) override;
};

class SubpixelDownParameterX86_ARM : public SubpixelDownParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
