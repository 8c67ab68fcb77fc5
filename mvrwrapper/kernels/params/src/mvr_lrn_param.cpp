#include "mvr_lrn_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_lrn_param_create(mvr_lrn_param** out) { return create(out); }
mvr_status mvr_lrn_param_destroy(mvr_lrn_param* p) { return destroy(p, false); }
mvr_status mvr_lrn_param_init(mvr_lrn_param* p, int32_t region, size_t local_size, float alpha, float beta, float k) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {local_size, alpha, beta, k, region};
  return MVR_SUCCESS;
}
mvr_status mvr_lrn_param_get(const mvr_lrn_param* p, int32_t* region, size_t* local_size, float* alpha, float* beta,
                             float* k) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(region, p->norm_region);
  put(local_size, p->local_size);
  put(alpha, p->alpha);
  put(beta, p->beta);
  put(k, p->k);
  return MVR_SUCCESS;
}
mvr_status mvr_lrn_param_copy(const mvr_lrn_param* s, mvr_lrn_param* d) { return copy(s, d); }
mvr_status mvr_lrn_check(const mvr_lrn_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(p->norm_region >= 0 && p->norm_region < 2 && in->data_type == out->data_type && is4d(in) &&
              is4d(out) && same_dims4(in, out));
}

}  // extern "C"
