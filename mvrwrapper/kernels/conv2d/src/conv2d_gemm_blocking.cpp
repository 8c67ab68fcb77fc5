// Packed-product convolution: the variant choice, strategy selectors, row
// and channel blocks, converted-weight size and workspace sizes. The weight
// conversion, the workspace size and every driver take their blocks from
// here, so converted weights always match the driver that reads them.
#include <algorithm>

#include "conv2d_gemm_1x1.h"
#include "conv2d_util.h"
#include "mvr_conv2d_internal.h"

namespace {

using conv2d::round_up4;

// Specialised variants whose drivers are built into this library. A shape
// that picks an unbuilt one runs the general variant, and so is sized and
// converted for it.
constexpr bool kVariantBuilt[] = {
    true,   // 1x1 stride 1
    true,   // 1x1 stride 2
    true,   // 3x3 stride 1 or 2
    true,   // 5x5 stride 1 or 2
    true,   // general
};

struct VariantRule {
  int channels;      // L: bit 0 needs C_in >= L and C_out >= L
  int weight_bound;  // 144 * round_up(A0 K_h K_w, 4) for fixed kernels
};

// The entries follow the order of kVariantBuilt and are indexed by variant id. A bound is 144 rows
// times the padded depth of one base channel block: 256 * 1 gives 36864, 32 * 9 = 288 gives 41472
// and 16 * 25 = 400 gives 57600. The general entry is 0 because that variant keeps its base
// channel block even when its rows are split.
const VariantRule kRules[] = {{128, 36864}, {128, 36864}, {64, 41472}, {64, 57600}, {64, 0}};

int channel_bit(int L, int C_in, int C_out) { return C_in >= L && C_out >= L ? 1 : 0; }

// 13 is the first side that no longer fits one tile, which yields up to 12 outputs per side. So 12
// x 12 gives 0 and 13 x 1 gives 2.
int large_by_side(int H_out, int W_out) { return H_out >= 13 || W_out >= 13 ? 2 : 0; }

// Tiles of the walk for a padded input of the layer (geometry of one group).
struct TileGeometry {
  int E_h, E_w, R_t, C_t;
};

TileGeometry tile_geometry(int K_h, int K_w, int S_h, int S_w, int D_h, int D_w) {
  TileGeometry t;
  t.E_h = D_h * (K_h - 1) + 1;
  t.E_w = D_w * (K_w - 1) + 1;
  // Input rows that 12 output rows need: 11 steps plus one dilated kernel extent. A 3x3 kernel
  // with stride 2 gives 22 + 3 = 25. make_general_plan repeats these formulas, so both must change
  // together.
  t.R_t = 11 * S_h + t.E_h;
  t.C_t = 11 * S_w + t.E_w;
  return t;
}

int64_t one_by_one_bytes(int T, int64_t X, int C_in, int C_out, int s, int64_t gathered,
                         bool stride2) {
  const int64_t N_b = std::min<int64_t>(round_up4(X), 144);
  const int64_t M_b = std::min(round_up4(C_out), 144);
  // Rounded so that the count never falls short: X = 140 gives 1, and X = 144 gives 2 although one
  // block would hold it.
  const int64_t blocks = (X + 3) / 144 + 1;
  if (T == 1 || s == 0) return gathered + 4 * M_b * N_b + 16 * ((C_in + 3) / 4) * N_b;
  if (conv2d::direct_channel_split(T, X, C_in, C_out, s, stride2)) return 0;
  const int64_t floor_tasks = stride2 ? 32 * int64_t{T} : 0;
  if (s == 2) {
    return std::max(152 * blocks, floor_tasks) + gathered + 576 * int64_t{T} * round_up4(C_out) +
           576 * int64_t{T} * round_up4(C_in);
  }
  int R, p;
  mvr_conv2d_gemm_split_rows(T, C_out, &R, &p);
  // The last part takes what the quotient dropped, so it can exceed R. With T = 4 and C_out = 130,
  // R is 32 and the last part has 130 - 96 = 34 rows, rounded to 36.
  const int64_t A_r = std::max<int64_t>(R, round_up4(C_out - R * (p - 1)));
  return std::max(80 * blocks * T, floor_tasks) + gathered + 576 * int64_t{T} * A_r +
         576 * int64_t{round_up4(C_in)} * blocks;
}

}  // namespace

