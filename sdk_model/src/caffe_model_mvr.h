// The network model of a package entry on the inference engine: builds a
// NetModel and a runnable Net from the entry's structure and weights members
// and exchanges blobs with its tensors.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "imat/imat.h"

namespace hpc {
namespace mvrwrapper {
class Net;
class NetModel;
class NamedTensor;
struct NetModelOptions;
}  // namespace mvrwrapper
}  // namespace hpc

namespace protector {

struct NetBinding {
  NetBinding();
  ~NetBinding();
  NetBinding(const NetBinding&) = delete;
  NetBinding& operator=(const NetBinding&) = delete;

  std::shared_ptr<hpc::mvrwrapper::NetModel> net_model;
  hpc::mvrwrapper::Net* net = nullptr;  // owned
};

// Engine data type code -> image-core element type; any other code throws
// CV_Common_Exception(-4, "PrimitiveTypeToIMatType unsupported type").
sdk_cv::ElementType PrimitiveTypeToIMatType(int engine_type);

class CaffeModelMVR : public CaffeModel {
 public:
  CaffeModelMVR();
  ~CaffeModelMVR() override;

  bool Init(const EntryList& entries, const std::string& entry_name, int64_t backend_id,
            EngineConfig* config) override;
  std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs, const char* start,
                              const char* end, bool share) override;
  void RunOnly(const std::vector<ShadowBlob>& inputs, const char* start, const char* end) override;
  std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs,
                              const std::vector<std::string>& starts,
                              const std::vector<std::string>& ends, bool share) override;
  void RunOnly(const std::vector<ShadowBlob>& inputs, const std::vector<std::string>& starts,
               const std::vector<std::string>& ends) override;
  std::vector<ShadowBlob> GetOutput(bool share) override;
  sdk_cv::DataLayout GetDataLayout() override { return sdk_cv::LAYOUT_NCHW; }
  sdk_cv::ElementType GetElementType() override;
  sdk_cv::IMatDevice GetDevice() override { return sdk_cv::DEV_CPU; }
  bool SetInput(const std::vector<ShadowBlob>& inputs) override;
  int GetInputCount() override;
  int GetOutputCount() override;
  ShadowBlob GetBlobByName(const std::string& name, bool share) override;
  std::array<int, 4> GetInputShape(int index) override;
  std::array<int, 4> GetOutputShape(int index) override;
  void Release() override;
  int GetOutputElementCount() override;
  void Reserved() override {}
  bool SetBlobByName(const std::string& name, const ShadowBlob& blob) override;
  void AddCopyBlobName(const std::string& name) override { copy_blob_names_.insert(name); }
  bool SupportsSetBlob() override { return true; }
  virtual bool ReshapeInputs(const std::vector<ShadowBlob>& inputs);
  virtual bool CopyInputs(const std::vector<ShadowBlob>& inputs);
  virtual void MakeEngineOptions(hpc::mvrwrapper::NetModelOptions& options,
                                 const EngineConfig* config);
  virtual ShadowBlob MakeBlob(hpc::mvrwrapper::NamedTensor* tensor, bool share);

  // Builds the runnable network once; false when it cannot be built.
  bool PrepareNet();
  std::vector<std::string> GetLayerNames() const;
  // Shares the loaded NetModel; builds its own runnable network on first use.
  CaffeModelMVR* Clone() const;

  // On the engine model's worker threads (see CaffeModel).
  void SplitWork(int64_t units, int64_t work_per_unit,
                 const std::function<void(int64_t, int64_t)>& body) override;

  const NetBinding* binding() const { return binding_; }

 private:
  enum class Bind { kBound, kCopied, kRefused };
  // The runnable network, built when missing; null when it cannot be.
  hpc::mvrwrapper::Net* RunnableNet();
  // Rules 1 to 4 of input binding for one tensor; `may_bind` false keeps the
  // caller's memory out of the tensor (rule 1 and the converted binding's
  // fallback are then refused).
  Bind BindBlob(hpc::mvrwrapper::NamedTensor* tensor, const ShadowBlob& blob, bool may_bind);
  // Output tensors by position (null where none is found): the network's
  // outputs, or per output name a layer's first output and, with
  // `blob_fallback`, else the tensor of that name.
  std::vector<hpc::mvrwrapper::NamedTensor*> ResolvedOutputs(bool blob_fallback);
  // A tensor of the same description over memory of its own, holding a copy
  // of the tensor's bytes when `with_data` is set.
  std::shared_ptr<hpc::mvrwrapper::NamedTensor> StagedCopyOf(
      const hpc::mvrwrapper::NamedTensor& tensor, bool with_data);

  NetBinding* binding_ = nullptr;
  std::set<std::string> copy_blob_names_;
  // Memory of our own that a tensor is bound to (converted or staged copies
  // of inputs), kept until the tensor is bound anew or the net goes, so no
  // tensor points at freed memory.
  std::map<hpc::mvrwrapper::NamedTensor*, std::shared_ptr<void>> held_;
};

// Registers the creator of CaffeModelMVR as backend id 1; called by the
// engine's load-time registration function.
void RegisterCaffeModelMVR();

}  // namespace protector
