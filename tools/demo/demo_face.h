// The face on the demo photograph for the makeup demos: the open face
// networks converted at build time find it and track its 106 points; the
// eyelid, brow, lip and eyeball points the dense makeup mesh needs as well
// are demo data: the standard face's points of each region carried onto the
// tracked face by the affine map that best takes the region's standard key
// points to the tracked ones.
#pragma once

#include <string>
#include <vector>

#include "cv_common_detection.h"
#include "demo.h"
#include "du_zadero_human_action.h"

// The demo face: tracked points plus the carried extra and eyeball points.
struct DemoFace {
  du_zadero_face_t face{};
  std::vector<gx_pointf_t> extra = std::vector<gx_pointf_t>(134);
  std::vector<gx_pointf_t> contour = std::vector<gx_pointf_t>(38);
  std::vector<gx_pointf_t> centres = std::vector<gx_pointf_t>(2);
  cv_rect_t box{};
  DemoFace() = default;
  DemoFace(const DemoFace&) = delete;  // the face record points into it
  DemoFace& operator=(const DemoFace&) = delete;
};

// Finds the face on an RGBA photograph with the models in `models`
// (ERROR.txt there tells why they are missing). False, after a message,
// when there is none.
bool FindDemoFace(Demo& demo, const std::string& models, const std::vector<unsigned char>& rgba,
                  int width, int height, DemoFace& out);

// The demos' start: arguments [output folder] [photograph] [models folder]
// (defaults: the build's demo_out, the bundled photograph, the converted
// models), the photograph read and its face found. False after a message.
bool StartFaceDemo(int argc, char** argv, Demo& demo, std::vector<unsigned char>& rgba, int& width,
                   int& height, DemoFace& face);
