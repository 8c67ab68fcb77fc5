/* Colour filter on GL textures and CPU pixel buffers: one colour style (a
 * style model package or a zip style package) applied with a strength in
 * 0..1. Every call runs on the thread whose GL context is current and made
 * the handle's GL objects; the handle does not check which context that is.
 *
 * Results: 0 success, -1 invalid argument (a pixel format outside
 * gx_pixel_format or the float format, a 4:2:0 output format for a frame
 * with an odd side, sides beyond the context's texture limit) or unknown
 * parameter, -2 null or destroyed handle (and create's null out-pointer), -4 closing
 * handle, failed style load or a read-back that fails (grey has none: -4),
 * -100 no current context for a size check; process_buffer also returns the
 * colour conversion's own non-zero code.
 * The strength is clamped into 0..1 (infinities to its ends, NaN to 1),
 * never refused: its set answers 0 for any value. So does the read-back
 * switch, which changes nothing: every read-back is the same whatever it
 * is set to. */
#ifndef DU_ZADERO_GL_FILTER_H
#define DU_ZADERO_GL_FILTER_H

#include "du_zadero_common.h"
#include "du_zadero_image.h"

typedef void* du_zadero_gl_filter_handle_t;

/* Parameter ids. */
#define GX_GL_FILTER_PARAM_STRENGTH 0        /* set and get, 0..1 */
#define GX_GL_FILTER_PARAM_HAS_STYLE 1       /* get: 1.0 with a style, else -1.0 */
#define GX_GL_FILTER_PARAM_READBACK 1000     /* set: accepted, no effect */

DU_ZADERO_API int du_zadero_gl_filter_create(du_zadero_gl_filter_handle_t* handle);
/* A null or empty path only removes the style. A style that cannot be
 * loaded is refused (-4) and the handle keeps the style it had. */
DU_ZADERO_API int du_zadero_gl_filter_set_style(du_zadero_gl_filter_handle_t handle,
                                                const char* path);
/* A null buffer or length 0 only removes the style. */
DU_ZADERO_API int du_zadero_gl_filter_set_style_from_buffer(du_zadero_gl_filter_handle_t handle,
                                                            const unsigned char* data,
                                                            unsigned int length);
DU_ZADERO_API int du_zadero_gl_filter_set_param(du_zadero_gl_filter_handle_t handle, int id,
                                                float value);
DU_ZADERO_API int du_zadero_gl_filter_get_param(du_zadero_gl_filter_handle_t handle, int id,
                                                float* value);
/* Source and destination must be different textures. */
DU_ZADERO_API int du_zadero_gl_filter_process_texture(du_zadero_gl_filter_handle_t handle,
                                                      unsigned int source, int width, int height,
                                                      unsigned int destination);
/* The same, then destination read back into out_buffer; a null out_buffer
 * reads nothing back (0 once the frame is drawn). */
DU_ZADERO_API int du_zadero_gl_filter_process_texture_and_output_buffer(
    du_zadero_gl_filter_handle_t handle, unsigned int source, int width, int height,
    unsigned int destination, unsigned char* out_buffer, gx_pixel_format out_format);
DU_ZADERO_API int du_zadero_gl_filter_process_buffer(du_zadero_gl_filter_handle_t handle,
                                                     const unsigned char* input,
                                                     gx_pixel_format input_format, int width,
                                                     int height, int stride,
                                                     unsigned char* out_buffer,
                                                     gx_pixel_format out_format);
DU_ZADERO_API void du_zadero_gl_filter_destroy(du_zadero_gl_filter_handle_t handle);
DU_ZADERO_API int du_zadero_gl_filter_reset_output_buffer_cache(
    du_zadero_gl_filter_handle_t handle);

#endif /* DU_ZADERO_GL_FILTER_H */
