// Plain point records shared by the transforms, warps and contour code.
#pragma once

namespace imgbase {

struct Point2f {
  float x, y;
};
// Key points of the face records: x, y and a third value the image code ignores.
struct Point3f {
  float x, y, z;
};
struct Point2i {
  int x, y;
};
inline bool operator==(const Point2i& a, const Point2i& b) { return a.x == b.x && a.y == b.y; }

struct Rect {
  int x, y, width, height;
};

}  // namespace imgbase
