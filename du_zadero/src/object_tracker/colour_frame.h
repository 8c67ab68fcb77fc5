// The colours of a caller's frame as the tracker's colour rules read them.
// A packed colour frame is read as it is. A 4:2:0 frame (I420, NV12, NV21:
// what most cameras hand over) carries its colours in its chroma planes:
// it is turned into packed BGR the first time a rule asks for its colours
// in a call, so that a target marked and followed in it is told apart from
// a look-alike of another colour as in a BGR frame. Grey frames, and 4:2:0
// frames of an odd side (their chroma does not cover the frame), have no
// colours: they read as grey.
#pragma once

#include <cstdint>
#include <memory>

namespace dovoradad {

class ColourFrame {
 public:
  ColourFrame(const unsigned char* image, int pixel_format, int width, int height, int stride);

  // The frame in a packed colour layout, or the caller's frame in its own
  // format where it has no colours (the colour rules then find none).
  const unsigned char* pixels();
  int format();
  int stride();
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void convert();

  const unsigned char* image_;
  int format_, width_, height_, stride_;
  bool chroma_ = false;  // a 4:2:0 frame whose colours can be read
  bool converted_ = false;
  std::unique_ptr<unsigned char[]> bgr_;
};

}  // namespace dovoradad
