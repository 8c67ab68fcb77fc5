// Scalar references for the tile-transform tests: kernel transforms and the
// converted-weight layout written from the rules, an F(2x2,3x3) forward with a
// std::fma chain per product element, and a double-precision direct
// convolution.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "mvr_thread_pool.h"

namespace wino_test {

struct Variant {
  const char* name;
  int k, t;                // kernel and transformed-tile sides
  const double* G;         // t x k fractions
  int64_t (*size)(int, int);
  void (*convert)(int, const float*, int, int, float*, float*);
  int scratch_bytes;
};
const Variant& f2k3();
const Variant& f4k3();
const Variant& f4k5();
const Variant& f6k3();

std::vector<float> random_floats(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f);

// U = G g G^T of one kernel, t*t values, summed from +0 in ascending index;
// and of every kernel of a source, t*t values each.
void kernel_transform(const Variant& v, const float* g, float* U);
std::vector<float> kernel_transforms(const Variant& v, const std::vector<float>& src);

// Channel blocks (bCo, bCi) the conversion must use for this thread count.
void expected_blocks(int threads, int Cin, int Cout, int* bCo, int* bCi);

// Converted weights of one group built element by element from the layout,
// from the kernels' transforms U.
std::vector<float> convert_reference(const Variant& v, int threads, const std::vector<float>& U,
                                     int Cin, int Cout);

// F(2x2,3x3) forward from the rules (fixed 144 x 384 blocks are irrelevant
// here: each product element is one fma chain over the input channels).
std::vector<float> f2k3_reference(const std::vector<float>& input, int H, int W, int Cin,
                                  int pad_h, int pad_w, const std::vector<float>& weights,
                                  const std::vector<float>& bias, int Cout);

// Direct convolution with a k x k kernel in double; scale receives
// sum |w x| + |bias| per output.
std::vector<double> direct_reference(const std::vector<float>& input, int H, int W, int Cin,
                                     int pad_h, int pad_w, const std::vector<float>& weights,
                                     const std::vector<float>& bias, int Cout,
                                     std::vector<double>* scale, int k = 3);

// Owned dynamic pools (make_pool expects dmtl_init to succeed).
struct PoolDeleter {
  void operator()(dmtl_pool* p) const { dmtl_destroy(p); }
};
using Pool = std::unique_ptr<dmtl_pool, PoolDeleter>;
Pool make_pool(int T);

// Refuses every second task it is offered, as a pool that cannot allocate a
// queue entry; offered counts the tasks.
extern std::atomic<int> offered;
mvr_status refuse_every_second(dmtl_pool* pool, mvr_task_fn fn, void* argument);

}  // namespace wino_test
