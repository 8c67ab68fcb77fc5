/*
 * Runs one convolution layer for the tests and gives them results to compare against. A layer is
 * turned into tensor and parameter descriptors, which the run takes through check, converted size,
 * weight conversion and forward in that order, since each step needs what the one before it
 * reported or wrote. The kernels work on guarded copies of the caller's data and on a context kept
 * per thread count. A plain loop nest computes the same layer independently, and a bitwise
 * comparison names the first element that differs.
 */
#include "conv2d_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "guarded_copy.h"

namespace conv_test {

// Spells out each field that shapes the layer, so that a failure trace is enough to rebuild it: 8
// channels to 12 over a 6x5 map with a 1x1 kernel reads "N1 C8->12 6x5 k1x1 s1x1 p0x0 d1x1 g1".
std::string Layer::name() const {
  std::ostringstream s;
  s << "N" << N << " C" << C_in << "->" << C_out << " " << H << "x" << W << " k" << K_h << "x"
    << K_w << " s" << S_h << "x" << S_w << " p" << P_h << "x" << P_w << " d" << D_h << "x" << D_w
    << " g" << G;
  return s.str();
}

// Sizes go in width first, the reverse of the Layer's own H, W order. A weight tensor is only C_in
// / G deep, so 9 channels in 9 groups give a depth of 1.
Descs make_descs(const Layer& l) {
  Descs d;
  mvr_tensor_desc_init_4d(101, l.W, l.H, l.C_in, l.N, &d.input);
  mvr_tensor_desc_init_4d(101, l.K_w, l.K_h, l.C_in / l.G, l.C_out, &d.weights);
  mvr_tensor_desc_init_4d(101, l.W_out(), l.H_out(), l.C_out, l.N, &d.output);
  // Kind 1 needs both dilations to be 1; dilation along a single axis already makes it 2.
  const int kind = l.D_h == 1 && l.D_w == 1 ? 1 : 2;
  mvr_conv_param_init_dilated(&d.param, l.P_h, l.P_w, l.S_h, l.S_w, l.D_h, l.D_w, l.G, kind);
  return d;
}

std::vector<float> random_floats(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  // The + 1 keeps seed 0 from giving a zero state, which the shifts and xors below would never
  // leave.
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& x : v) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // The top 32 bits, read as signed and divided by 2^31, span -1 to 1: 0x40000000 gives 0.5.
    x = static_cast<float>(static_cast<int32_t>(s >> 32)) * (1.0f / 2147483648.0f);
  }
  return v;
}

// Takes one fused step per tap, by channel, then kernel row, then column, and adds the bias last
// with a rounding of its own. Another order could change the low bits of the result.
std::vector<float> oracle(const Layer& l, const std::vector<float>& in, const std::vector<float>& w,
                          const float* bias) {
  const int Ho = l.H_out(), Wo = l.W_out(), ci = l.C_in / l.G, co = l.C_out / l.G;
  std::vector<float> out(l.output_size());
  for (int n = 0; n < l.N; ++n) {
    for (int oc = 0; oc < l.C_out; ++oc) {
      // With C_in 8, C_out 12 and G 2, ci is 4 and co is 6, so output 7 is in group 1 and reads
      // inputs 4 to 7.
      const int g = oc / co;
      for (int oy = 0; oy < Ho; ++oy) {
        for (int ox = 0; ox < Wo; ++ox) {
          float acc = 0.0f;
          for (int c = 0; c < ci; ++c) {
            for (int kh = 0; kh < l.K_h; ++kh) {
              for (int kw = 0; kw < l.K_w; ++kw) {
                // Negative in the padding: at stride 2 and padding 1, output row 0 starts at y =
                // -1, which reads as 0.
                const int y = oy * l.S_h - l.P_h + kh * l.D_h;
                const int x = ox * l.S_w - l.P_w + kw * l.D_w;
                const float v = y >= 0 && y < l.H && x >= 0 && x < l.W
                                    ? in[((size_t(n) * l.C_in + g * ci + c) * l.H + y) * l.W + x]
                                    : 0.0f;
                // Padding taps are multiplied too, so an infinite or NaN weight over the padding
                // still yields a NaN.
                acc = std::fma(w[((size_t(oc) * ci + c) * l.K_h + kh) * l.K_w + kw], v, acc);
              }
            }
          }
          const size_t at = ((size_t(n) * l.C_out + oc) * Ho + oy) * Wo + ox;
          out[at] = bias != nullptr ? acc + bias[oc] : acc;
        }
      }
    }
  }
  return out;
}

// The contexts belong to the static holder, which destroys them at program exit; callers must not.
// A failed creation returns null and isn't stored, so the next call tries again.
const mvr_kernel_context* context(int T) {
  struct Holder {
    std::map<int, mvr_kernel_context*> contexts;
    ~Holder() {
      for (auto& kv : contexts) mvr_kernel_context_destroy(kv.second);
    }
  };
  static Holder holder;
  auto it = holder.contexts.find(T);
  if (it != holder.contexts.end()) return it->second;
  mvr_kernel_context* ctx = nullptr;
  if (mvr_kernel_context_create(&ctx, T) != MVR_SUCCESS) return nullptr;
  holder.contexts[T] = ctx;
  return ctx;
}

