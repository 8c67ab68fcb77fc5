// The matting handle: C entries over the matting engine GenMatting.
#include <memory>
#include <string>

#include "api/cv_common_segmenting.h"
#include "api/seg_api_guard.h"
#include "matting/GenMatting.h"
#include "matting/matting_image.h"
#include "model_package.h"

namespace {

// Puts a C interface over the GenMatting engine: an opaque handle carries the engine and the
// package name, and the entries check their arguments, cast the handle back and forward to the
// engine. The set and get entries copy plain records to and from engine fields, so a setting stays
// in force for later process calls. Creation, the guided generator and process run their bodies
// inside seg_api_guarded, after the cheap argument checks have returned their own codes. A handle
// lives from create until destroy deletes it.
struct GenMattingHandle {
  GenMatting engine;
  std::string name;
};

// The cast is unchecked, so the handle must come from cv_common_genmatting_create and be non-null;
// the entries test for null first.
GenMatting* AsMatting(cv_genmatting_handle_t h) { return &static_cast<GenMattingHandle*>(h)->engine; }

bool MatHasPixels(const cv_image_t* im) { return im != nullptr && im->data != nullptr; }

bool MatSameSize(const cv_image_t* a, const cv_image_t* b) {
  return a->width == b->width && a->height == b->height;
}

// Caller errors of a matting process that the engine cannot recover from.
bool MattingCallMalformed(const GenMatting& m, const cv_image_t* image, const cv_image_t* guide,
                          const cv_image_t* trimap, int mode, const cv_image_t* alpha,
                          const cv_image_t* foreground, const int* shape,
                          const cv_genmatting_rect_t* rect) {
  // The guide is required in every mode, although the entry's own earlier test asks for it only
  // with mode bit 4.
  if (guide == nullptr || guide->width < 1 || guide->height < 1) return true;
  if (trimap != nullptr && (!MatHasPixels(trimap) || trimap->pixel_format != CV_PIX_FMT_GRAY8))
    return true;
  // Leaving out the trimap is accepted only while the engine's m_guided is false.
  if (trimap == nullptr && m.m_guided) return true;
  if (rect != nullptr) {
    if (shape == nullptr) return true;
    // With both outputs given the rectangle is checked against alpha; the size test further down
    // then makes it hold for the foreground too.
    const cv_image_t* target = alpha != nullptr ? alpha : foreground;
    // Both ends are inclusive: x1 equal to x0 is a region one column wide, and for a target 100
    // pixels wide the largest x1 accepted is 99.
    if (rect->x0 < 0 || rect->y0 < 0 || rect->x1 < rect->x0 || rect->y1 < rect->y0) return true;
    if (target != nullptr && (rect->x1 >= target->width || rect->y1 >= target->height)) return true;
    // The order is rows, then columns: an alpha 640 wide and 480 high needs shape {480, 640}.
    if (alpha != nullptr && (alpha->height != shape[0] || alpha->width != shape[1])) return true;
  }
  if (alpha != nullptr && (mode & 4) && !MatSameSize(alpha, guide)) return true;
  if (foreground != nullptr && alpha != nullptr && !MatSameSize(foreground, alpha)) return true;
  // Without alpha, a foreground is accepted only together with a rectangle.
  if (foreground != nullptr && rect == nullptr && alpha == nullptr) return true;
  return image->width < 1 || image->height < 1;
}

}  // namespace

