// Algorithms that live in other components and are reached through the
// entry points by id. An algorithm is switched on by replacing its
// MVR_CONV2D_NOT_BUILT with the routines line shown beside it (and linking
// its component); until then the check refuses it and conversion and
// forward report it as not implemented.
#include <climits>
#include <cstdint>

#include "mvr_conv2d_direct.h"
#include "mvr_conv2d_internal.h"
#include "mvr_winograd.h"

namespace {

// The tile-transform component sizes in 64 bits and takes float scratch; the
// core keeps 32-bit workspace sizes, so a size past INT_MAX reads as -1
// (refused by the check).
template <int64_t (*Size)(int, int, int, int, int, int, int)>
int winograd_workspace_32(int T, int H, int W, int C_in, int P_h, int P_w, int C_out) {
  const int64_t bytes = Size(T, H, W, C_in, P_h, P_w, C_out);
  return bytes < 0 || bytes > INT_MAX ? -1 : static_cast<int>(bytes);
}

template <void (*Convert)(int, const float*, int, int, float*, float*)>
void convert_void_scratch(int T, const float* src, int C_in, int C_out, void* scratch,
                          float* dst) {
  Convert(T, src, C_in, C_out, static_cast<float*>(scratch), dst);
}

}  // namespace

// Routines of a tile-transform algorithm, named after its tile and kernel;
// applicable names the applicability test (algorithm 7 shares one for 3x3
// and 5x5), pool the suffix of the pool forward.
#define MVR_CONV2D_TILE_ROUTINES(name, applicable, pool)                            \
  mvr_conv2d_tile_routines {                                                        \
    &mvr_conv2d_winograd_##applicable##_applicable,                                 \
        &winograd_workspace_32<&mvr_conv2d_winograd_##name##_workspace_size>,       \
        &convert_void_scratch<&mvr_conv2d_winograd_##name##_convert_weights>,       \
        &mvr_conv2d_winograd_##name##_forward, &mvr_conv2d_winograd_##name##_##pool \
  }
#define MVR_CONV2D_NOT_BUILT \
  {}

namespace {

struct TileRow {
  int algorithm, kernel;
  mvr_conv2d_tile_routines routines;
};

const TileRow kTileRows[] = {
    {6, 3, MVR_CONV2D_TILE_ROUTINES(f2k3, f2k3, forward_pool)},
    {7, 3, MVR_CONV2D_TILE_ROUTINES(f4k3, f4, forward_mt)},
    {7, 5, MVR_CONV2D_TILE_ROUTINES(f4k5, f4, forward_mt)},
    {8, 3, MVR_CONV2D_TILE_ROUTINES(f6k3, f6k3, forward_mt)},
};

// Id 3.
const mvr_conv2d_direct_routines kDirect = {
    &mvr_conv2d_direct_applicable, &mvr_conv2d_direct_workspace_size,
    &mvr_conv2d_direct_convert_weights, &mvr_conv2d_direct_forward,
    &mvr_conv2d_direct_forward_pool};

// Id 3, depthwise.
const mvr_conv2d_depthwise_routines kDepthwise = {
    &mvr_conv2d_depthwise_supported,
    &mvr_conv2d_depthwise_check,
    &mvr_conv2d_depthwise_convert_weights,
    &mvr_conv2d_depthwise_forward,
    &mvr_conv2d_depthwise_forward_pool,
    &mvr_conv2d_depthwise3x3_check,
    &mvr_conv2d_depthwise3x3_convert_weights,
    {&mvr_conv2d_depthwise3x3s1_forward, &mvr_conv2d_depthwise3x3s2_forward},
    {&mvr_conv2d_depthwise3x3s1_forward_pool, &mvr_conv2d_depthwise3x3s2_forward_pool}};

}  // namespace

extern "C" {

const mvr_conv2d_tile_routines* mvr_conv2d_tile_routines_for(int algorithm, int K_h, int K_w) {
  if (K_h != K_w) return nullptr;
  for (const TileRow& row : kTileRows) {
    if (row.algorithm == algorithm && row.kernel == K_h && row.routines.applicable != nullptr)
      return &row.routines;
  }
  return nullptr;
}

const mvr_conv2d_direct_routines* mvr_conv2d_direct_routines_get(void) {
  return kDirect.applicable != nullptr ? &kDirect : nullptr;
}

const mvr_conv2d_depthwise_routines* mvr_conv2d_depthwise_routines_get(void) {
  return kDepthwise.check != nullptr ? &kDepthwise : nullptr;
}

}  // extern "C"
