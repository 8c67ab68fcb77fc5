#include "mvr_prior_box_param.h"

#include <cmath>
#include <cstring>

#include "mvr_param_util.h"

using namespace mvr_param;

namespace {

void free_lists(mvr_prior_box_param* p) {
  std::free(p->aspect_ratios);
  std::free(p->variances);
  p->aspect_ratios = nullptr;
  p->variances = nullptr;
  p->num_aspect_ratios = 0;
  p->num_variances = 0;
}

float* duplicate(const float* src, size_t n) {
  float* d = static_cast<float*>(std::malloc(n * sizeof(float)));
  if (d != nullptr) std::memcpy(d, src, n * sizeof(float));
  return d;
}

// Reuses dst's list when the lengths match, else replaces it.
bool copy_list(float** dst, size_t dst_n, const float* src, size_t n) {
  if (n == 0) {
    std::free(*dst);
    *dst = nullptr;
    return true;
  }
  if (*dst == nullptr || dst_n != n) {
    float* fresh = static_cast<float*>(std::realloc(*dst, n * sizeof(float)));
    if (fresh == nullptr) return false;
    *dst = fresh;
  }
  std::memcpy(*dst, src, n * sizeof(float));
  return true;
}

}  // namespace

extern "C" {

mvr_status mvr_prior_box_param_create(mvr_prior_box_param** out) { return create(out); }

mvr_status mvr_prior_box_param_destroy(mvr_prior_box_param* p) {
  if (p == nullptr) return MVR_SUCCESS;
  free_lists(p);
  std::free(p);
  return MVR_SUCCESS;
}

mvr_status mvr_prior_box_param_init(mvr_prior_box_param* p, const float* ratios, size_t ratio_count,
                                    const float* variances, size_t variance_count, uint8_t flip, uint8_t clip,
                                    float min_size, float max_size) {
  if (p == nullptr || (ratio_count > 0 && ratios == nullptr) || (variance_count > 0 && variances == nullptr))
    return MVR_INVALID_ARGUMENTS;
  p->min_size = min_size;
  p->max_size = max_size;
  p->flip = flip;
  p->clip = clip;
  // The lists of an earlier init belong to this object: release them first.
  free_lists(p);
  const size_t n = ratios == nullptr ? 1 : (flip ? 2 * ratio_count + 1 : ratio_count + 1);
  float* list = static_cast<float*>(std::malloc(n * sizeof(float)));
  if (list == nullptr) return MVR_FAILED_ALLOCATION;
  size_t k = 0;
  list[k++] = 1.0f;
  for (size_t i = 0; ratios != nullptr && i < ratio_count; ++i) {
    list[k++] = ratios[i];
    if (flip) list[k++] = 1.0f / ratios[i];
  }
  for (size_t i = 1; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (std::fabs(list[i] - list[j]) < 1e-6f) {
        std::free(list);
        return MVR_INVALID_ARGUMENTS;
      }
    }
  }
  float one_variance = 0.1f;
  const float* var = variances;
  size_t var_n = variance_count;
  if (variance_count == 0) {
    var = &one_variance;
    var_n = 1;
  } else if (variance_count != 1 && variance_count != 4) {
    std::free(list);
    return MVR_INVALID_ARGUMENTS;
  }
  for (size_t i = 0; i < var_n; ++i) {
    if (var[i] < 0.0f) {
      std::free(list);
      return MVR_INVALID_ARGUMENTS;
    }
  }
  float* var_list = duplicate(var, var_n);
  if (var_list == nullptr) {
    std::free(list);
    return MVR_FAILED_ALLOCATION;
  }
  p->aspect_ratios = list;
  p->num_aspect_ratios = n;
  p->num_priors = (min_size < max_size && max_size > 0.0f) ? n + 1 : n;
  p->variances = var_list;
  p->num_variances = var_n;
  return MVR_SUCCESS;
}

mvr_status mvr_prior_box_param_get(const mvr_prior_box_param* p, float* min_size, float* max_size, float* ratios_out,
                                   size_t* ratio_count, float* variances_out, size_t* variance_count, uint8_t* flip,
                                   uint8_t* clip) {
  if (p == nullptr || (ratios_out != nullptr && ratio_count == nullptr)) return MVR_INVALID_ARGUMENTS;
  put(min_size, p->min_size);
  put(max_size, p->max_size);
  put(flip, p->flip);
  put(clip, p->clip);
  const size_t n = p->num_aspect_ratios;
  const size_t given = n == 0 ? 0 : (p->flip ? (n - 1) / 2 : n - 1);
  put(ratio_count, given);
  if (ratios_out != nullptr) {
    for (size_t i = 0; i < given; ++i) ratios_out[i] = p->aspect_ratios[1 + (p->flip ? 2 * i : i)];
  }
  put(variance_count, p->num_variances);
  if (variances_out != nullptr) {
    for (size_t i = 0; i < p->num_variances; ++i) variances_out[i] = p->variances[i];
  }
  return MVR_SUCCESS;
}

mvr_status mvr_prior_box_param_copy(const mvr_prior_box_param* src, mvr_prior_box_param* dst) {
  if (src == nullptr || dst == nullptr) return MVR_INVALID_ARGUMENTS;
  if (src == dst) return MVR_SUCCESS;
  if (!copy_list(&dst->aspect_ratios, dst->num_aspect_ratios, src->aspect_ratios, src->num_aspect_ratios) ||
      !copy_list(&dst->variances, dst->num_variances, src->variances, src->num_variances))
    return MVR_FAILED_ALLOCATION;
  float* ratios = dst->aspect_ratios;
  float* variances = dst->variances;
  *dst = *src;
  dst->aspect_ratios = ratios;
  dst->variances = variances;
  return MVR_SUCCESS;
}

mvr_status mvr_prior_box_output_shape(const mvr_prior_box_param* p, const size_t* feature_dims,
                                      const mvr_tensor_desc* image, size_t* ndims, size_t* dims) {
  if (p == nullptr || feature_dims == nullptr || image == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t out[3] = {feature_dims[0] * feature_dims[1] * p->num_priors * 4, 2, 1};
  write_shape(ndims, dims, 3, out);
  return MVR_SUCCESS;
}

mvr_status mvr_prior_box_shape_check(const mvr_prior_box_param* p, const mvr_tensor_desc* feature,
                                     const mvr_tensor_desc* image, const mvr_tensor_desc* out) {
  if (p == nullptr || feature == nullptr || image == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!(p->min_size > 0.0f) || p->num_aspect_ratios == 0 || p->num_priors == 0 || p->num_variances == 0)
    return MVR_INVALID_ARGUMENTS;
  if (!f32_or_111(feature) || image->data_type != feature->data_type || out->data_type != feature->data_type)
    return MVR_INVALID_ARGUMENTS;
  return rule(out->dims[0] == p->num_priors * feature->dims[0] * feature->dims[1] * 4 && out->dims[1] == 2 &&
              out->dims[2] == 1);
}

}  // extern "C"
