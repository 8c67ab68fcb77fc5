// The cube demos' shared pieces: the unit cube (-1..1) as a glTF document
// (four vertices per face so every face keeps its own normal, material
// "paint"), the painted cube as a render object, and one frame over the
// photograph.
#pragma once

#include <string>
#include <vector>

#include "de3rido/de3rido.h"
#include "demo.h"

std::string CubeGltf();
// Makes the output folder and reads the photograph; false after a message.
bool OpenCubeDemo(const std::string& out_dir, const std::string& data_dir, Demo& demo,
                  std::vector<unsigned char>& photo, int& width, int& height);
// Writes the cube into the demo folder as `file` and loads it as a render
// object in one colour (a white picture lets the colour through; nothing to
// reflect); null after a reported failure.
gx_render_object_t* AddPaintedCube(Demo& demo, gx_render_handle_t* handle, const std::string& file,
                                   const float diffuse[4], const float ambient[4]);
// Updates and renders one frame over the photograph and writes it as `name`.
void RenderOverPhoto(Demo& demo, gx_render_handle_t* handle, const std::vector<unsigned char>& photo, int width,
                     int height, const char* name, const char* what);
