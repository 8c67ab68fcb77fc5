// The exported GPU colour conversions: argument mapping onto the handle,
// each body under the export guard.
#include <new>

#include "color_convert/export_guard.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_image.h"
#include "gl/eagl_context.h"
#include "gl/gl_color_convert.h"
#include "gl/gl_export_guard.h"
#include "gl/gl_headers.h"
#include "gl/gl_texture_limit.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"
#include "utils/log.h"

using dovoradad::GXColorConvertHandle;
using dovoradad::RunExportGuarded;

namespace {

// The static cast checks nothing, so a handle may be dereferenced through it only once a LiveCall
// on the same value has tested true. CheckConversion relies on that too: its callers take their
// LiveCall first.
GXColorConvertHandle* AsHandle(du_zadero_handle_t handle) {
  return static_cast<GXColorConvertHandle*>(handle);
}

// A call on a live handle, holding it until the call ends.
using LiveCall = dovoradad::HandleCall<GXColorConvertHandle>;

// The checks every conversion makes before any GL call or buffer access:
// the sides fit a texture of the current context (and the frame limit), the
// rotation is a quarter turn, the texture is one the context made. -100
// without a context. On another context than the handle's nothing is
// checked here: the conversion itself refuses that (-100, logged). A
// texture drawn into must take the drawing, one drawn from have an image.
int CheckConversion(const char* name, du_zadero_handle_t handle, int width, int height, int rotate,
                    int texture, bool drawnInto) {
  // Zero here means "not refused" rather than "checked". Texture names belong to a context and its
  // share group, so on another context glIsTexture would look this id up among the wrong objects.
  if (!AsHandle(handle)->contextRecord().isCurrent()) return 0;
  // The size check's own code goes back unchanged, while a bad rotation or an unknown texture
  // gives -1. Callers pass on whatever is not zero.
  const int size = dovoradad::gl_check_texture_size(name, width, height);
  if (size != 0) return size;
  if (!dovoradad::RotationTaken(name, rotate)) return -1;
  // The sign is tested first because the cast would turn -1 into 4294967295. glIsTexture also says
  // no to a name that was generated but never bound, since the texture object comes into being at
  // its first bind.
  if (texture <= 0 || glIsTexture(static_cast<GLuint>(texture)) != GL_TRUE) {
    DZ_LOGE("texture %d is not a texture of the current context", texture);
    return -1;
  }
  const unsigned id = static_cast<unsigned>(texture);
  return drawnInto ? dovoradad::gl_check_output_texture(name, id)
                   : dovoradad::gl_check_input_texture(name, id);
}

// A multi-plane image whose sides are within the frame limit and whose rows,
// at its stride, stay within it too. The sides are checked before anything
// is computed from them, and the sizes are computed in 64 bits.
int CheckPlanes(const char* name, const gx_multi_plane_image_t* image) {
  // Runs before a field of the image is read here; the callers in turn read fields only after
  // CheckPlanes has returned 0.
  if (dovoradad::CheckMultiPlaneImage(image) != 0) return -1;
  if (!dovoradad::FrameSidesFit(image->width, image->height)) {
    DZ_LOGE("multiplane image of %d x %d is past the frame limit.", image->width, image->height);
    return -1;
  }
  // A grey image has luma rows only, the others half as many chroma rows again. For 1920 x 1080 at
  // stride 1920 that is 1080 + 540 = 1620 rows or 3110400 bytes; in grey it is 1080 rows or
  // 2073600 bytes.
  const bool grey = image->pixel_format == GX_PIX_FMT_GRAY8;
  const int64_t height = image->height;
  const int64_t rows = height + (grey ? 0 : height / 2);
  // Widening the stride first makes the product 64-bit. Multiplied as 32-bit integers, a stride of
  // 2000000 with 1620 rows (3240000000) would already overflow.
  if (int64_t{image->strides[0]} * rows <= dovoradad::kMaxFrameBytes) return 0;
  DZ_LOGE("%s: planes of %d x %d at stride %d are past the frame limit", name, image->width,
          image->height, image->strides[0]);
  return -1;
}

// Gives the second plane or, when planes[1] is null, the address just past the luma rows:
// planes[0] + 2073600 for height 1080 and stride 1920. An image without a second pointer must
// therefore keep its chroma directly behind the luma, in the same allocation.
unsigned char* ChromaPlane(const gx_multi_plane_image_t* image) {
  if (image->planes[1] != nullptr) return image->planes[1];
  return image->planes[0] +
         static_cast<int64_t>(image->height) * static_cast<int64_t>(image->strides[0]);
}

// Reads the format without a null test, so it has to come after CheckPlanes; the || in both
// callers keeps that order. As just two formats get through, the callers may take "not NV12" to
// mean NV21.
bool IsSemiPlanar(const gx_multi_plane_image_t* image) {
  if (image->pixel_format == GX_PIX_FMT_NV12 || image->pixel_format == GX_PIX_FMT_NV21) {
    return true;
  }
  DZ_LOGE("currently, only NV12/NV21 format supported.");
  return false;
}

// Shared body of the two plain-buffer uploads, which differ in name and mode. The handle is tested
// first, so a dead one gives -2 whatever else is wrong with the call. The buffer comes without
// length or stride: null is all that can be refused here, and the caller must supply a whole frame
// of the given sides.
int BufferToTexture(const char* name, du_zadero_handle_t handle, int width, int height,
                    int rotate, int mirror, const unsigned char* buffer, int mode, int texture) {
  return dovoradad::RunGLExportGuarded(name, [&] {
    // The object needs a name: an unnamed temporary would end at the semicolon, and a destroy on
    // another thread could then free the handle while the conversion runs.
    const LiveCall held(handle);
    if (!held) return -2;
    if (buffer == nullptr) return dovoradad::RefuseMissing(name, "frame buffer");
    const int checked = CheckConversion(name, handle, width, height, rotate, texture, true);
    if (checked != 0) return checked;
    return AsHandle(handle)->ConvertYuvBufferToRGBATexture(width, height, rotate, mirror, buffer,
                                                           mode, texture);
  });
}

// The reverse path of BufferToTexture, with the same order of tests. These calls have no rotation,
// so CheckConversion gets 0, and the final false makes it check the texture as a source instead of
// a target.
int TextureToBuffer(const char* name, du_zadero_handle_t handle, int texture, int width,
                    int height, unsigned char* buffer, int mode) {
  return dovoradad::RunGLExportGuarded(name, [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    if (buffer == nullptr) return dovoradad::RefuseMissing(name, "frame buffer");
    const int checked = CheckConversion(name, handle, width, height, 0, texture, false);
    if (checked != 0) return checked;
    return AsHandle(handle)->ConvertRGBATextureToBuffer(texture, width, height, mode, buffer);
  });
}

}  // namespace

