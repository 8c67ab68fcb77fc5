#include "caffe_model.h"

#include "dz/assert.h"

namespace protector {

CaffeModel::~CaffeModel() = default;

void CaffeModel::RunOnly(const std::vector<ShadowBlob>&, const char*, const char*) {
  DZ_ASSERT(!"RunOnly with single start and end unimplemented");
}

std::vector<ShadowBlob> CaffeModel::Run(const std::vector<ShadowBlob>&,
                                        const std::vector<std::string>&,
                                        const std::vector<std::string>&, bool) {
  DZ_ASSERT(!"Run with multiple starts and ends unimplemented");
  return {};
}

void CaffeModel::RunOnly(const std::vector<ShadowBlob>&, const std::vector<std::string>&,
                         const std::vector<std::string>&) {
  DZ_ASSERT(!"RunOnly with multiple starts and ends unimplemented");
}

std::vector<ShadowBlob> CaffeModel::GetOutput(bool) {
  DZ_ASSERT(!"GetOutput unimplemented");
  return {};
}

bool CaffeModel::SetInput(const std::vector<ShadowBlob>&) { return false; }

bool CaffeModel::SetBlobByName(const std::string&, const ShadowBlob&) { return false; }

}  // namespace protector
