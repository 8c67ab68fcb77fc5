/*
 * Writes small test JPEGs in memory with libjpeg, reads them back with it, and compares that
 * reading with a decoder under test. JpegSamplingDisagreement drives the flow: it paints a
 * picture, has EncodeJpeg compress it under each sampling, then gives the same bytes to DecodeJpeg
 * and to the caller's decoder. The yardstick is libjpeg's decode, not the painted picture, so
 * compression loss doesn't count as disagreement.
 */
#include "picture_kit.h"

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

namespace dz_test {

std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb,
                                int hSample, int vSample, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself and enlarge it as the
  // output grows.
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space already set, and fills in comp_info, so the sampling factors can only be
  // changed after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Luma carries the sampling factors; both chroma components stay at 1.
  info.comp_info[0].h_samp_factor = hSample;
  info.comp_info[0].v_samp_factor = vSample;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes out the last data and sets the final memory and size, so the copy into `out` must come
  // later. The buffer outlives the destroy call and is freed here by hand.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(memory, memory + size);
  std::free(memory);
  return out;
}

std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& jpeg, int* width, int* height) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  std::vector<uint8_t> rgb;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // Must stand between reading the header, which picks a default, and starting the decompression,
  // which fixes the output size.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  rgb.resize(static_cast<size_t>(*width) * *height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(info.output_scanline) * *width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rgb;
}

std::string JpegSamplingDisagreement(const PictureDecoder& decode, int tolerance) {
  const int height = 16;
  const int samplings[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  // An odd width leaves the last chroma sample covering a single column: 17 halved across gives 9
  // samples, the ninth for column 16 alone.
  for (const int width : {16, 17, 34}) {
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3, 128);
    for (int y = 0; y < height; ++y)
      for (int x : {0, 1, width - 2, width - 1}) {
        uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = 220;
        p[1] = p[2] = 30;
      }
    for (const auto& sampling : samplings) {
      const std::vector<uint8_t> jpeg =
          EncodeJpeg(width, height, picture, sampling[0], sampling[1], 95);
      int w = 0, h = 0, ow = 0, oh = 0;
      const std::vector<uint8_t> reference = DecodeJpeg(jpeg, &w, &h);
      const std::vector<uint8_t> ours = decode(jpeg, &ow, &oh);
      const std::string name = std::to_string(width) + " wide, luma sampled " +
                               std::to_string(sampling[0]) + " x " + std::to_string(sampling[1]);
      // Equal sizes are also what lets the loop below index both buffers with one `i`.
      if (ours.size() != reference.size() || ow != w || oh != h)
        return name + ": decoded " + std::to_string(ow) + " x " + std::to_string(oh) + " in " +
               std::to_string(ours.size()) + " bytes";
      for (size_t i = 0; i < ours.size(); ++i) {
        const int d = ours[i] > reference[i] ? ours[i] - reference[i] : reference[i] - ours[i];
        // Byte 100 of a 16 wide picture is pixel 33, reported as 1, 2 channel 1.
        if (d > tolerance)
          return name + ": pixel " + std::to_string(i / 3 % width) + ", " +
                 std::to_string(i / 3 / width) + " channel " + std::to_string(i % 3) + " is " +
                 std::to_string(ours[i]) + ", libjpeg " + std::to_string(reference[i]);
      }
    }
  }
  return "";
}

}  // namespace dz_test
