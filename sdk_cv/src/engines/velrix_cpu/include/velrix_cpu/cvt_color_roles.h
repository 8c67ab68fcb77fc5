// How the colour conversions describe an image to the fast library: by the
// role its format plays, one header per image.
#pragma once

#include "registration/velrix_common.h"

namespace sdk_cv {
namespace velrix_cpu {

enum class Role {
  kGray,    // one byte a pixel
  kC3,      // three packed bytes
  kC4,      // four packed bytes
  kYuv420,  // the whole 4:2:0 frame as one block of 3/2 x Rows() rows
};

inline FastImageMat RoleHeader(const IMat& m, int n, Role role) {
  switch (role) {
    case Role::kGray: return VelrixImageHeader(m, n, 1, 1);
    case Role::kC3: return VelrixImageHeader(m, n, 3, 1);
    case Role::kC4: return VelrixImageHeader(m, n, 4, 1);
    case Role::kYuv420:
      return VelrixHeader(1, 1, 3 * m.Rows() / 2, m.Cols(), m.Steps()[1], m.ImageData(n));
  }
  return FastImageMat{};
}

// One routine call per image; returns the first non-zero status.
inline int ConvertImages(const IMat& in, IMat& out, Role src_role, Role dst_role,
                         VelrixPlaneFunc fn) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = RoleHeader(in, n, src_role);
    FastImageMat dst = RoleHeader(out, n, dst_role);
    const int status = fn(&src, &dst);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

}  // namespace velrix_cpu
}  // namespace sdk_cv