// Stops at the first step that fails, so a caller must look at the statuses in order before
// trusting the output. A non-null addend selects the summing forward; the flag alone does not.
RunResult run(const Layer& l, int algorithm, int T, const std::vector<float>& in,
              const std::vector<float>& w, const float* bias, uint8_t conv_flag,
              const mvr_conv2d_addend* addend) {
  RunResult r;
  Descs d = make_descs(l);
  d.param.conv_flag = conv_flag;
  const mvr_kernel_context* ctx = context(T);
  const int32_t id = algorithm;
  r.check =
      mvr_conv2d_check_algorithm(ctx, &d.input, &d.weights, &d.output, &d.param, &id, &r.workspace);
  if (r.check != MVR_SUCCESS) return r;
  r.size = mvr_conv2d_converted_weight_size(ctx, &d.param, &d.weights, id, &r.converted);
  if (r.size != MVR_SUCCESS) return r;
  // Every buffer the kernels read or write lies flush against an
  // inaccessible page after its end, so an overrun stops the test in every
  // build: the innermost tiles run without the sanitizers in the
  // instrumented one.
  using dz_test::GuardedCopy;
  // The workspace and the converted buffer start as NaNs: a kernel that reads
  // what it did not write (a padding row it should have zeroed) shows.
  GuardedCopy<char> workspace(std::vector<char>(size_t(r.workspace), char(0xFF)));
  // The converted size is in bytes, hence the division by 4.
  GuardedCopy<float> converted(std::vector<float>(size_t(r.converted) / 4, NAN));
  GuardedCopy<float> input(in), weights(w);
  GuardedCopy<float> biases(bias != nullptr ? std::vector<float>(bias, bias + l.C_out)
                                            : std::vector<float>());
  GuardedCopy<float> output(std::vector<float>(l.output_size(), NAN));
  mvr_conv2d_addend sum{};
  const bool has_addend = addend != nullptr && addend->data != nullptr;
  // A negative channel count is clamped to 0 before the cast, which would otherwise make it a huge
  // size. 24 channels over one 18x32 image make 13824 floats.
  const size_t addend_floats =
      has_addend ? size_t(l.N) * size_t(std::max<int64_t>(addend->channels, 0)) * l.H_out() * l.W_out() : 0;
  GuardedCopy<float> addends(has_addend ? std::vector<float>(addend->data, addend->data + addend_floats)
                                        : std::vector<float>());
  // A PReLU's slopes, one per output channel, are read in the 1x1 tile.
  const bool has_slopes = addend != nullptr && addend->slopes != nullptr;
  GuardedCopy<float> slopes(has_slopes ? std::vector<float>(addend->slopes, addend->slopes + l.C_out)
                                       : std::vector<float>());
  // Channels, operand order and rectifier stay the caller's; only the pointers are then moved to
  // the guarded copies.
  if (addend != nullptr) sum = *addend;
  if (has_addend) sum.data = addends.data();
  if (has_slopes) sum.slopes = slopes.data();
  // A null pointer counts as a failure only where the buffer should hold something; under 4
  // converted bytes there is no float to guard.
  const bool unguarded = (r.workspace > 0 && workspace.data() == nullptr) ||
                         (r.converted >= 4 && converted.data() == nullptr) ||
                         (!in.empty() && input.data() == nullptr) || (!w.empty() && weights.data() == nullptr) ||
                         (bias != nullptr && biases.data() == nullptr) || output.data() == nullptr ||
                         (has_addend && addends.data() == nullptr) ||
                         (has_slopes && slopes.data() == nullptr);
  if (unguarded) {
    r.check = -1;  // no guarded pages to be had
    return r;
  }
  const float* b = bias != nullptr ? biases.data() : nullptr;
  r.convert = mvr_conv2d_convert_weights(ctx, &d.param, &d.weights, id, weights.data(), workspace.data(),
                                         converted.data());
  if (r.convert != MVR_SUCCESS) return r;
  r.forward = addend != nullptr
                  ? mvr_conv2d_forward_sum(ctx, &d.input, input.data(), &d.weights, weights.data(), nullptr, b,
                                           &d.param, id, workspace.data(), converted.data(), &sum, &d.output,
                                           output.data())
                  : mvr_conv2d_forward(ctx, &d.input, input.data(), &d.weights, weights.data(), nullptr, b,
                                       &d.param, id, workspace.data(), converted.data(), &d.output,
                                       output.data());
  // Copied out because the guarded buffer ends with this call, and copied even when the forward
  // returned an error.
  r.output.assign(output.data(), output.data() + l.output_size());
  return r;
}

// Returns an empty string when all match. NaNs are equal only if their bits are, so two that print
// alike can still be reported.
std::string first_difference(const std::vector<float>& got, const std::vector<float>& want) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i) {
    // Zeros of either sign count as equal here, though their bits differ.
    if (got[i] == 0.0f && want[i] == 0.0f) continue;
    uint32_t a, b;
    std::memcpy(&a, &got[i], 4);
    std::memcpy(&b, &want[i], 4);
    if (a != b) {
      std::ostringstream s;
      s << "element " << i << ": got " << got[i] << " want " << want[i];
      return s.str();
    }
  }
  return "";
}

}  // namespace conv_test