DU_ZADERO_API int du_zadero_color_convert_create(du_zadero_handle_t* handle) {
  return dovoradad::RunGLExportGuarded("du_zadero_color_convert_create", [&] {
    // Both refusals leave the caller's variable unwritten; it is set only once the new object has
    // been published.
    if (handle == nullptr) {
      return dovoradad::RefuseMissing("du_zadero_color_convert_create", "place for the handle");
    }
    if (dovoradad::eagl_current_context() == nullptr) {
      DZ_LOGE("du_zadero_color_convert_create needs a valid OpenGL context.");
      return -100;
    }
    *handle = dovoradad::PublishHandle(new GXColorConvertHandle());
    return 0;
  });
}

// A handle that is not in the live set gives -2, the same code the conversions return for it.
DU_ZADERO_API int du_zadero_color_convert_destroy(du_zadero_handle_t handle) {
  // Only the call that takes the handle out of the live set frees it, at
  // once or as the last call running on it returns.
  return dovoradad::RetireHandle<GXColorConvertHandle>(
             handle, &dovoradad::DeleteHandle<GXColorConvertHandle>)
             ? 0
             : -2;
}

// Takes neither texture nor rotation, so of CheckConversion's tests just the one on the sides is
// made. If it fails, its code is returned and SetSize is not reached.
DU_ZADERO_API int du_zadero_color_convert_set_size(du_zadero_handle_t handle, int width,
                                                   int height) {
  return RunExportGuarded("du_zadero_color_convert_set_size", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    const int size =
        dovoradad::gl_check_texture_size("du_zadero_color_convert_set_size", width, height);
    if (size != 0) return size;
    return AsHandle(handle)->SetSize(width, height);
  });
}

DU_ZADERO_API int du_zadero_nv21_buffer_to_rgba_tex(du_zadero_handle_t handle, int width,
                                                    int height, int rotate, int mirror,
                                                    const unsigned char* buffer,
                                                    int output_texture) {
  // The mode carries the chroma byte order: NV21 stores V before U, NV12 stores U before V.
  // Swapping the two constants would exchange the colour differences and leave brightness alone.
  return BufferToTexture("du_zadero_nv21_buffer_to_rgba_tex", handle, width, height, rotate,
                         mirror, buffer, dovoradad::kConvertNV21ToRGBA, output_texture);
}

DU_ZADERO_API int du_zadero_nv12_buffer_to_rgba_tex(du_zadero_handle_t handle, int width,
                                                    int height, int rotate, int mirror,
                                                    const unsigned char* buffer,
                                                    int output_texture) {
  return BufferToTexture("du_zadero_nv12_buffer_to_rgba_tex", handle, width, height, rotate,
                         mirror, buffer, dovoradad::kConvertNV12ToRGBA, output_texture);
}

