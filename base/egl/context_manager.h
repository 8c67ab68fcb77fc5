// A process-wide GL context for applications that want one without managing
// it: one ES 2 context kept in a single slot. Nothing in the library uses it.
#pragma once

#include "gl/eagl_context.h"

namespace glimmerix {

class GXIOSContextManagerRoraziz {
 public:
  // Makes a new ES 2 context, keeps it in the slot (the one there before is
  // released) and returns it; null when none can be made.
  static dovoradad::EaglContext* createTheContext();
  // Makes the context current on the calling thread; false on failure.
  static bool setCurrentContext(const dovoradad::EaglContext* context);
  // Clears the calling thread's current context and releases the slot's.
  static void releastTheContext();
};

}  // namespace glimmerix
