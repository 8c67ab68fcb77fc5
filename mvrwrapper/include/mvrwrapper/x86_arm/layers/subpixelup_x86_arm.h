// "SubpixelUp" on the CPU.
#pragma once

#include "mvrwrapper/layers/subpixelup_base.h"

namespace hpc {
namespace mvrwrapper {

// Has no state of its own; fields belong in the common base only if the SubpixelDown executor
// needs them too.
class SubpixelUpExecutorX86_ARM : public SubpixelExecutorCommon {};

class SubpixelUpX86_ARM : public SubpixelUpBase {
 public:
  // The same shared check as SubpixelDown uses.
  void check() override { checkSubpixelLayer(*this); }
  Executor* createExecutor(Executor* existing) override;
};

class SubpixelUpParameterX86_ARM : public SubpixelUpParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
