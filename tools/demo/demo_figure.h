// The figure (person) mask of a photograph from the converted open
// person-segmentation network (figure_segment.model in the demo's models
// folder) as a caller gets it: the figure entry of the human-action handle
// (image mode), one byte per pixel, 255 x the person's probability.
#pragma once

#include <string>
#include <vector>

// False, with the reason on stderr, when the package is missing or the
// engine gives no map; `rgba` is W x H x 4 bytes.
bool RealFigureMask(const std::string& models, const std::vector<unsigned char>& rgba, int W, int H,
                    std::vector<unsigned char>* mask);
