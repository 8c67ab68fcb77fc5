/* Black-box probe of the exported interface, compiled as C and linked only
 * to libdu_zadero.so: what a C application sees when it hands the library
 * destroyed handles, enum values outside their sets, sizes GL cannot take
 * and values that are not numbers. Prints each failed check; exits 1 when
 * any failed. */
#define _POSIX_C_SOURCE 200809L
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "du_zadero_animal_face.h"
#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_common.h"
#include "du_zadero_effect.h"
#include "du_zadero_face_attribute.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_image_utils.h"
#include "du_zadero_makeup.h"
#include "du_zadero_object_tracker.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"

/* Set by any failed check and not cleared again, so later passes cannot hide a failure. It is also
   the exit status, so it stays 0 or 1. */
static int g_failed = 0;

/* Reports and goes on, so one run lists the failures of all the probes instead of stopping at the
   first. */
static void expect_code(const char* what, int got, int expected) {
  if (got != expected) {
    printf("FAILED: %s: %d, expected %d\n", what, got, expected);
    g_failed = 1;
  }
}

static void expect_true(const char* what, int condition) {
  if (!condition) {
    printf("FAILED: %s\n", what);
    g_failed = 1;
  }
}

/* Each family goes through the same steps: create, destroy, destroy again, then one more call.
   Destroy takes the handle by value, so the variable still holds the old value, which the library
   must recognise as dead. Where destroy returns a code the second one is checked for it; where it
   returns nothing, the check is that the process survives and the call after it answers with the
   handle error. */
static void probe_handles(void) {
  du_zadero_handle_t human = NULL;
  du_zadero_effect_handle_t effect = NULL;
  du_zadero_sticker_handle_t sticker = NULL;
  du_zadero_makeup_handle_t makeup = NULL;
  du_zadero_beautify_handle_t beautify = NULL;
  du_zadero_animal_face_handle_t animal = NULL;
  du_zadero_object_tracker_handle_t tracker = NULL;
  du_zadero_handle_t convert = NULL;
  du_zadero_gl_filter_handle_t filter = NULL;
  /* Real places for the results, so that the dead handle is the only thing wrong with the calls
     that use them. */
  unsigned long long bits = 0;
  float value = 0.0f;

  expect_code("human action create", du_zadero_human_action_create(NULL, 1 << 16, &human), 0);
  du_zadero_human_action_destroy(human);
  /* No code comes back here; the reset that follows shows that the handle is still known to be
     dead after the second destroy. */
  du_zadero_human_action_destroy(human);
  expect_code("human action reset after destroy", du_zadero_human_action_reset(human),
              DU_ZADERO_E_HANDLE);
  expect_code("human action getparam after destroy",
              du_zadero_human_action_getparam(human, 1, &value), DU_ZADERO_E_HANDLE);

  expect_code("effect create", du_zadero_effect_create_handle(0, &effect), 0);
  expect_code("effect destroy", du_zadero_effect_destroy_handle(effect), 0);
  expect_code("effect destroy again", du_zadero_effect_destroy_handle(effect), DU_ZADERO_E_HANDLE);
  expect_code("effect config after destroy", du_zadero_effect_get_detect_config(effect, &bits),
              DU_ZADERO_E_HANDLE);

  expect_code("sticker create", du_zadero_sticker_create(&sticker), 0);
  du_zadero_sticker_destroy(sticker);
  du_zadero_sticker_destroy(sticker);
  expect_code("sticker after destroy", du_zadero_sticker_get_trigger_action(sticker, &bits),
              DU_ZADERO_E_HANDLE);

  expect_code("makeup create", du_zadero_makeup_create(&makeup), 0);
  du_zadero_makeup_destroy(makeup);
  du_zadero_makeup_destroy(makeup);
  expect_code("makeup after destroy", du_zadero_makeup_get_trigger_action(makeup, &bits),
              DU_ZADERO_E_HANDLE);

  expect_code("beautify create", du_zadero_beautify_create(&beautify), 0);
  expect_code("beautify destroy", du_zadero_beautify_destroy(beautify), 0);
  expect_code("beautify destroy again", du_zadero_beautify_destroy(beautify), DU_ZADERO_E_HANDLE);
  /* A finite strength, so the code must come from the handle; the same parameter on a live handle
     is refused for NaN in probe_inputs. */
  expect_code("beautify after destroy", du_zadero_beautify_setparam(beautify, 3, 0.5f),
              DU_ZADERO_E_HANDLE);

  expect_code("animal create", du_zadero_tracker_animal_face_create(NULL, 0, &animal), 0);
  du_zadero_tracker_animal_face_destroy(animal);
  du_zadero_tracker_animal_face_destroy(animal);
  expect_code("animal after destroy", du_zadero_tracker_animal_face_reset(animal),
              DU_ZADERO_E_HANDLE);

  expect_code("tracker create", du_zadero_object_tracker_create(&tracker), 0);
  du_zadero_object_tracker_destroy(tracker);
  du_zadero_object_tracker_destroy(tracker);
  expect_code("tracker after destroy", du_zadero_object_tracker_set_track_interval(tracker, 2),
              DU_ZADERO_E_HANDLE);

  expect_code("convert create", du_zadero_color_convert_create(&convert), 0);
  expect_code("convert destroy", du_zadero_color_convert_destroy(convert), 0);
  expect_code("convert destroy again", du_zadero_color_convert_destroy(convert),
              DU_ZADERO_E_HANDLE);
  /* 16 by 16 is an ordinary size, so the expected code is the handle's and not the one for an
     unusable size. */
  expect_code("convert after destroy", du_zadero_color_convert_set_size(convert, 16, 16),
              DU_ZADERO_E_HANDLE);

  expect_code("filter create", du_zadero_gl_filter_create(&filter), 0);
  du_zadero_gl_filter_destroy(filter);
  du_zadero_gl_filter_destroy(filter);
  expect_code("filter after destroy", du_zadero_gl_filter_set_param(filter, 0, 0.5f),
              DU_ZADERO_E_HANDLE);
}