// Like BufferToTexture, but the layout comes from the image: its format picks the mode and
// strides[0] goes along, so rows may be longer than the width. The stride of the chroma plane is
// not passed separately.
DU_ZADERO_API int du_zadero_convert_yuv_buffer_2_rgba_tex(du_zadero_handle_t handle,
                                                          const gx_multi_plane_image_t* image,
                                                          int rotate, int mirror,
                                                          int output_texture) {
  return dovoradad::RunGLExportGuarded("du_zadero_convert_yuv_buffer_2_rgba_tex", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // CheckPlanes also measures grey images; IsSemiPlanar stops them here, as they have no chroma
    // to convert from.
    if (CheckPlanes("du_zadero_convert_yuv_buffer_2_rgba_tex", image) != 0 || !IsSemiPlanar(image)) {
      return -1;
    }
    const int checked = CheckConversion("du_zadero_convert_yuv_buffer_2_rgba_tex", handle,
                                        image->width, image->height, rotate, output_texture, true);
    if (checked != 0) return checked;
    const int mode = image->pixel_format == GX_PIX_FMT_NV12 ? dovoradad::kConvertNV12ToRGBA
                                                            : dovoradad::kConvertNV21ToRGBA;
    return AsHandle(handle)->ConvertYuvBuffer2RGBATexture(
        image->width, image->height, image->strides[0], rotate, mirror, image->planes[0],
        ChromaPlane(image), mode, output_texture);
  });
}

DU_ZADERO_API int du_zadero_rgba_tex_to_nv21_buffer(du_zadero_handle_t handle, int texture,
                                                    int width, int height,
                                                    unsigned char* buffer) {
  return TextureToBuffer("du_zadero_rgba_tex_to_nv21_buffer", handle, texture, width, height,
                         buffer, dovoradad::kConvertRGBAToNV21);
}

DU_ZADERO_API int du_zadero_rgba_tex_to_nv12_buffer(du_zadero_handle_t handle, int texture,
                                                    int width, int height,
                                                    unsigned char* buffer) {
  return TextureToBuffer("du_zadero_rgba_tex_to_nv12_buffer", handle, texture, width, height,
                         buffer, dovoradad::kConvertRGBAToNV12);
}

// Does the same work as du_zadero_rgba_tex_to_nv21_buffer: despite the name, the result goes to
// memory at buffer and not into a texture. The warning comes before the checks, so refused calls
// log it as well.
DU_ZADERO_API int du_zadero_rgba_tex_to_nv21_tex(du_zadero_handle_t handle, int texture,
                                                 int width, int height, unsigned char* buffer) {
  DZ_LOGW("du_zadero_rgba_tex_to_nv21_tex is obsoleted, please call "
          "du_zadero_rgba_tex_to_nv21_buffer instead.");
  return TextureToBuffer("du_zadero_rgba_tex_to_nv21_tex", handle, texture, width, height,
                         buffer, dovoradad::kConvertRGBAToNV21);
}

// The image is const, yet the pixels are written: the const covers the struct's own fields, not
// the memory its plane pointers lead to.
DU_ZADERO_API int du_zadero_convert_rgba_tex_2_yuv_buffer(du_zadero_handle_t handle, int texture,
                                                          const gx_multi_plane_image_t* image) {
  return dovoradad::RunGLExportGuarded("du_zadero_convert_rgba_tex_2_yuv_buffer", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    if (CheckPlanes("du_zadero_convert_rgba_tex_2_yuv_buffer", image) != 0 || !IsSemiPlanar(image)) {
      return -1;
    }
    const int checked = CheckConversion("du_zadero_convert_rgba_tex_2_yuv_buffer", handle,
                                        image->width, image->height, 0, texture, false);
    if (checked != 0) return checked;
    const int mode = image->pixel_format == GX_PIX_FMT_NV12 ? dovoradad::kConvertRGBAToNV12
                                                            : dovoradad::kConvertRGBAToNV21;
    return AsHandle(handle)->ConvertRGBATexture2YuvBuffer(texture, image->width, image->height,
                                                          image->strides[0], image->planes[0],
                                                          ChromaPlane(image), mode);
  });
}

// The format is not tested with IsSemiPlanar here and matters only to the size check: an NV12
// image is measured with its chroma rows, yet just planes[0] is handed on.
DU_ZADERO_API int du_zadero_convert_rgba_tex_2_gray8_buffer(du_zadero_handle_t handle,
                                                            int texture,
                                                            const gx_multi_plane_image_t* image) {
  return dovoradad::RunGLExportGuarded("du_zadero_convert_rgba_tex_2_gray8_buffer", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    if (CheckPlanes("du_zadero_convert_rgba_tex_2_gray8_buffer", image) != 0) return -1;
    const int checked = CheckConversion("du_zadero_convert_rgba_tex_2_gray8_buffer", handle,
                                        image->width, image->height, 0, texture, false);
    if (checked != 0) return checked;
    // The null stands in the chroma plane's place, since the grey mode has one plane to fill.
    return AsHandle(handle)->ConvertRGBATexture2YuvBuffer(texture, image->width, image->height,
                                                          image->strides[0], image->planes[0],
                                                          nullptr, dovoradad::kConvertRGBAToGray);
  });
}
