// A network model registered by the tests under backend id 5: it records how
// the package created it and reports a fixed input shape.
#pragma once

#include <array>
#include <string>

#include "caffe_model.h"
#include "model/gx_model.pb.h"
#include "model_resource.h"

namespace dz_test {

constexpr int kFakeBackend = 5;

class FakeNetwork : public protector::CaffeModel {
 public:
  // Succeeds when the entry's structure member is in the package.
  bool Init(const protector::EntryList& entries, const std::string& entry_name, int64_t backend_id,
            EngineConfig* config) override {
    entry_name_ = entry_name;
    backend_id_ = backend_id;
    config_ = config;
    if (file_ == nullptr || file_->file_size() == 0) return false;
    auto member = protector::find_entry(entries, file_->file(0) + "/rel.prototxt.bin");
    if (member == nullptr || member->ErrorCode() != 0) return false;
    inputs_ = static_cast<int>(member->Size());  // the test writes the input count as bytes
    return true;
  }
  std::vector<protector::ShadowBlob> Run(const std::vector<protector::ShadowBlob>&, const char*,
                                         const char*, bool) override {
    return {};
  }
  int GetInputCount() override { return inputs_; }
  int GetOutputCount() override { return 0; }
  protector::ShadowBlob GetBlobByName(const std::string&, bool) override {
    return protector::ShadowBlob(nullptr, {0, 0, 0, 0}, sdk_cv::ELEM_F32,
                                 protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                                 sdk_cv::LAYOUT_NCHW);
  }
  std::array<int, 4> GetInputShape(int) override { return {1, 3, 48, 64}; }
  std::array<int, 4> GetOutputShape(int) override { return {0, 0, 0, 0}; }
  int GetOutputElementCount() override { return 0; }

  std::string entry_name_;
  int64_t backend_id_ = -1;
  EngineConfig* config_ = nullptr;
  int inputs_ = 0;
};

void RegisterFakeNetwork();

}  // namespace dz_test