/* Here the handles are live and each call has one unusable argument among good ones, so the
   invalid-argument code can be put down to that argument. */
static void probe_inputs(void) {
  du_zadero_handle_t convert = NULL;
  du_zadero_beautify_handle_t beautify = NULL;
  du_zadero_animal_face_handle_t animal = NULL;
  unsigned char frame[16 * 16 * 4];
  unsigned char out[16 * 16 * 4];
  unsigned int texture = outside_texture(16, 16, NULL);
  unsigned int texture2 = outside_texture(16, 16, NULL);
  size_t i;
  int untouched = 1;

  memset(frame, 7, sizeof(frame));
  /* A pattern unlike the 7s of the input, so that bytes copied from it into the output would show. */
  memset(out, 0xA5, sizeof(out));
  /* 4 by 4 grey pixels with a stride of 4 need only 16 bytes, well inside both buffers; the
     rotation alone is wrong. */
  expect_code("rotate with an unknown rotation",
              du_zadero_image_rotate(frame, out, 4, 4, 4, GX_PIX_FMT_GRAY8, 11),
              DU_ZADERO_E_INVALIDARG);
  /* INT_MAX - 1 is even, so the sides cannot be refused for being odd, as 4:2:0 chroma would
     allow. Their product, about 4.6e18, does not fit an int, and the refusal must come before the
     1024-byte buffers are touched. */
  expect_code("colour convert of (INT_MAX - 1)^2",
              du_zadero_color_convert(frame, out, INT_MAX - 1, INT_MAX - 1, GX_NV21_YUV420P),
              DU_ZADERO_E_INVALIDARG);
  /* One changed byte clears the flag for good. Only the two calls above are covered, since the
     check runs before the later ones. */
  for (i = 0; i < sizeof(out); ++i) untouched &= out[i] == 0xA5;
  expect_true("refused calls leave the output as it was", untouched);

  expect_code("convert create", du_zadero_color_convert_create(&convert), 0);
  /* The width is even and the height small, so the width alone is out of reach for a texture. */
  expect_code("nv21 to texture of width INT_MAX - 1",
              du_zadero_nv21_buffer_to_rgba_tex(convert, INT_MAX - 1, 2, 0, 0, frame,
                                                (int)texture),
              DU_ZADERO_E_INVALIDARG);
  /* A 16 by 16 NV12 image takes 16 * 16 * 3 / 2 = 384 bytes and frame holds 1024, so the buffer
     and sizes are in order. */
  expect_code("nv12 to texture with an unknown rotation",
              du_zadero_nv12_buffer_to_rgba_tex(convert, 16, 16, 17, 0, frame, (int)texture),
              DU_ZADERO_E_INVALIDARG);
  /* In GL, 0 names no texture object that could take the result. */
  expect_code("nv12 to texture 0",
              du_zadero_nv12_buffer_to_rgba_tex(convert, 16, 16, 0, 0, frame, 0),
              DU_ZADERO_E_INVALIDARG);
  expect_code("set size INT_MAX", du_zadero_color_convert_set_size(convert, INT_MAX, INT_MAX),
              DU_ZADERO_E_INVALIDARG);
  du_zadero_color_convert_destroy(convert);

  expect_code("beautify create", du_zadero_beautify_create(&beautify), 0);
  /* Both textures exist and are 16 by 16; the sides passed with them are what must be refused. */
  expect_code("beautify texture of INT_MAX sides",
              du_zadero_beautify_process_texture(beautify, texture, INT_MAX, INT_MAX, 0, NULL,
                                                 texture2, NULL),
              DU_ZADERO_E_INVALIDARG);
  /* NaN compares false with every number, so a range check written as v < 0 || v > 1 would let it
     through; it needs a test of its own. */
  expect_code("beautify NaN strength", du_zadero_beautify_setparam(beautify, 3, NAN),
              DU_ZADERO_E_INVALIDARG);
  du_zadero_beautify_destroy(beautify);

  expect_code("animal create", du_zadero_tracker_animal_face_create(NULL, 0, &animal), 0);
  expect_code("animal unknown parameter", du_zadero_tracker_animal_face_setparam(animal, 77, 1),
              DU_ZADERO_E_INVALIDARG);
  /* The parameter is a known one, unlike the 77 above, so the refusal has to come from the value. */
  expect_code("animal infinite parameter",
              du_zadero_tracker_animal_face_setparam(animal, GX_ANIMAL_PARAM_CAT_LIMIT, INFINITY),
              DU_ZADERO_E_INVALIDARG);
  du_zadero_tracker_animal_face_destroy(animal);
}

