// The four-dimensional blob exchanged between perception code and network
// models: a view over memory someone else owns, or an owning block. Copies
// share the element bytes.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "imat/imat_types.h"

namespace protector {

class ShadowBlob {
 public:
  enum BLOB_RESHAPE_MODE : int {
    RESHAPE_ANY = 0,
    RESHAPE_BATCH_ONLY = 1,
    RESHAPE_NEVER = 2,
  };

  // A view over caller memory; nothing is copied or allocated.
  ShadowBlob(void* data, const std::array<int, 4>& shape, sdk_cv::ElementType type,
             BLOB_RESHAPE_MODE mode, sdk_cv::IMatDevice device, sdk_cv::DataLayout layout);
  ShadowBlob(void* data, int n, int c, int h, int w, sdk_cv::ElementType type,
             BLOB_RESHAPE_MODE mode, sdk_cv::IMatDevice device, sdk_cv::DataLayout layout);
  // An owning blob on the CPU, contents not initialised. Negative dimensions
  // or more than INT32_MAX elements throw std::bad_alloc.
  ShadowBlob(const std::array<int, 4>& shape, sdk_cv::ElementType type, BLOB_RESHAPE_MODE mode,
             sdk_cv::DataLayout layout);
  ShadowBlob(int n, int c, int h, int w, sdk_cv::ElementType type, BLOB_RESHAPE_MODE mode,
             sdk_cv::DataLayout layout);

  ShadowBlob Clone() const;
  ShadowBlob ToNCHW() const;
  ShadowBlob ToNHWC() const;
  ShadowBlob ToLayout(bool interleaved) const { return interleaved ? ToNHWC() : ToNCHW(); }

  size_t ByteSize() const { return static_cast<size_t>(count_) * sdk_cv::ElementSize(elem_type_); }
  void* data() const { return data_.get(); }

  std::array<int, 4> shape_;
  int count_ = 0;
  BLOB_RESHAPE_MODE reshape_mode_ = RESHAPE_ANY;
  std::shared_ptr<char> data_;
  std::string name_;
  sdk_cv::DataLayout layout_ = sdk_cv::LAYOUT_NCHW;
  sdk_cv::IMatDevice device_ = sdk_cv::DEV_CPU;
  sdk_cv::ElementType elem_type_ = sdk_cv::ELEM_F32;
  bool own_data_ = false;

 private:
  ShadowBlob ToLayoutOf(sdk_cv::DataLayout target) const;
};

// Reorders a shape given in one layout's order into another's.
std::array<int, 4> ConvertShape(const std::array<int, 4>& shape, sdk_cv::DataLayout from,
                                sdk_cv::DataLayout to);

}  // namespace protector
