// The figure (person) mask of a photograph from the converted open
// person-segmentation network (figure_segment.model in the demo's models
// folder) through the segmentation engine, as the figure kind makes it: one
// byte per pixel, 255 - 255 x the background probability.
#pragma once

#include <string>
#include <vector>

// False, with the reason on stderr, when the package is missing or the
// engine gives no map; `rgba` is W x H x 4 bytes.
bool RealFigureMask(const std::string& models, const std::vector<unsigned char>& rgba, int W, int H,
                    std::vector<unsigned char>* mask);
