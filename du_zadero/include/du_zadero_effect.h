/* Effect interface: beauty types and the records of the effect handle. */
#ifndef DU_ZADERO_EFFECT_H
#define DU_ZADERO_EFFECT_H

#include "du_zadero_common.h"

/* Beauty controls of the effect handle, by group: 1xx base, 2xx reshape,
 * 3xx plastic, 4xx makeup, 501 filter, 6xx tone. 410 and 701 ... 711 (try-on
 * regions) and 801 (three-dimensional reshaping) are numbers without names. */
typedef enum {
  EFFECT_BEAUTY_BASE_WHITTEN = 101,
  EFFECT_BEAUTY_BASE_REDDEN = 102,
  EFFECT_BEAUTY_BASE_FACE_SMOOTH = 103,

  EFFECT_BEAUTY_RESHAPE_SHRINK_FACE = 201,
  EFFECT_BEAUTY_RESHAPE_ENLARGE_EYE = 202,
  EFFECT_BEAUTY_RESHAPE_SHRINK_JAW = 203,
  EFFECT_BEAUTY_RESHAPE_NARROW_FACE = 204,
  EFFECT_BEAUTY_RESHAPE_ROUND_EYE = 205,

  EFFECT_BEAUTY_PLASTIC_THINNER_HEAD = 301,
  EFFECT_BEAUTY_PLASTIC_THIN_FACE = 302,
  EFFECT_BEAUTY_PLASTIC_CHIN_LENGTH = 303,
  EFFECT_BEAUTY_PLASTIC_HAIRLINE_HEIGHT = 304,
  EFFECT_BEAUTY_PLASTIC_APPLE_MUSLE = 305,
  EFFECT_BEAUTY_PLASTIC_NARROW_NOSE = 306,
  EFFECT_BEAUTY_PLASTIC_NOSE_LENGTH = 307,
  EFFECT_BEAUTY_PLASTIC_PROFILE_RHINOPLASTY = 308,
  EFFECT_BEAUTY_PLASTIC_MOUTH_SIZE = 309,
  EFFECT_BEAUTY_PLASTIC_PHILTRUM_LENGTH = 310,
  EFFECT_BEAUTY_PLASTIC_EYE_DISTANCE = 311,
  EFFECT_BEAUTY_PLASTIC_EYE_ANGLE = 312,
  EFFECT_BEAUTY_PLASTIC_OPEN_CANTHUS = 313,
  EFFECT_BEAUTY_PLASTIC_BRIGHT_EYE = 314,
  EFFECT_BEAUTY_PLASTIC_REMOVE_DARK_CIRCLES = 315,
  EFFECT_BEAUTY_PLASTIC_REMOVE_NASOLABIAL_FOLDS = 316,
  EFFECT_BEAUTY_PLASTIC_WHITE_TEETH = 317,
  EFFECT_BEAUTY_PLASTIC_SHRINK_CHEEKBONE = 318,
  EFFECT_BEAUTY_PLASTIC_OPEN_EXTERNAL_CANTHUS = 319,
  EFFECT_BEAUTY_PLASTIC_SHRINK_JAWBONE = 320,
  EFFECT_BEAUTY_PLASTIC_SHRINK_ROUND_FACE = 321,
  EFFECT_BEAUTY_PLASTIC_SHRINK_LONG_FACE = 322,
  EFFECT_BEAUTY_PLASTIC_SHRINK_GODDESS_FACE = 323,
  EFFECT_BEAUTY_PLASTIC_SHRINK_NATURAL_FACE = 324,
  EFFECT_BEAUTY_PLASTIC_SHRINK_WHOLE_HEAD = 325,

  EFFECT_BEAUTY_MAKEUP_HAIR_DYE = 401,
  EFFECT_BEAUTY_MAKEUP_LIP = 402,
  EFFECT_BEAUTY_MAKEUP_CHEEK = 403,
  EFFECT_BEAUTY_MAKEUP_NOSE = 404,
  EFFECT_BEAUTY_MAKEUP_EYE_BROW = 405,
  EFFECT_BEAUTY_MAKEUP_EYE_SHADOW = 406,
  EFFECT_BEAUTY_MAKEUP_EYE_LINE = 407,
  EFFECT_BEAUTY_MAKEUP_EYE_LASH = 408,
  EFFECT_BEAUTY_MAKEUP_EYE_BALL = 409,
  EFFECT_BEAUTY_MAKEUP_EYE_PAINTING = 411,

  EFFECT_BEAUTY_FILTER = 501,

  EFFECT_BEAUTY_TONE_CONTRAST = 601,
  EFFECT_BEAUTY_TONE_SATURATION = 602,
  EFFECT_BEAUTY_TONE_SHARPEN = 603,
  EFFECT_BEAUTY_TONE_CLEAR = 604,
  EFFECT_BEAUTY_TONE_BOKEH = 605
} gx_effect_beauty_type;

/* One part of the three-dimensional face reshaping (272 bytes). */
typedef struct gx_effect_3d_beauty_part_t {
  char name[256]; /* NUL-terminated */
  int part_index;
  float strength;
  float strength_min; /* -1.0 when the part has a shape for negative values, else 0 */
  float strength_max; /* 1.0 */
} gx_effect_3d_beauty_part_t;

/* Try-on products: one region of a multi-region product (24 bytes). Colours
 * are on the 0..255 scale. */
typedef struct TryOnRegionParam {
  int areaIndex; /* face area of the materials it changes */
  float strength;
  float color[4]; /* R, G, B, A */
} TryOnRegionParam;

/* Room for regions in TryOnParam; set and get touch no more. */
#define TRYON_MAX_REGION_COUNT 8

/* The run-time parameters of a loaded try-on product (every field 4 bytes
 * wide). Fields a product does not use are neither read nor written. */
typedef struct TryOnParam {
  float color[4]; /* R, G, B, A, 0..255 */
  float strength;
  float lineWidthRatio; /* lip line */
  float midtone;        /* hair colour */
  float highlight;      /* hair colour, lipstick */
  int lipstickFinish;   /* lipstick: 0 creamy, 1 matte, 2 lustre, 3 frost, 4 metal */
  int regionCount;      /* written by get: the regions of contour, eye shadow, eye liner */
  TryOnRegionParam regions[TRYON_MAX_REGION_COUNT];
} TryOnParam;

#endif
