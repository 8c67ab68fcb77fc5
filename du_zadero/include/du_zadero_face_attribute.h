/* Face attributes of faces the application already tracked: age, gender,
 * attractiveness, glasses, smile, mask, skin, eye and mouth state, beard and
 * emotion, as labelled records or as 32 floats per face. A handle is
 * independent of the human-action and effect handles and of GL; one thread
 * at a time uses it, and its results stay valid until its next detect call
 * or its destruction. */
#ifndef DU_ZADERO_FACE_ATTRIBUTE_H
#define DU_ZADERO_FACE_ATTRIBUTE_H

#include "du_zadero_human_action.h"

typedef struct du_zadero_attribute_t {
  char category[32]; /* e.g. "age", "skin"; at most 31 characters */
  char label[32];    /* e.g. "23", "smile", "none"; at most 31 characters */
  float score;
} du_zadero_attribute_t;

typedef struct du_zadero_attributes_t {
  du_zadero_attribute_t* p_attributes; /* owned by the handle */
  int attribute_count;
} du_zadero_attributes_t;

/* Float form, per face (face i at 32 * i): 0 age, 1 gender (the score of
 * male: 1 minus that of a "female" record), 2 attractive, 3 and 4 glasses
 * (second and third class), 5 smile, 6 mask, 7 eye, 8 mouth,
 * 9 beard, 10-12 skin classes, 13 and 14 emotion classes 0 and 1,
 * 15 confused, 16-20 emotion classes 3-7, 21 squint, 22 scream, 23-31 zero.
 * These class numbers are those of a network that answers every attribute
 * at once. A package of labelled categories fills a slot from the record of
 * its category instead: 0 the age record's number, 5 the smile degree, and
 * for the emotion only the slot of the record's label, with its score (13
 * negative, 14 calm or angry, 16 disgust, 17 happy, 18 sad, 19 scared, 20
 * surprise); the other emotion slots stay 0, whatever the order of the
 * package's emotion classes. */
#define DU_ZADERO_FACE_ATTRIBUTE_FLOATS 32

/* Results: 0; -1 for a null argument, a buffer length below 1, a frame past
 * the frame limit, a stride too short for a row (0 too: rows are read at
 * it) or faces null with face_count above 0; -2 for a null or destroyed handle; -6 for a format
 * outside 0-7 (the float format too) or grey input with faces to analyse;
 * package codes as the loader gives them (-7 no file, -8 no attribute
 * package). A create that gets past its argument checks sets *handle to
 * null first, so a failed one leaves null there. The float entries check
 * image and attributes before the handle (-1 for a null one whatever the
 * handle). A face_count of 0 or below analyses nothing and answers 0. */
DU_ZADERO_API int du_zadero_face_attribute_create(const char* model_path,
                                                  du_zadero_handle_t* handle);
/* The bytes are read during the call only: the buffer may be freed once it
 * returns. */
DU_ZADERO_API int du_zadero_face_attribute_create_from_buffer(const unsigned char* buffer,
                                                              int length,
                                                              du_zadero_handle_t* handle);
DU_ZADERO_API void du_zadero_face_attribute_destroy(du_zadero_handle_t handle);
/* faces: face_count 106-point records; *attributes: face_count records. */
DU_ZADERO_API int du_zadero_face_attribute_detect(du_zadero_handle_t handle,
                                                  const unsigned char* image,
                                                  gx_pixel_format pixel_format, int width,
                                                  int height, int stride,
                                                  const du_zadero_106_t* faces, int face_count,
                                                  du_zadero_attributes_t** attributes);
DU_ZADERO_API int du_zadero_face_attribute_detect2(du_zadero_handle_t handle,
                                                   const unsigned char* image,
                                                   gx_pixel_format pixel_format, int width,
                                                   int height, int stride,
                                                   const du_zadero_face_t* faces, int face_count,
                                                   du_zadero_attributes_t** attributes);
/* *attributes: 32 x face_count floats. A call that analysed the faces hands
 * them out whatever its result: when a face fails, its code is returned, the
 * faces before it keep their floats and it and the faces after it are 0. A
 * call refused before analysing (a null argument, a bad handle or frame,
 * grey input, faces null with face_count above 0) leaves *attributes as it
 * was. The records of detect and detect2 are handed out on success only. */
DU_ZADERO_API int du_zadero_face_attribute_detect_ext(du_zadero_handle_t handle,
                                                      const unsigned char* image,
                                                      gx_pixel_format pixel_format, int width,
                                                      int height, int stride,
                                                      const du_zadero_106_t* faces,
                                                      int face_count, float** attributes);
DU_ZADERO_API int du_zadero_face_attribute_detect_ext2(du_zadero_handle_t handle,
                                                       const unsigned char* image,
                                                       gx_pixel_format pixel_format, int width,
                                                       int height, int stride,
                                                       const du_zadero_face_t* faces,
                                                       int face_count, float** attributes);

#endif
