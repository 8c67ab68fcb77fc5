// The demos' files: the picture a user names read as its bytes, and a
// reason, never an exception, for a path that names no readable file (a
// folder among them: it opens and only its read fails), nor a wait or a read
// without end for one that names no regular file; a file written whole
// or not at all, with the reason (a write that fails part way, as on a full
// disk, leaves no truncated file); a PNG encoded as it reads back, and one
// larger than the encoder takes refused before it starts.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "picture_file.h"

namespace {

TEST(DemoPictureFile, ReadsBytesOrSaysWhyNot) {
  char folder_template[] = "/tmp/demo_picture_file_XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::vector<unsigned char> content = {0x89, 'P', 'N', 'G', 0, 1, 2, 255};
  const std::string file = folder + "/picture.png", empty = folder + "/empty.png",
                    inner = folder + "/inner.png";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), out), content.size());
  std::fclose(out);
  out = std::fopen(empty.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fclose(out);
  ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);

  struct Case {
    std::string path;
    bool read;
    std::vector<unsigned char> bytes;
    std::string why;
  };
  std::vector<Case> cases = {
      {file, true, content, ""},
      {empty, true, {}, ""},
      {folder, false, {}, std::strerror(EISDIR)},
      {inner, false, {}, std::strerror(EISDIR)},
      {folder + "/missing.png", false, {}, std::strerror(ENOENT)},
      {file + "/below_a_file.png", false, {}, std::strerror(ENOTDIR)},
  };
  // A file that gives fewer bytes than its size says, as one cut short
  // while it is read does: sysfs files say a page and give a line.
  const std::string short_file = "/sys/devices/system/cpu/online";
  struct stat info {};
  if (::stat(short_file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 64)
    cases.push_back({short_file, false, {}, "it was cut short while it was read"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<unsigned char> bytes = {7};
    std::string why;
    EXPECT_EQ(demo_photo::ReadPictureFile(c.path, bytes, why), c.read);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(why, c.why);
  }
  std::remove(file.c_str());
  std::remove(empty.c_str());
  ::rmdir(inner.c_str());
  ::rmdir(folder.c_str());
}

// What is not a regular file is refused before a byte is read: a pipe
// nobody writes to held the demo in its open for ever, a device without end
// (/dev/zero) was read to 2 GB and ended the demo with std::bad_alloc under
// a memory limit. A file is refused by its size without being read (the
// sparse one would be 2 GB of zeros); links name what they lead to.
TEST(DemoPictureFile, RefusesWhatIsNoRegularFileUnread) {
  char folder_template[] = "/tmp/demo_odd_picture_XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::string pipe = folder + "/pipe.png", sparse = folder + "/sparse.png",
                    loop = folder + "/loop.png", dangling = folder + "/dangling.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 0x80000000LL), 0);
  ::close(fd);
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  ASSERT_EQ(::symlink((folder + "/nowhere.png").c_str(), dangling.c_str()), 0);
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {pipe, "not a regular file (a pipe or a device)"},
      {"/dev/zero", "not a regular file (a pipe or a device)"},
      {"/dev/urandom", "not a regular file (a pipe or a device)"},
      {"/dev/null", "not a regular file (a pipe or a device)"},
      {sparse, "larger than 2 GB"},
      {loop, std::strerror(ELOOP)},
      {dangling, std::strerror(ENOENT)},
  };
  // Each refusal closes what it opened.
  const auto descriptors = [] {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return count;
  };
  const int open_before = descriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<unsigned char> bytes = {7};
    std::string why;
    auto read = std::async(std::launch::async, [&] { return demo_photo::ReadPictureFile(c.path, bytes, why); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits on the pipe";
      // A writer that comes and goes lets the waiting open through to an end.
      ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_FALSE(read.get());
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(why, c.why);
  }
  EXPECT_EQ(descriptors(), open_before);
  for (const std::string& path : {pipe, sparse, loop, dangling}) std::remove(path.c_str());
  ::rmdir(folder.c_str());
}

TEST(DemoPictureFile, WritesWholeOrLeavesNothing) {
  char folder_template[] = "/tmp/demo_written_file_XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::vector<unsigned char> content(20000, 0x5a);
  struct Case {
    std::string path;
    rlim_t largest;  // the file size limit while writing
    bool written;
    std::string why;
  };
  const Case cases[] = {
      {folder + "/whole.png", RLIM_INFINITY, true, ""},
      {folder + "/cut_short.png", 4096, false, std::strerror(EFBIG)},
      {folder + "/missing/picture.png", RLIM_INFINITY, false, std::strerror(ENOENT)},
      {folder, RLIM_INFINITY, false, std::strerror(EISDIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Past the limit a write fails with EFBIG once the signal it raises is
    // ignored, as a full disk fails it with ENOSPC.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit during = before;
    during.rlim_cur = std::min(c.largest, before.rlim_max);
    void (*const handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &during), 0);
    std::string why;
    const bool written = demo_photo::WriteDemoFile(c.path, content.data(), content.size(), why);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(why, c.why);
    std::vector<unsigned char> back;
    std::string read_why;
    if (c.written) {
      ASSERT_TRUE(demo_photo::ReadPictureFile(c.path, back, read_why)) << read_why;
      EXPECT_EQ(back, content);
      std::remove(c.path.c_str());
    } else if (c.path != folder) {
      struct stat left {};
      EXPECT_NE(::stat(c.path.c_str(), &left), 0) << "a file was left behind";
    }
  }
  ::rmdir(folder.c_str());
}

TEST(DemoPictureFile, WritesPngsTheEncoderTakes) {
  char folder_template[] = "/tmp/demo_written_png_XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  // A 3 x 2 picture in rows of 16 bytes (4 bytes past each row's pixels).
  std::vector<unsigned char> pixels(32);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(37 * i + 11);
  struct Case {
    int width, height, channels, stride;
    bool written;
  };
  const Case cases[] = {
      {3, 2, 4, 16, true},
      {3, 2, 1, 16, true},
      {1, 1, 4, 4, true},
      // The encoder's row buffer in int: 24576 x 24576 RGBA wraps it below
      // zero, 33000 x 33000 round to a small size it then overran.
      {24576, 24576, 4, 24576 * 4, false},
      {33000, 33000, 4, 33000 * 4, false},
      {33000, 33000, 1, 33000, false},
      {3, 2, 4, 8, false},  // rows closer than their pixels
      {1 << 30, 1, 4, 64, false},  // a row's bytes past int
      {0, 2, 4, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.channels));
    const std::string path = folder + "/picture.png";
    std::string why;
    ASSERT_EQ(demo_photo::WritePng(path, pixels.data(), c.width, c.height, c.channels, c.stride, why), c.written)
        << why;
    std::vector<unsigned char> bytes;
    std::string read_why;
    if (!c.written) {
      EXPECT_FALSE(demo_photo::ReadPictureFile(path, bytes, read_why)) << "a file was left behind";
      continue;
    }
    ASSERT_TRUE(demo_photo::ReadPictureFile(path, bytes, read_why)) << read_why;
    int w = 0, h = 0, n = 0;
    unsigned char* back = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(n, c.channels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * n; ++x)
        EXPECT_EQ(back[y * w * n + x], pixels[static_cast<size_t>(y) * c.stride + x]) << "at byte " << x << ", row " << y;
    stbi_image_free(back);
    std::remove(path.c_str());
  }
  ::rmdir(folder.c_str());
}

}  // namespace
