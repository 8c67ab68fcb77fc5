// Reference pictures the package and scene picture decoders are checked
// against: JPEG files written and read with libjpeg (jpeg_kit.cpp) and CgBI
// PNGs written here from straight RGBA (cgbi_png.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dz_test {

// R, G, B bytes of width x height as a baseline JPEG of the given quality
// whose chroma is sampled at 1 / hSample across and 1 / vSample down.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb,
                                int hSample, int vSample, int quality);

// libjpeg's R, G, B decode (its default, smooth chroma upsampling). Meant
// for the kit's own files: libjpeg ends the program on bytes it refuses.
std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& jpeg, int* width, int* height);

// A decoder under test: the pixels (R, G, B or R, G, B, A as the check
// asks) and the size of a file, or no bytes when it refuses the file.
using PictureDecoder =
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& file, int* width, int* height)>;

// Grey pictures whose first two and last two columns are red, of several
// widths, in each chroma sampling (4:4:4, 4:2:2, 4:4:0, 4:2:0): the chroma
// changes between a row's first two and last two samples, where a decoder's
// edge handling shows. Each is
// decoded by `decode` and by libjpeg. "" when every channel of every pixel
// agrees within `tolerance`, else the first disagreement in words.
std::string JpegSamplingDisagreement(const PictureDecoder& decode, int tolerance);

// R, G, B, A bytes of width x height as a CgBI PNG: a CgBI chunk before the
// header, blue, green, red and alpha with the colours premultiplied, and a
// raw deflate stream without the zlib header and checksum.
std::vector<uint8_t> CgbiPng(int width, int height, const std::vector<uint8_t>& rgba);

// A picture of opaque, half, quarter and fully transparent pixels in three
// distinct colours as a CgBI PNG, decoded by `decode` into R, G, B, A. ""
// when the decode is the straight picture (alpha exact; colours, where alpha
// is not 0, within what premultiplied bytes keep), else the first
// disagreement in words.
std::string CgbiDisagreement(const PictureDecoder& decode);

}  // namespace dz_test
