// The face on the demo photograph for the face-effect demos, as a caller of
// the human-action calls gets it from the packages the build converts from
// the open networks: the 106 points of the face package, and the 134 extra
// points (eyelids, brows, lips) and both eyeballs (contour and centre) of
// the advanced face package.
#pragma once

#include <string>
#include <vector>

#include "demo.h"
#include "du_zadero_human_action.h"

// The demo face: its record and the point arrays the record points into.
struct DemoFace {
  du_zadero_face_t face{};
  std::vector<gx_pointf_t> extra = std::vector<gx_pointf_t>(134);
  std::vector<gx_pointf_t> contour = std::vector<gx_pointf_t>(38);
  std::vector<gx_pointf_t> centres = std::vector<gx_pointf_t>(2);
  gx_rect_t box{};
  // The other faces found on the picture (106 points each).
  std::vector<du_zadero_106_t> others;
  // Every face found, the target first, as an application draws on them:
  // the records point into `arrays` (each face's extra points, eyeball
  // contour and centres, empty when the face came without them).
  std::vector<du_zadero_face_t> all;
  std::vector<std::vector<gx_pointf_t>> arrays;
  // A detection of every face found (points into `all`).
  du_zadero_human_action_t detection() {
    du_zadero_human_action_t d{};
    d.p_face = all.data();
    d.face_count = static_cast<int>(all.size());
    return d;
  }
  DemoFace() = default;
  DemoFace(const DemoFace&) = delete;  // the face record points into it
  DemoFace& operator=(const DemoFace&) = delete;
};

// Finds the faces on an RGBA picture with the models in `models` (ERROR.txt
// there tells why they are missing), the most confident one the target.
// False, after a message on standard error naming `picture`, when there is
// none or the target comes without its extra and eyeball points: the demos
// place nothing without a face found on their own picture.
bool FindDemoFace(Demo& demo, const std::string& models, const std::vector<unsigned char>& rgba,
                  int width, int height, DemoFace& out, const std::string& picture);

// The demos' start: arguments [output folder] [photograph] [models folder]
// (defaults: the build's demo_out, the bundled photograph, the converted
// models), the picture read and its face found. False after a message.
bool StartFaceDemo(int argc, char** argv, Demo& demo, std::vector<unsigned char>& rgba, int& width,
                   int& height, DemoFace& face);