/* Enum-typed arguments hold whatever int a C caller puts in them: every
 * export that takes one reads it as an integer (a value outside the enum's
 * range is no value of the enum in C++), and answers with a code. */
static void probe_enum_arguments(void) {
  /* Used both as pixel formats and as rotations, so each value has to stay outside both enums: if
     either enum gained one of them, the checks below would no longer hold. */
  static const int values[] = {-1, 16, INT_MIN, INT_MAX};
  unsigned char frame[16 * 16 * 4];
  unsigned char out[16 * 16 * 4];
  du_zadero_attributes_t* records = NULL;
  float* floats = NULL;
  gx_animal_face_t face;
  gx_animal_face_t* faces = NULL;
  int face_count = 0;
  gx_multiplane_image_t planes;
  du_zadero_gl_filter_handle_t filter = NULL;
  du_zadero_animal_face_handle_t animal = NULL;
  const unsigned int texture = outside_texture(16, 16, NULL);
  const unsigned int texture2 = outside_texture(16, 16, NULL);
  size_t i;

  memset(frame, 7, sizeof(frame));
  memset(&face, 0, sizeof(face));
  memset(&planes, 0, sizeof(planes));
  /* A complete one-plane image, with a stride of 16 * 4 = 64 bytes, so that only the rotation is
     wrong in the multi-plane call. */
  planes.planes[0] = frame;
  planes.strides[0] = 64;
  planes.width = 16;
  planes.height = 16;
  planes.pixel_format = GX_PIX_FMT_RGBA8888;
  expect_code("filter create", du_zadero_gl_filter_create(&filter), 0);
  expect_code("animal create", du_zadero_tracker_animal_face_create(NULL, 0, &animal), 0);
  for (i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
    const gx_pixel_format format = (gx_pixel_format)values[i];
    const gx_rotate_type rotate = (gx_rotate_type)values[i];
    /* These four calls also pass a null handle, and the handle error is the code expected: a
       format outside the enum must not change which fault is reported. */
    expect_code("attribute detect, format outside the enum",
                du_zadero_face_attribute_detect(NULL, frame, format, 16, 16, 64, NULL, 0, &records),
                DU_ZADERO_E_HANDLE);
    expect_code("attribute detect2, format outside the enum",
                du_zadero_face_attribute_detect2(NULL, frame, format, 16, 16, 64, NULL, 0,
                                                 &records),
                DU_ZADERO_E_HANDLE);
    expect_code("attribute detect_ext, format outside the enum",
                du_zadero_face_attribute_detect_ext(NULL, frame, format, 16, 16, 64, NULL, 0,
                                                    &floats),
                DU_ZADERO_E_HANDLE);
    expect_code("attribute detect_ext2, format outside the enum",
                du_zadero_face_attribute_detect_ext2(NULL, frame, format, 16, 16, 64, NULL, 0,
                                                     &floats),
                DU_ZADERO_E_HANDLE);
    /* From here the handles are live, so the format itself must be refused. Input and output
       formats are spoilt in separate calls, each beside a good one, so that a check missing on one
       side shows. */
    expect_code("filter buffer, input format outside the enum",
                du_zadero_gl_filter_process_buffer(filter, frame, format, 16, 16, 64, out,
                                                   GX_PIX_FMT_RGBA8888),
                DU_ZADERO_E_INVALIDARG);
    expect_code("filter buffer, output format outside the enum",
                du_zadero_gl_filter_process_buffer(filter, frame, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                   out, format),
                DU_ZADERO_E_INVALIDARG);
    expect_code("filter texture read-back, format outside the enum",
                du_zadero_gl_filter_process_texture_and_output_buffer(filter, texture, 16, 16,
                                                                      texture2, out, format),
                DU_ZADERO_E_INVALIDARG);
    /* The handle was made without a model, yet the answer must still be the one for the bad
       rotation. */
    expect_code("animal track, rotation outside the enum",
                du_zadero_tracker_animal_face_track(animal, frame, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                    rotate, GX_DETECT_CAT_FACE, &faces,
                                                    &face_count),
                DU_ZADERO_E_INVALIDARG);
    expect_code("animal planes, rotation outside the enum",
                du_zadero_animal_face_detect_from_multi_plane_image(animal, &planes, rotate,
                                                                    GX_DETECT_CAT_FACE, &faces,
                                                                    &face_count),
                DU_ZADERO_E_INVALIDARG);
    /* Set again on every pass because the call works on the record in place. It returns no code,
       so the unchanged edge is the only evidence that the rotation was refused. */
    face.rect.right = 4;
    du_zadero_animal_face_rotate(16, 16, rotate, &face, 1);
    expect_true("animal rotate outside the enum changes nothing", face.rect.right == 4);
  }
  du_zadero_tracker_animal_face_destroy(animal);
  du_zadero_gl_filter_destroy(filter);
}

