/*
 * Chains layout conversion, type conversion and a final device transfer, doing both conversions on
 * run_device.
 */
#include "ImageAPI/ImageAPI.h"

namespace sdk_cv {

IMat convertTo(const IMat& in, DataLayout from, DataLayout to, ElementType type,
               IMatDevice device, IMatDevice run_device, int* async) {
  const int start = (async != nullptr && *async == 1) ? 1 : 0;
  int layout_flag = start;
  int type_flag = start;
  int transfer_flag = start;
  IMat x = ConvertLayout(in, from, to, run_device, &layout_flag);
  IMat y = ConvertType(x, type, run_device, &type_flag);
  if (y.Device() == device) {
    // A type flag of 2 means ConvertType returned x untouched, so the layout step's flag describes
    // the result.
    if (async != nullptr) *async = type_flag == 2 ? layout_flag : type_flag;
    return y;
  }
  IMat z = y.To(device, 1, 2, &transfer_flag);
  if (async != nullptr) *async = transfer_flag;
  return z;
}

}  // namespace sdk_cv
