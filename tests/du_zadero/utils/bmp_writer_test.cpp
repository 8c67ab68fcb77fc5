#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "du_zadero_utils.h"
#include "utils/bmp_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string temp_bmp(const char* name) {
  return testing::TempDir() + "dz_bmp_" + std::to_string(::getpid()) + "_" + name + ".bmp";
}

Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t u32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(BmpWriter, OnePixelGolden) {
  const std::string path = temp_bmp("1x1");
  const unsigned char bgr[3] = {10, 20, 30};
  ASSERT_EQ(dovoradad::save_bgr_to_bmp(1, 1, bgr, path.c_str()), 1);
  const Bytes file = read_all(path);
  const Bytes expected = {
      'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
      40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
      4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // info header
      10, 20, 30, 0};                                             // pixel and padding
  EXPECT_EQ(file, expected);
  std::remove(path.c_str());
}

TEST(BmpWriter, RowsBottomUpAndByteOrders) {
  // 4 x 2 RGBA: row 0 red, row 1 blue; no padding needed for width 4.
  Bytes rgba;
  for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {255, 0, 0, 9});
  for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {0, 0, 255, 9});
  const std::string path = temp_bmp("4x2");
  ASSERT_EQ(dovoradad::save_rgba_to_bmp(4, 2, rgba.data(), path.c_str()), 1);
  const Bytes file = read_all(path);
  ASSERT_EQ(file.size(), 54u + 24u);
  EXPECT_EQ(u32(file, 18), 4u);
  EXPECT_EQ(u32(file, 22), 2u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 57), (Bytes{255, 0, 0}));  // blue row first
  EXPECT_EQ(Bytes(file.begin() + 66, file.begin() + 69), (Bytes{0, 0, 255}));  // then red

  // Distinct pixels: each is read three bytes after the one before.
  const unsigned char rgb4[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(dovoradad::save_rgb_to_bmp(4, 1, rgb4, path.c_str()), 1);
  const Bytes one_row = read_all(path);
  EXPECT_EQ(one_row.size(), 66u);
  EXPECT_EQ(Bytes(one_row.begin() + 54, one_row.end()),
            (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
  // BGRA: four bytes a pixel, the fourth dropped.
  const unsigned char bgra2[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(dovoradad::save_bgra_to_bmp(2, 1, bgra2, path.c_str()), 1);
  const Bytes bgra_row = read_all(path);
  EXPECT_EQ(Bytes(bgra_row.begin() + 54, bgra_row.end()), (Bytes{1, 2, 3, 5, 6, 7, 0, 0}));
  std::remove(path.c_str());
}

TEST(BmpWriter, GreyRecordUsesStride) {
  unsigned char grey[2 * 4] = {5, 6, 99, 99, 7, 8, 99, 99};
  gx_image_t image{grey, GX_PIX_FMT_GRAY8, 2, 2, 4, 0.0};
  const std::string path = temp_bmp("grey");
  ASSERT_EQ(dovoradad::save_image_to_bmp(&image, path.c_str()), 1);
  const Bytes file = read_all(path);
  ASSERT_EQ(file.size(), 54u + 16u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 60), (Bytes{7, 7, 7, 8, 8, 8}));
  EXPECT_EQ(Bytes(file.begin() + 62, file.begin() + 68), (Bytes{5, 5, 5, 6, 6, 6}));
  std::remove(path.c_str());
}

TEST(BmpWriter, Refusals) {
  du_zadero_set_log_level(5);
  unsigned char px[4] = {0};
  gx_image_t nv12{px, GX_PIX_FMT_NV12, 2, 2, 2, 0.0};
  EXPECT_EQ(dovoradad::save_image_to_bmp(&nv12, temp_bmp("nv12").c_str()), 0);
  EXPECT_EQ(dovoradad::save_image_to_bmp(nullptr, temp_bmp("null").c_str()), 0);
  // Grey records: rows shorter than the width, or no pixels at all.
  gx_image_t grey{px, GX_PIX_FMT_GRAY8, 2, 2, 1, 0.0};
  EXPECT_EQ(dovoradad::save_image_to_bmp(&grey, temp_bmp("grey_stride").c_str()), 0);
  grey = gx_image_t{nullptr, GX_PIX_FMT_GRAY8, 2, 2, 2, 0.0};
  EXPECT_EQ(dovoradad::save_image_to_bmp(&grey, temp_bmp("grey_null").c_str()), 0);
  EXPECT_EQ(dovoradad::save_bgr_to_bmp(1, 1, px, "/nonexistent-dir/x.bmp"), 0);
  EXPECT_EQ(dovoradad::save_bgr_to_bmp(0, 1, px, temp_bmp("empty").c_str()), 0);
  // A full device makes the writes fail: reported, not success.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(dovoradad::save_bgr_to_bmp(1, 1, px, "/dev/full"), 0);
  }
  // A pipe without a reader is refused, not waited on: the write runs on a
  // thread and the read end opens once it started, so a writer that waited
  // ends and the test fails on the result.
  const std::string fifo = temp_bmp("fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int saved = -1;
  std::thread writer([&] { saved = dovoradad::save_bgr_to_bmp(1, 1, px, fifo.c_str()); });
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  EXPECT_EQ(saved, 0);
  if (reader >= 0) close(reader);
  std::remove(fifo.c_str());
  du_zadero_set_log_level(3);
}

}  // namespace