extern "C" {

mvr_conv2d_gemm_variant_id mvr_conv2d_gemm_variant(int K_h, int K_w, int S_h, int S_w, int P_h,
                                                   int P_w, int dilated) {
  mvr_conv2d_gemm_variant_id v = MVR_GEMM_VARIANT_GENERAL;
  const bool s1 = S_h == 1 && S_w == 1, s2 = S_h == 2 && S_w == 2;
  // Dilation is tested first, so a dilated 3x3 runs the general variant. Only the 1x1 variants
  // demand zero padding, and a stride of 1 by 2 matches neither s1 nor s2.
  if (dilated) {
    v = MVR_GEMM_VARIANT_GENERAL;
  } else if (K_h == 1 && K_w == 1 && P_h == 0 && P_w == 0 && (s1 || s2)) {
    v = s1 ? MVR_GEMM_VARIANT_1X1S1 : MVR_GEMM_VARIANT_1X1S2;
  } else if (K_h == 3 && K_w == 3 && (s1 || s2)) {
    v = MVR_GEMM_VARIANT_3X3;
  } else if (K_h == 5 && K_w == 5 && (s1 || s2)) {
    v = MVR_GEMM_VARIANT_5X5;
  }
  return kVariantBuilt[v] ? v : MVR_GEMM_VARIANT_GENERAL;
}

int mvr_conv2d_gemm_base_channel_block(mvr_conv2d_gemm_variant_id variant, int K_h, int K_w) {
  switch (variant) {
    case MVR_GEMM_VARIANT_1X1S1:
    case MVR_GEMM_VARIANT_1X1S2:
      return 256;
    case MVR_GEMM_VARIANT_3X3:
      return 32;
    case MVR_GEMM_VARIANT_5X5:
      return 16;
    default:
      // Holds a block's depth to 448 before padding: 7x7 gives 9 channels, depth 441. A kernel of
      // more than 448 taps would divide to 0, hence the floor of 1.
      return std::max(1, 448 / (K_h * K_w));
  }
}

int mvr_conv2d_gemm_strategy_1x1s1(int C_in, int C_out, int H, int W) {
  return channel_bit(128, C_in, C_out) + (int64_t{H} * W >= 2304 ? 2 : 0);
}
int mvr_conv2d_gemm_strategy_1x1s2(int C_in, int C_out, int H_out, int W_out) {
  return channel_bit(128, C_in, C_out) + (int64_t{H_out} * W_out >= 576 ? 2 : 0);
}
int mvr_conv2d_gemm_strategy_3x3(int C_in, int C_out, int H_out, int W_out) {
  return channel_bit(64, C_in, C_out) + large_by_side(H_out, W_out);
}
int mvr_conv2d_gemm_strategy_5x5(int C_in, int C_out, int H_out, int W_out) {
  return channel_bit(64, C_in, C_out) + large_by_side(H_out, W_out);
}
int mvr_conv2d_gemm_strategy_general(int C_in, int C_out, int H_out, int W_out) {
  return channel_bit(64, C_in, C_out) + large_by_side(H_out, W_out);
}

int mvr_conv2d_gemm_strategy(mvr_conv2d_gemm_variant_id variant, int T, int C_in, int C_out,
                             int H_out, int W_out) {
  int s;
  switch (variant) {
    case MVR_GEMM_VARIANT_1X1S1:
      s = mvr_conv2d_gemm_strategy_1x1s1(C_in, C_out, H_out, W_out);
      break;
    case MVR_GEMM_VARIANT_1X1S2:
      s = mvr_conv2d_gemm_strategy_1x1s2(C_in, C_out, H_out, W_out);
      break;
    case MVR_GEMM_VARIANT_3X3:
      s = mvr_conv2d_gemm_strategy_3x3(C_in, C_out, H_out, W_out);
      break;
    case MVR_GEMM_VARIANT_5X5:
      s = mvr_conv2d_gemm_strategy_5x5(C_in, C_out, H_out, W_out);
      break;
    default:
      s = mvr_conv2d_gemm_strategy_general(C_in, C_out, H_out, W_out);
      break;
  }
  // With more threads than output channels, C_out / T would be 0 in the row split and the row
  // blocks would be empty. T = 80 with 64 output channels turns strategy 3 into 2, and 1 into 0.
  if (T > C_in || T > C_out) s &= ~1;
  return s;
}

// Takes the smallest multiple of T whose quotient is at most 144. With T = 4 and C_out = 1000, 250
// is too many, and 8 parts give 125, so R = 128. T must be at least 1. R * (p - 1) can pass C_out
// for small quotients, so users of the split have to clip their ranges.
void mvr_conv2d_gemm_split_rows(int T, int C_out, int* R, int* p) {
  int q = T;
  while (C_out / q > 144) q += T;
  *p = q;
  *R = round_up4(C_out / q);
}

void mvr_conv2d_gemm_blocks(mvr_conv2d_gemm_variant_id variant, int T, int C_in, int C_out, int K_h,
                            int K_w, int* R, int* A) {
  const int A0 = mvr_conv2d_gemm_base_channel_block(variant, K_h, K_w);
  *R = 144;
  *A = A0;
  // Zero output sizes switch the size bit off, so the blocks depend on channels and thread count
  // alone, and weights converted for one T suit every image size.
  if (T < 2 || (mvr_conv2d_gemm_strategy(variant, T, C_in, C_out, 0, 0) & 1) == 0) return;
  int p;
  mvr_conv2d_gemm_split_rows(T, C_out, R, &p);
  if (variant == MVR_GEMM_VARIANT_GENERAL) return;
  int q;
  *A = mvr_conv2d_gemm_split_channels(variant, T, C_in, *R, K_h * K_w, &q);
}

int mvr_conv2d_gemm_split_channels(mvr_conv2d_gemm_variant_id variant, int T, int C_in, int R,
                                   int KK, int* q) {
  const int64_t bound = kRules[variant].weight_bound;
  // With T = 4, C_in = 256, R = 128 and KK = 9, 64 channels make 73728 floats, over 41472; m = 8
  // gives 32 channels and 36864. m stays a multiple of T so that the blocks divide evenly among
  // the threads.
  int m = T;
  while (int64_t{R} * KK * round_up4(C_in / m) > bound) m += T;
  *q = m;
  return round_up4(C_in / m);
}

int64_t mvr_conv2d_gemm_total_depth(int C_in, int A, int KK) {
  // Each block is padded separately because each is a product of its own. 20 channels of 7x7 in
  // blocks of 9 give 2 * 444 + 100 = 988, not 980.
  return (C_in / A) * round_up4(int64_t{A} * KK) + round_up4(int64_t{C_in % A} * KK);
}

int mvr_conv2d_gemm_applicable(int, int, int, int, int) { return 1; }

int64_t mvr_conv2d_gemm_weight_size(int C_in, int K_h, int K_w, int S_h, int S_w, int P_h, int P_w,
                                    int dilated, int C_out) {
  const auto v = mvr_conv2d_gemm_variant(K_h, K_w, S_h, S_w, P_h, P_w, dilated);
  // No thread count is needed here. For the fixed kernels every possible block is a multiple of 4,
  // so the total depth is C_in * K_h * K_w rounded up to 4 whatever the block, and the general
  // variant never changes its block.
  const int A0 = mvr_conv2d_gemm_base_channel_block(v, K_h, K_w);
  return 4 * round_up4(int64_t{C_out}) * mvr_conv2d_gemm_total_depth(C_in, A0, K_h * K_w);
}

int64_t mvr_conv2d_gemm1x1s2_workspace_size(int T, int H_in, int W_in, int C_in, int C_out) {
  const int H_o = H_in % 2 + H_in / 2, W_o = W_in % 2 + W_in / 2;
  const int64_t X = int64_t{H_o} * W_o;
  const int s = mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_1X1S2, T, C_in, C_out, H_o, W_o);
  return one_by_one_bytes(T, X, C_in, C_out, s, 4 * int64_t{C_in} * X, true);
}

