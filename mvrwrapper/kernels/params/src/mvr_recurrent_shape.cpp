#include "mvr_recurrent_shape.h"

#include <initializer_list>

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

namespace {

struct GruTensors {
  const mvr_tensor_desc* input;
  const mvr_tensor_desc* first_state;
  const mvr_tensor_desc* output;
  const mvr_tensor_desc* second_state;
  const mvr_tensor_desc* input_weights;
  const mvr_tensor_desc* recurrent_weights;
  const mvr_tensor_desc* first_bias;
  const mvr_tensor_desc* second_bias;
  const mvr_tensor_desc* reverse_input_weights;
  const mvr_tensor_desc* reverse_recurrent_weights;
  const mvr_tensor_desc* reverse_first_bias;
  const mvr_tensor_desc* reverse_second_bias;
};

mvr_status cell_shape(size_t hidden, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {in->dims[0], hidden, in->dims[2], in->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

bool is2d(const mvr_tensor_desc* d, size_t d0, size_t d1) {
  return d->ndims == 2 && d->dims[0] == d0 && d->dims[1] == d1;
}

mvr_status cell_check(size_t gates, size_t hidden, const mvr_tensor_desc* x, const mvr_tensor_desc* markers,
                      const mvr_tensor_desc* static_in, const mvr_tensor_desc* out, const mvr_tensor_desc* w_h,
                      const mvr_tensor_desc* bias, const mvr_tensor_desc* w_x, const mvr_tensor_desc* w_s) {
  if (x == nullptr || out == nullptr || w_h == nullptr || bias == nullptr || w_x == nullptr)
    return MVR_INVALID_ARGUMENTS;
  const size_t g = gates * hidden;
  const size_t I = x->dims[1], N = x->dims[2], T = x->dims[3];
  if (x->dims[0] != 1) return MVR_MISMATCHED_DIMENSIONS;
  if (markers != nullptr && !is2d(markers, N, T)) return MVR_MISMATCHED_DIMENSIONS;
  if (static_in != nullptr && !is2d(static_in, I, N)) return MVR_MISMATCHED_DIMENSIONS;
  if (!is4d(out) || out->dims[0] != 1 || out->dims[1] != hidden || out->dims[2] != N || out->dims[3] != T)
    return MVR_MISMATCHED_DIMENSIONS;
  if (!is2d(w_h, hidden, g) || bias->count != g || !is2d(w_x, I, g)) return MVR_MISMATCHED_DIMENSIONS;
  if (w_s != nullptr && !is2d(w_s, I, g)) return MVR_MISMATCHED_DIMENSIONS;
  return MVR_SUCCESS;
}

mvr_status gru_direction(size_t hidden, const mvr_tensor_desc* in, const mvr_tensor_desc* wi,
                         const mvr_tensor_desc* wr, const mvr_tensor_desc* b1, const mvr_tensor_desc* b2) {
  if (!is2d(wi, in->dims[0] * in->dims[1], 3 * hidden) || !is2d(wr, hidden, 3 * hidden)) return MVR_MISMATCHED_DIMENSIONS;
  return rule(b1->count == 3 * hidden && b2->count == 3 * hidden, MVR_MISMATCHED_DIMENSIONS);
}

}  // namespace

mvr_status mvr_sllstm_output_shape(size_t hidden, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  return cell_shape(hidden, in, ndims, dims);
}

mvr_status mvr_slgrnn_output_shape(size_t hidden, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  return cell_shape(hidden, in, ndims, dims);
}

mvr_status mvr_sllstm_check(size_t hidden, const mvr_tensor_desc* x, const mvr_tensor_desc* markers,
                            const mvr_tensor_desc* static_in, const mvr_tensor_desc* out, const mvr_tensor_desc* w_h,
                            const mvr_tensor_desc* bias, const mvr_tensor_desc* w_x, const mvr_tensor_desc* w_s) {
  return cell_check(4, hidden, x, markers, static_in, out, w_h, bias, w_x, w_s);
}

mvr_status mvr_slgrnn_check(size_t hidden, const mvr_tensor_desc* x, const mvr_tensor_desc* markers,
                            const mvr_tensor_desc* static_in, const mvr_tensor_desc* out, const mvr_tensor_desc* w_h,
                            const mvr_tensor_desc* bias, const mvr_tensor_desc* w_x, const mvr_tensor_desc* w_s) {
  return cell_check(3, hidden, x, markers, static_in, out, w_h, bias, w_x, w_s);
}

mvr_status mvr_gru_output_shape(size_t hidden, int32_t bidirectional, const mvr_tensor_desc* in, int32_t,
                                size_t* ndims, size_t* dims, size_t* state_ndims, size_t* state_dims) {
  if (in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t d = bidirectional ? 2 : 1;
  const size_t out[4] = {hidden, d, in->dims[2], in->dims[3]};
  write_shape(ndims, dims, 4, out);
  if (state_ndims != nullptr && state_dims != nullptr) {
    const size_t state[3] = {hidden, in->dims[2], d};
    write_shape(state_ndims, state_dims, 3, state);
  }
  return MVR_SUCCESS;
}

mvr_status mvr_gru_check(size_t hidden, int32_t bidirectional, const mvr_tensor_desc* input,
                         const mvr_tensor_desc* first_state, const mvr_tensor_desc* output,
                         const mvr_tensor_desc* second_state, const mvr_tensor_desc* input_weights,
                         const mvr_tensor_desc* recurrent_weights, const mvr_tensor_desc* first_bias,
                         const mvr_tensor_desc* second_bias, const mvr_tensor_desc* reverse_input_weights,
                         const mvr_tensor_desc* reverse_recurrent_weights,
                         const mvr_tensor_desc* reverse_first_bias,
                         const mvr_tensor_desc* reverse_second_bias) {
  const GruTensors tensors = {input, first_state, output, second_state, input_weights, recurrent_weights,
                              first_bias, second_bias, reverse_input_weights, reverse_recurrent_weights,
                              reverse_first_bias, reverse_second_bias};
  const GruTensors* t = &tensors;
  if (hidden == 0) return MVR_INVALID_ARGUMENTS;
  if (t->input == nullptr || t->output == nullptr || t->input_weights == nullptr || t->recurrent_weights == nullptr ||
      t->first_bias == nullptr || t->second_bias == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (bidirectional && (t->reverse_input_weights == nullptr || t->reverse_recurrent_weights == nullptr ||
                        t->reverse_first_bias == nullptr || t->reverse_second_bias == nullptr))
    return MVR_INVALID_ARGUMENTS;
  const size_t d = bidirectional ? 2 : 1;
  const mvr_tensor_desc* in = t->input;
  for (const mvr_tensor_desc* s : {t->first_state, t->second_state}) {
    if (s != nullptr && !(s->ndims == 3 && s->dims[0] == hidden && s->dims[1] == in->dims[2] && s->dims[2] == d))
      return MVR_MISMATCHED_DIMENSIONS;
  }
  const mvr_tensor_desc* out = t->output;
  if (!is4d(out) || out->dims[3] != in->dims[3] || out->dims[2] != in->dims[2] ||
      out->dims[0] * out->dims[1] != d * hidden)
    return MVR_MISMATCHED_DIMENSIONS;
  mvr_status s = gru_direction(hidden, in, t->input_weights, t->recurrent_weights, t->first_bias, t->second_bias);
  if (s != MVR_SUCCESS || !bidirectional) return s;
  return gru_direction(hidden, in, t->reverse_input_weights, t->reverse_recurrent_weights, t->reverse_first_bias,
                       t->reverse_second_bias);
}

}  // extern "C"
