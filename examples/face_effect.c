/* face_effect: the library from an application's side, on an installed copy.
 *
 *   face_effect <photo.png> <out.png> [folder of the converted networks]
 *
 * Finds and tracks the face on a photograph with the converted face package,
 * prints its box, its 106 points and its head pose, then slims the face
 * through the effect handle and writes the picture. The networks' folder
 * defaults to the one the installed CMake package names (du_zadero_MODEL_DIR).
 * The photograph is taken as stored: stb_image applies no Exif orientation,
 * so a phone's photograph stored turned is read turned (turn it upright
 * first, or pass its turn as the detection's rotation).
 * Exit code 0 on success, 1 when a step fails, 2 for a usage error. */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"

#ifndef DZ_MODEL_DIR
#define DZ_MODEL_DIR "."
#endif

/* Creation configuration of the human-action handle: every tracking step on
 * the calling thread (bit 16), video mode (bit 18 clear): the first frame
 * detects the face, the following ones track it from its own points. */
#define HUMAN_ACTION_CONFIG (1u << 16)

/* The effect handle draws with OpenGL ES on the calling thread's current
 * context: here a surfaceless EGL context (no window), ES 3. */
static int MakeGlContext(void) {
  PFNEGLGETPLATFORMDISPLAYEXTPROC get_display =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  if (get_display == NULL) return 0;
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, NULL, NULL)) return 0;
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES3_BIT_KHR, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count < 1) return 0;
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  return context != EGL_NO_CONTEXT &&
         eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

/* Five frames of the same picture; the result points into the handle and
 * stays valid until its next detection. */
static int TrackFace(du_zadero_handle_t human, unsigned char* rgba, int width, int height,
                     du_zadero_human_action_t* result) {
  for (int frame = 0; frame < 5; ++frame) {
    const int rc = du_zadero_human_action_detect(human, rgba, GX_PIX_FMT_RGBA8888, width, height,
                                                 width * 4, GX_CLOCKWISE_ROTATE_0,
                                                 DU_ZADERO_FACE_DETECT, result);
    if (rc != DU_ZADERO_OK) {
      fprintf(stderr, "du_zadero_human_action_detect: %d\n", rc);
      return 0;
    }
  }
  if (result->face_count < 1) {
    fprintf(stderr, "no face found\n");
    return 0;
  }
  return 1;
}

static void PrintFace(const du_zadero_106_t* face) {
  printf("face %d: box (%d, %d)-(%d, %d), score %.3f\n", face->ID, face->rect.left,
         face->rect.top, face->rect.right, face->rect.bottom, face->score);
  printf("head pose: yaw %.1f, pitch %.1f, roll %.1f degrees\n", face->yaw, face->pitch,
         face->roll);
  printf("106 points:");
  for (int i = 0; i < 106; ++i)
    printf("%s(%.1f, %.1f)", i % 6 == 0 ? "\n  " : " ", face->points_array[i].x,
           face->points_array[i].y);
  printf("\n");
}

/* One frame through the effect handle, RGBA pixels in and out: every face of
 * the detection result slimmed, its contour drawn in by its 106 points. */
static int SlimFaces(du_zadero_human_action_t* faces, unsigned char* rgba, unsigned char* out,
                       int width, int height) {
  du_zadero_effect_handle_t effect = NULL;
  int rc = du_zadero_effect_create_handle(0, &effect);
  if (rc != DU_ZADERO_OK) {
    fprintf(stderr, "du_zadero_effect_create_handle: %d\n", rc);
    return 0;
  }
  rc = du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_RESHAPE_SHRINK_FACE, 1.0f);
  gx_image_t source = {rgba, GX_PIX_FMT_RGBA8888, width, height, width * 4, 0.0};
  gx_image_t target = {out, GX_PIX_FMT_RGBA8888, width, height, width * 4, 0.0};
  gx_effect_render_in_param_t in;
  gx_effect_render_out_param_t result;
  memset(&in, 0, sizeof in);
  memset(&result, 0, sizeof result);
  in.p_human = faces;
  in.p_image = &source;
  in.rotate = GX_CLOCKWISE_ROTATE_0;
  result.p_image = &target;
  if (rc == DU_ZADERO_OK) rc = du_zadero_effect_render(effect, &in, &result);
  if (rc != DU_ZADERO_OK) fprintf(stderr, "slimming the face: %d\n", rc);
  du_zadero_effect_destroy_handle(effect);
  return rc == DU_ZADERO_OK;
}

/* The picture as a PNG file. stb's own file writer does not tell a failed
 * write (a full disk): the bytes go through a callback that notes one, and a
 * file not written whole is removed, since it would pass for a result. */
struct PngFile {
  FILE* file;
  int failed;
};

static void PutBytes(void* context, void* data, int size) {
  struct PngFile* png = context;
  if (!png->failed && fwrite(data, 1, (size_t)size, png->file) != (size_t)size) png->failed = 1;
}

static int WritePng(const char* path, const unsigned char* rgba, int width, int height) {
  struct PngFile png = {fopen(path, "wb"), 0};
  if (png.file == NULL) return 0;
  if (!stbi_write_png_to_func(PutBytes, &png, width, height, 4, rgba, width * 4)) png.failed = 1;
  if (fclose(png.file) != 0) png.failed = 1;
  if (png.failed) {
    const int error = errno; /* the caller tells why */
    remove(path);
    errno = error;
  }
  return !png.failed;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: %s <photo.png> <out.png> [folder of the converted networks]\n",
            argv[0]);
    return 2;
  }
  const char* models = argc == 4 ? argv[3] : DZ_MODEL_DIR;
  int width = 0, height = 0, channels = 0;
  unsigned char* rgba = stbi_load(argv[1], &width, &height, &channels, 4);
  if (rgba == NULL) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  unsigned char* out = malloc((size_t)width * (size_t)height * 4);
  int ok = out != NULL;

  /* The face package: detector, 106-point aligner and head pose in one file. */
  char path[4096];
  snprintf(path, sizeof path, "%s/face_video.model", models);
  du_zadero_handle_t human = NULL;
  int rc = ok ? du_zadero_human_action_create(path, HUMAN_ACTION_CONFIG, &human) : DU_ZADERO_E_FAIL;
  if (ok && rc != DU_ZADERO_OK) {
    fprintf(stderr, "du_zadero_human_action_create(%s): %d\n", path, rc);
    ok = 0;
  }
  du_zadero_human_action_t faces;
  memset(&faces, 0, sizeof faces);
  ok = ok && TrackFace(human, rgba, width, height, &faces);
  if (ok) PrintFace(&faces.p_face[0].face106);

  if (ok && !MakeGlContext()) {
    fprintf(stderr, "no OpenGL ES context\n");
    ok = 0;
  }
  ok = ok && SlimFaces(&faces, rgba, out, width, height);
  if (ok && !WritePng(argv[2], out, width, height)) {
    fprintf(stderr, "cannot write %s: %s\n", argv[2], strerror(errno));
    ok = 0;
  }
  if (ok) printf("wrote %s\n", argv[2]);
  du_zadero_human_action_destroy(human);
  free(out);
  stbi_image_free(rgba);
  return ok ? 0 : 1;
}
