// The CPU backend's network model: CPU memory, one kernel context for every
// parameter set, layers from the layer creator registry.
#pragma once

#include <string>

#include "mvr_kernel_context.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {

class X86ARMModel : public NetModelImpl {
 public:
  // Normalises the options (element type 51, 91 or 101, else 101; planar;
  // at least one thread) and creates the kernel context; a context the
  // kernel library refuses is logged and thrown as check_error.
  explicit X86ARMModel(const NetModelOptions& options);
  ~X86ARMModel() override;

  Memory* createMemory(int kind) override;
  Layer* createLayer(const std::string& type, int version) override;
  // The parameter set gets the model's kernel context.
  LayerParameter* createLayerParameter(const std::string& type, int version) override;
  // 7, 9, 0, 0x10, then the algorithm of each convolution as a signed byte.
  std::string getAlgorithmString() override;
  void readQuantParamsFromText(LayerParameter* parameter, PrototxtNode layer) override;
  void readQuantParamsFromMessage(LayerParameter* parameter,
                                  const caffe::LayerParameter& layer) override;
  // Holds the kernel context's pools while a forward runs: their workers
  // stay awake between layers instead of being woken for each one.
  void forwardRunning(bool running) override;
  // On the kernel context's static pool.
  void splitWork(int64_t units, int64_t workPerUnit,
                 const std::function<void(int64_t, int64_t)>& body) override;
  // Algorithm settings first, then every parameter's prepare.
  void prepareAll() override;

  // Pushes the mode, preset and weight-release settings into the
  // convolution and inner-product parameter sets, then the algorithm string
  // when it is well formed (a malformed one is logged and ignored).
  void applyAlgorithmSettings();

  static const char* backendName() { return "x86_arm"; }

  mvr_kernel_context* kernelContext = nullptr;
};

NetModelImpl* createX86ARMModel(const NetModelOptions& options);

}  // namespace mvrwrapper
}  // namespace hpc