int64_t mvr_conv2d_gemm_workspace_size(int T, int H_in, int W_in, int C_in, int K_h, int K_w,
                                       int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                                       int C_out) {
  const int dilated = D_h != 1 || D_w != 1;
  const auto v = mvr_conv2d_gemm_variant(K_h, K_w, S_h, S_w, P_h, P_w, dilated);
  if (v == MVR_GEMM_VARIANT_1X1S1) {
    const int s = mvr_conv2d_gemm_strategy(v, T, C_in, C_out, H_in, W_in);
    return one_by_one_bytes(T, int64_t{H_in} * W_in, C_in, C_out, s, 0, false);
  }
  if (v == MVR_GEMM_VARIANT_1X1S2)
    return mvr_conv2d_gemm1x1s2_workspace_size(T, H_in, W_in, C_in, C_out);

  const TileGeometry t = tile_geometry(K_h, K_w, S_h, S_w, D_h, D_w);
  const int H_out = (H_in + 2 * P_h - t.E_h) / S_h + 1;
  const int W_out = (W_in + 2 * P_w - t.E_w) / S_w + 1;
  const int KK = K_h * K_w;
  const int A0 = mvr_conv2d_gemm_base_channel_block(v, K_h, K_w);
  const int64_t K_total = mvr_conv2d_gemm_total_depth(C_in, A0, KK);
  const int64_t shift = S_w > K_w ? 16 : 0;
  // Sized for two uses: packing an edge tile takes KK rows of up to 144 pixels, storing one takes
  // 8.
  const int64_t scratch = 576 * int64_t{std::max(KK, 8)};
  const int64_t panels = 576 * K_total;
  const int64_t acc = 576 * int64_t{std::min(round_up4(C_out), 144)};
  const int64_t tile = 4 * int64_t{C_in} * t.R_t * t.C_t + shift;
  const int s = mvr_conv2d_gemm_strategy(v, T, C_in, C_out, H_out, W_out);
  // The input tile and the accumulator occupy the same area in turn, so the larger one counts, not
  // the sum.
  if (T == 1 || s == 0) return scratch + panels + std::max(tile, acc);

  const int64_t n = mvr_conv2d_gemm_count_tiles(H_in, W_in, -P_w, W_in + P_w, -P_h, H_in + P_h,
                                                t.R_t, t.C_t, K_h, K_w, S_h, S_w, D_h, D_w);
  if (s == 2) return 32 * n + 152 * n + T * (scratch + panels + std::max(tile, acc));

  int R, p, A;
  mvr_conv2d_gemm_split_rows(T, C_out, &R, &p);
  mvr_conv2d_gemm_blocks(v, T, C_in, C_out, K_h, K_w, &R, &A);
  const int64_t A_r = std::max<int64_t>(R, round_up4(C_out - R * (p - 1)));
  const int64_t tiles = s == 1 ? 1 : n;
  int64_t Z, packers;
  if (v == MVR_GEMM_VARIANT_GENERAL) {
    Z = std::max(A0 * (C_in / A0), C_in % A0);
    packers = C_in / A0 + 1;
  } else {
    int q;
    mvr_conv2d_gemm_split_channels(v, T, C_in, R, KK, &q);
    const int u = A * (q / T);
    // The last packer also takes the remainder. With C_in = 130, T = 4 and u = 32, it copies 130 -
    // 96 = 34 channels, so Z is 34.
    const int rest = C_in / u < T ? C_in % u : C_in - u * (T - 1);
    Z = std::max(u, rest);
    packers = T;
  }
  const int64_t tile_split = 4 * int64_t{t.R_t} * t.C_t * Z + shift;
  // Packing records and product records reuse the same bytes, hence the maximum. Panels are
  // counted per tile, not per thread, because they must outlive the packing phase.
  return 32 * tiles + std::max(120 * tiles * packers, 96 * int64_t{T} * tiles) +
         576 * K_total * tiles + T * scratch + T * std::max(tile_split, 576 * A_r);
}

}  // extern "C"
