/* CPU colour conversion between tightly packed image layouts. */
#ifndef DU_ZADERO_COLOR_CONVERT_H
#define DU_ZADERO_COLOR_CONVERT_H

#include "du_zadero_common.h"
#include "du_zadero_human_action.h"

/* Conversion types: source -> destination. 4:2:0 layouts (I420, NV12, NV21)
 * need an even width and height. NV12 and NV21 hold full-range YUV (luma 0
 * to 255; the GPU conversions below read and write the same), I420 holds
 * limited-range BT.601 YUV (luma 16 to 235). The types between 4:2:0
 * layouts (22, 23) and between grey and luma (15-17, 19-21) copy the values
 * as they are: a frame turned from NV21 into I420 is then read in the other
 * range (grey 128 made I420 and that made RGBA gives 130). */
typedef enum {
  GX_BGRA_YUV420P = 0,
  GX_BGR_YUV420P = 1,
  GX_BGRA_NV12 = 2,
  GX_BGR_NV12 = 3,
  GX_BGRA_NV21 = 4,
  GX_BGR_NV21 = 5,
  GX_YUV420P_BGRA = 6,
  GX_YUV420P_BGR = 7,
  GX_NV12_BGRA = 8,
  GX_NV12_BGR = 9,
  GX_NV21_BGRA = 10,
  GX_NV21_BGR = 11,
  GX_BGRA_GRAY = 12,
  GX_BGR_BGRA = 13, /* also RGB -> RGBA: channel order kept, alpha 255 */
  GX_BGRA_BGR = 14, /* also RGBA -> RGB: channel order kept */
  GX_YUV420P_GRAY = 15,
  GX_NV12_GRAY = 16,
  GX_NV21_GRAY = 17,
  GX_BGR_GRAY = 18,
  GX_GRAY_NV12 = 19,
  GX_GRAY_NV21 = 20,
  GX_GRAY_YUV420P = 21,
  GX_NV12_YUV420P = 22,
  GX_NV21_YUV420P = 23,
  GX_NV21_RGBA = 24,
  GX_BGR_RGBA = 25, /* also RGB -> BGRA */
  GX_BGRA_RGBA = 26,
  GX_RGBA_BGRA = 27,
  GX_GRAY_BGR = 28, /* grey in all three channels */
  GX_GRAY_BGRA = 29, /* grey in all three channels, alpha 255 */
  GX_NV12_RGBA = 30,
  GX_NV12_RGB = 31,
  GX_RGBA_NV12 = 32,
  GX_RGB_NV12 = 33,
  GX_RGBA_BGR = 34,
  GX_BGRA_RGB = 35,
  GX_RGBA_GRAY = 36,
  GX_RGB_GRAY = 37,
  GX_RGB_BGR = 38,
  GX_BGR_RGB = 39,
  GX_YUV420P_RGBA = 40,
  GX_RGBA_YUV420P = 41,
  GX_RGBA_NV21 = 42
} gx_color_convert_type;

/* Converts a width x height image with packed rows (no stride) from the
 * source layout of `type` into the destination layout. Source and
 * destination may be the same buffer when both layouts have the same size
 * (for example 22, 23, 26, 27) or for the grey extraction types 15-17;
 * buffers that overlap otherwise (one a few rows off the other) give what
 * separate buffers give.
 * Returns 0; -1 for a null buffer, a negative size or an odd width or
 * height on a 4:2:0 type, or a frame past the frame limit (sides up to
 * 100000, each side's buffer within 2^31 - 1 bytes); -4 for an unknown type
 * or an internal failure. A side of 0 is an empty image: 0, nothing read or
 * written. */
DU_ZADERO_API int du_zadero_color_convert(const unsigned char* src, unsigned char* dst, int width,
                                          int height, int type);

/* ---- GPU conversion between YUV buffers and RGBA textures ---------------
 * A handle belongs to the GL context current when it was made: every call
 * needs that context current again and answers -100 otherwise. Results: 0;
 * -1 bad arguments or image: a null buffer, a rotation outside 0-3, an odd
 * width or height of an NV12 or NV21 image (either way), sides
 * beyond the context's GL_MAX_TEXTURE_SIZE or the frame limit, a texture
 * name that is not a texture of the context; -2 null or destroyed handle;
 * -4 GL programs that cannot be prepared or an internal failure; -100 wrong
 * or missing GL context. */
typedef gx_multiplane_image_t gx_multi_plane_image_t;

/* Makes a handle for the current GL context. -1 null out; -100 no context. */
DU_ZADERO_API int du_zadero_color_convert_create(du_zadero_handle_t* handle);
DU_ZADERO_API int du_zadero_color_convert_destroy(du_zadero_handle_t handle);
/* Sizes the handle's textures ahead of conversions of width x height. */
DU_ZADERO_API int du_zadero_color_convert_set_size(du_zadero_handle_t handle, int width,
                                                   int height);
/* Packed NV21 / NV12 (chroma at buffer + width x height) into an existing
 * RGBA texture of width x height, or height x width for rotate 1 and 3
 * (gx_rotate_type quarter turns, clockwise as du_zadero_image_rotate: with
 * rotate 1 the buffer's first row becomes the texture's last column, read
 * top-down, rows of both in memory order); mirror flips left and right before
 * the turn. */
DU_ZADERO_API int du_zadero_nv21_buffer_to_rgba_tex(du_zadero_handle_t handle, int width,
                                                    int height, int rotate, int mirror,
                                                    const unsigned char* buffer,
                                                    int output_texture);
DU_ZADERO_API int du_zadero_nv12_buffer_to_rgba_tex(du_zadero_handle_t handle, int width,
                                                    int height, int rotate, int mirror,
                                                    const unsigned char* buffer,
                                                    int output_texture);
/* The same for an NV12 or NV21 image with a row stride (plane 1 null: the
 * chroma follows plane 0 at height x stride). */
DU_ZADERO_API int du_zadero_convert_yuv_buffer_2_rgba_tex(du_zadero_handle_t handle,
                                                          const gx_multi_plane_image_t* image,
                                                          int rotate, int mirror,
                                                          int output_texture);
/* An RGBA texture of width x height (both even) into packed NV21 / NV12. */
DU_ZADERO_API int du_zadero_rgba_tex_to_nv21_buffer(du_zadero_handle_t handle, int texture,
                                                    int width, int height,
                                                    unsigned char* buffer);
DU_ZADERO_API int du_zadero_rgba_tex_to_nv12_buffer(du_zadero_handle_t handle, int texture,
                                                    int width, int height,
                                                    unsigned char* buffer);
/* Obsolete name of du_zadero_rgba_tex_to_nv21_buffer. */
DU_ZADERO_API int du_zadero_rgba_tex_to_nv21_tex(du_zadero_handle_t handle, int texture,
                                                 int width, int height, unsigned char* buffer);
/* An RGBA texture into the planes of an NV12 or NV21 image. */
DU_ZADERO_API int du_zadero_convert_rgba_tex_2_yuv_buffer(du_zadero_handle_t handle, int texture,
                                                          const gx_multi_plane_image_t* image);
/* The luma of an RGBA texture into plane 0 of a grey, NV12 or NV21 image. */
DU_ZADERO_API int du_zadero_convert_rgba_tex_2_gray8_buffer(du_zadero_handle_t handle,
                                                            int texture,
                                                            const gx_multi_plane_image_t* image);

#endif
