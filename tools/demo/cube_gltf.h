// The demos' unit cube (-1..1) as a glTF document: four vertices per face
// so every face keeps its own normal, material "paint".
#pragma once

#include <string>

std::string CubeGltf();
