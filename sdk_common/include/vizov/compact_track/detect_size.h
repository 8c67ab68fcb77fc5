// Detection-size codes: a single bit choosing the longer side of the image
// the detector gets, and how the creation flags of a tracker handle carry it.
#pragma once

namespace vizov {

// Creation flags beside the size bits.
constexpr unsigned kTrackerFlagTwoThread = 0x10000u;  // TrackerTwoThread, else TrackerSimple
constexpr unsigned kTrackerFlagSlotDeadline = 0x100000u;  // with two threads: slot strategy

// Longer side for codes 2, 4, 8, 16, 32, 64, 128 (320 to 1280 pixels); 0 for
// every other code, meaning no resize.
int DetectSizeLongerSide(int code);
// The first size bit set, tested in the order 0x80, 0x08, 0x02, 0x04, 0x10,
// 0x20, 0x40; 0 when none is.
int DetectSizeFromFlags(unsigned flags);

}  // namespace vizov