/* Writes a model package holding only its description, named name: the
 * smallest package the face-action handle accepts (it serves nothing). The
 * description is the serialized meta message, written out by hand: version
 * 4.5.6 of 20261213, the name, type "test"; the package is a tar of it.
 * Returns 0 with the package's path in path. */
static int write_named_package(const char* name, char* path, size_t path_size) {
  static const unsigned char version[18] = {0x0A, 16,  0x08, 4,   0x10, 5,   0x18, 6,   0x22,
                                            8,    '2', '0',  '2', '6',  '1', '2',  '1', '3'};
  unsigned char meta[128];
  unsigned char block[512];
  const size_t name_size = strlen(name);
  size_t meta_size = 0;
  unsigned sum = 0;
  size_t i;
  int fd;
  FILE* file;
  int ok;
  /* With 64 letters the description is 18 + 2 + 64 + 6 = 90 bytes, which fits meta and a single
     tar block. The limit also keeps the length within the one byte written for it below. */
  if (name_size > 64) return -1;
  memcpy(meta, version, sizeof(version));
  meta_size = sizeof(version);
  meta[meta_size++] = 0x12;
  meta[meta_size++] = (unsigned char)name_size;
  memcpy(meta + meta_size, name, name_size);
  meta_size += name_size;
  /* Six bytes are copied, so the literal's own terminator stays out of the description. */
  memcpy(meta + meta_size, "\x1a\x04test", 6);
  meta_size += 6;

  /* Header fields not written below must be zero, and the checksum covers them as well. */
  memset(block, 0, sizeof(block));
  strcpy((char*)block, "meta.conf.bin");
  snprintf((char*)block + 100, 8, "%07o", 0644);
  snprintf((char*)block + 108, 8, "%07o", 0);
  snprintf((char*)block + 116, 8, "%07o", 0);
  /* Octal text with its NUL fills the 12 bytes. For the name M_Eyeball the description has 18 + 2
     + 9 + 6 = 35 bytes, written as 00000000043. */
  snprintf((char*)block + 124, 12, "%011lo", (unsigned long)meta_size);
  snprintf((char*)block + 136, 12, "%011o", 0);
  block[156] = '0';
  memcpy(block + 257, "ustar", 6);
  memcpy(block + 263, "00", 2);
  /* The checksum field counts as eight spaces in its own sum, so this and the loop must follow
     every other field. The digits and NUL written afterwards leave the last space standing. */
  memset(block + 148, ' ', 8);
  for (i = 0; i < sizeof(block); ++i) sum += block[i];
  snprintf((char*)block + 148, 8, "%06o", sum);

  /* path must be writable, as mkstemp puts the final name into it for the caller. Should the text
     be cut to path_size, it no longer ends in the X's, mkstemp fails and the function returns -1. */
  snprintf(path, path_size, "%s/dz_probe_XXXXXX", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  fd = mkstemp(path);
  if (fd < 0) return -1;
  file = fdopen(fd, "wb");
  /* Once fdopen succeeds the stream owns the descriptor and fclose closes it; only here must it be
     closed by hand. */
  if (file == NULL) {
    close(fd);
    return -1;
  }
  ok = fwrite(block, 1, sizeof(block), file) == sizeof(block);
  /* The header is already written, so its buffer is used again as the data block: 35 bytes of
     description would be followed by 477 zeros of padding. */
  memset(block, 0, sizeof(block));
  memcpy(block, meta, meta_size);
  ok &= fwrite(block, 1, sizeof(block), file) == sizeof(block);
  /* Two zero blocks mark the end of a tar, which makes the file four blocks, 2048 bytes, long. */
  memset(block, 0, sizeof(block));
  ok &= fwrite(block, 1, sizeof(block), file) == sizeof(block);
  ok &= fwrite(block, 1, sizeof(block), file) == sizeof(block);
  /* Buffered data may reach the disk only now, so a failed close counts as a failed write. &= does
     not short-circuit, so the file is closed even after an earlier write failed. */
  ok &= fclose(file) == 0;
  return ok ? 0 : -1;
}

/* A list of one package that opens and one that does not: the handle is made
 * from the good one, in either order; only missing packages make none. */
static void probe_sub_models(void) {
  char good[512];
  const char* lists[2][2];
  const char* missing[2] = {"/nonexistent/a.model", "/nonexistent/b.model"};
  du_zadero_handle_t handle = NULL;
  int k;
  /* Without the good package the lists below mean nothing, so the failure is recorded and the
     probe ends. */
  if (write_named_package("M_Eyeball", good, sizeof(good)) != 0) {
    printf("FAILED: cannot write a package\n");
    g_failed = 1;
    return;
  }
  /* The same pair in both orders, so that neither stopping at a bad first entry nor letting a bad
     last entry decide the result goes unnoticed. */
  lists[0][0] = good;
  lists[0][1] = "/nonexistent/model.pkg";
  lists[1][0] = "/nonexistent/model.pkg";
  lists[1][1] = good;
  for (k = 0; k < 2; ++k) {
    /* Cleared so that the handle destroyed in the previous pass cannot satisfy the check below. */
    handle = NULL;
    expect_code("one good and one missing package",
                du_zadero_human_action_create_with_sub_models(lists[k], 2, 1u << 16, &handle),
                DU_ZADERO_OK);
    expect_true("one good package makes a handle", handle != NULL);
    if (handle != NULL) {
      /* A non-null pointer alone proves little; reset has to accept it as a handle. */
      expect_code("the handle is live", du_zadero_human_action_reset(handle), DU_ZADERO_OK);
      du_zadero_human_action_destroy(handle);
    }
  }
  /* Still holds the value of a destroyed handle after the loop, so it is cleared for the null
     check to speak of this call. */
  handle = NULL;
  expect_code("only missing packages",
              du_zadero_human_action_create_with_sub_models(missing, 2, 1u << 16, &handle),
              DU_ZADERO_E_FILE_NOT_FOUND);
  expect_true("only missing packages make no handle", handle == NULL);
  /* Both passes open the file by its path, so it can go only after the last of them. */
  unlink(good);
}

int main(void) {
  /* The context must be current before the probes, which create textures and render handles in it.
     Without one nothing else is run. */
  if (outside_make_context_current() != 0) {
    printf("FAILED: no GL context\n");
    return 1;
  }
  probe_handles();
  probe_inputs();
  probe_enum_arguments();
  probe_sub_models();
  if (!g_failed) printf("all checks passed\n");
  return g_failed;
}
