// The network-model interface of a package entry and the engine configuration
// it may be initialised with. The engine-backed implementation registers its
// creator with CaffeModelRegistry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine_config.h"
#include "imat/imat_types.h"
#include "model_objects.h"
#include "shadow_blob.h"


namespace protector {

class CaffeModel : public Model {
 public:
  CaffeModel() = default;
  ~CaffeModel() override;

  virtual bool Init(const EntryList& entries, const std::string& entry_name, int64_t backend_id,
                    EngineConfig* config) = 0;
  virtual std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs, const char* start,
                                      const char* end, bool share) = 0;
  virtual void RunOnly(const std::vector<ShadowBlob>& inputs, const char* start, const char* end);
  virtual std::vector<ShadowBlob> Run(const std::vector<ShadowBlob>& inputs,
                                      const std::vector<std::string>& starts,
                                      const std::vector<std::string>& ends, bool share);
  virtual void RunOnly(const std::vector<ShadowBlob>& inputs, const std::vector<std::string>& starts,
                       const std::vector<std::string>& ends);
  virtual std::vector<ShadowBlob> GetOutput(bool share);
  virtual sdk_cv::DataLayout GetDataLayout() { return sdk_cv::LAYOUT_NCHW; }
  virtual sdk_cv::ElementType GetElementType() { return sdk_cv::ELEM_F32; }
  virtual sdk_cv::IMatDevice GetDevice() { return sdk_cv::DEV_CPU; }
  virtual bool SetInput(const std::vector<ShadowBlob>& inputs);
  virtual int GetInputCount() = 0;
  virtual int GetOutputCount() = 0;
  virtual ShadowBlob GetBlobByName(const std::string& name, bool share) = 0;
  // (n, c, h, w)
  virtual std::array<int, 4> GetInputShape(int index) = 0;
  virtual std::array<int, 4> GetOutputShape(int index) = 0;
  virtual void Release() {}
  virtual int GetOutputElementCount() = 0;
  virtual void Reserved() {}
  virtual bool SetBlobByName(const std::string& name, const ShadowBlob& blob);
  virtual void AddCopyBlobName(const std::string& name) { (void)name; }
  virtual bool SupportsSetBlob() { return false; }
  // Runs body over ranges that together cover [0, units) once: on the
  // network's worker threads when it has them and each range holds enough
  // work (work_per_unit element operations a unit), so the caller's
  // preparation of an input scales with the network; else over the whole
  // here. Ranges run side by side and must not write the same memory.
  virtual void SplitWork(int64_t units, int64_t work_per_unit,
                         const std::function<void(int64_t, int64_t)>& body) {
    (void)work_per_unit;
    if (units > 0) body(0, units);
  }

  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  const std::vector<std::string>& output_names() const { return output_names_; }

 protected:
  std::string name_;
  std::vector<std::string> output_names_;
};

}  // namespace protector