extern "C" {

int cv_common_genmatting_create(cv_common_model_t package, cv_genmatting_handle_t* out) {
  if (package == nullptr || out == nullptr) return -1;
  *out = nullptr;
  return seg_api_guarded("cv_common_genmatting_create", [&] {
    char name[256] = {0};
    cv_common_model_get_name(package, name);
    // The unique_ptr owns the handle until release, so a failed Init or an exception frees it and
    // the caller's pointer stays null.
    auto h = std::make_unique<GenMattingHandle>();
    if (!h->engine.Init(static_cast<ModelPackage*>(package), name)) return -8;
    h->name = name;
    *out = h.release();
    return 0;
  });
}

int cv_common_genmatting_set_param(cv_genmatting_handle_t handle, const cv_genmatting_param_t* p) {
  if (handle == nullptr) return -2;
  if (p == nullptr) return -1;
  GenMatting* m = AsMatting(handle);
  m->m_reserved0 = p->reserved0;
  m->m_reserved1 = p->reserved1;
  // Zero or a negative basesize keeps the present value, while the two reserved values above are
  // overwritten on every call.
  if (p->basesize > 0) m->basesize = p->basesize;
  if (p->m_guided_kernel != -1) m->m_guided_kernel = p->m_guided_kernel;
  if (p->m_softguided_kernel != -1) m->m_softguided_kernel = p->m_softguided_kernel;
  return 0;
}

int cv_common_genmatting_get_param(cv_genmatting_handle_t handle, cv_genmatting_param_t* p) {
  if (handle == nullptr) return -2;
  if (p == nullptr) return -1;
  const GenMatting* m = AsMatting(handle);
  p->reserved0 = m->m_reserved0;
  p->reserved1 = m->m_reserved1;
  p->basesize = m->basesize;
  p->m_guided_kernel = m->m_guided_kernel;
  p->m_softguided_kernel = m->m_softguided_kernel;
  return 0;
}

int cv_common_genmatting_set_post_param(cv_genmatting_handle_t handle,
                                        const cv_genmatting_post_param_t* p) {
  if (handle == nullptr) return -2;
  if (p == nullptr) return -1;
  GenMatting* m = AsMatting(handle);
  // The exact float comparison is reliable because -10000 has an exact float form.
  if (p->m_th_post_high != -10000.0f) m->m_th_post_high = p->m_th_post_high;
  if (p->m_th_post_low != -10000.0f) m->m_th_post_low = p->m_th_post_low;
  // These four fields have no value that means keep. To change only a threshold, fetch the record
  // with get_post_param, edit it and pass it back.
  m->m_guided_eps = p->guided_eps;
  m->m_guided_subsample = p->guided_subsample;
  m->m_guided_radius = p->guided_radius;
  m->m_adaptive_kernel = p->adaptive_kernel;
  return 0;
}

int cv_common_genmatting_get_post_param(cv_genmatting_handle_t handle,
                                        cv_genmatting_post_param_t* p) {
  if (handle == nullptr) return -2;
  if (p == nullptr) return -1;
  const GenMatting* m = AsMatting(handle);
  p->m_th_post_high = m->m_th_post_high;
  p->m_th_post_low = m->m_th_post_low;
  p->guided_eps = m->m_guided_eps;
  p->guided_subsample = m->m_guided_subsample;
  p->guided_radius = m->m_guided_radius;
  p->adaptive_kernel = m->m_adaptive_kernel;
  return 0;
}

int cv_common_genmatting_guided_generator(cv_genmatting_handle_t handle, const cv_image_t* image,
                                          const cv_image_t* mask, cv_image_t** crop,
                                          cv_image_t** trimap, cv_genmatting_rect_t* rect) {
  if (handle == nullptr) return -2;
  if (!MatHasPixels(image) || !MatHasPixels(mask)) return -1;
  if (!gen_matting::IsColourFormat(image->pixel_format)) return -6;
  if (crop == nullptr || trimap == nullptr || rect == nullptr ||
      mask->pixel_format != CV_PIX_FMT_GRAYF32 || image->width < 1 || image->height < 1 ||
      mask->width < 1 || mask->height < 1) {
    DZ_LOGE("genmatting guided_generator: missing outputs or a mask that is not GRAYF32");
    return -1;
  }
  return seg_api_guarded("cv_common_genmatting_guided_generator", [&] {
    // The engine writes to a local rectangle that is copied out only on success, so a failed call
    // leaves the caller's rect as it was.
    GenMattingRect r{};
    if (!AsMatting(handle)->GuidedGenerator(image, mask, crop, trimap, &r)) return -4;
    *rect = {r.x0, r.x1, r.y0, r.y1};
    return 0;
  });
}

int cv_common_genmatting_process(cv_genmatting_handle_t handle, const cv_image_t* image,
                                 const cv_image_t* guide, const cv_image_t* trimap, int mode,
                                 cv_image_t* alpha, cv_image_t** input_copy, void* reserved,
                                 cv_image_t* foreground, const cv_image_t* background,
                                 const int* shape, const cv_genmatting_rect_t* rect) {
  if (handle == nullptr) return -2;
  if (!MatHasPixels(image) || ((mode & 4) && guide == nullptr)) return -1;
  if (alpha != nullptr) {
    if (alpha->data == nullptr) return -1;
    if (alpha->pixel_format != CV_PIX_FMT_GRAYF32) return -6;
  }
  if (foreground != nullptr && foreground->pixel_format != CV_PIX_FMT_BGR888) return -6;
  if (background != nullptr && background->pixel_format != CV_PIX_FMT_BGR888) return -6;
  // At least one of alpha and reserved must be given. A call for the foreground alone therefore
  // needs reserved here and a rectangle in the check below.
  if (alpha == nullptr && reserved == nullptr) return -1;
  GenMatting* m = AsMatting(handle);
  if (!gen_matting::IsColourFormat(image->pixel_format)) return -6;
  if (MattingCallMalformed(*m, image, guide, trimap, mode, alpha, foreground, shape, rect) ||
      (foreground != nullptr && foreground->data == nullptr)) {
    DZ_LOGE("genmatting process: arguments that do not fit together (guide, trimap, shape, rect, "
            "alpha or foreground)");
    return -1;
  }
  return seg_api_guarded("cv_common_genmatting_process", [&] {
    // Cleared before the engine runs, so that a non-null pointer after a failure is surely an
    // image from this call and not an old value of the caller's.
    if (input_copy != nullptr) *input_copy = nullptr;
    GenMattingRect r{};
    if (rect != nullptr) r = {rect->x0, rect->x1, rect->y0, rect->y1};
    const bool ok = m->Process(image, trimap, guide, mode, alpha, input_copy, reserved, foreground,
                               background, shape, rect != nullptr ? &r : nullptr);
    // The engine can report failure after it has made the copy. Releasing it here means a false
    // result from Process hands no image to the caller.
    if (!ok && input_copy != nullptr && *input_copy != nullptr) {
      cv_image_release(*input_copy);
      *input_copy = nullptr;
    }
    return ok ? 0 : -4;
  });
}

void cv_common_genmatting_release_image(cv_image_t* image) {
  if (image != nullptr && image->data != nullptr) cv_image_release(image);
}

// The cast back to the real type makes delete run the destructors of the engine and the name; a
// null handle is a no-op.
void cv_common_genmatting_destroy(cv_genmatting_handle_t handle) {
  delete static_cast<GenMattingHandle*>(handle);
}

}  // extern "C"
