/* Quarter turns a frame needs before detection (clockwise). */
#pragma once

#ifndef CV_ORIENTATION_DEFINED
#define CV_ORIENTATION_DEFINED
typedef enum cv_orientation {
  CV_ORIENTATION_0 = 0,
  CV_ORIENTATION_90 = 1,
  CV_ORIENTATION_180 = 2,
  CV_ORIENTATION_270 = 3,
} cv_orientation;
#endif
