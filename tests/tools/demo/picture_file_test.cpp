// The demos' files: the picture a user names read as its bytes, and a
// reason, never an exception, for a path that names no readable file (a
// folder among them: it opens and only its read fails); a file written whole
// or not at all, with the reason (a write that fails part way, as on a full
// disk, leaves no truncated file).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  const Case cases[] = {
      {file, true, content, ""},
      {empty, true, {}, ""},
      {folder, false, {}, std::strerror(EISDIR)},
      {inner, false, {}, std::strerror(EISDIR)},
      {folder + "/missing.png", false, {}, std::strerror(ENOENT)},
      {file + "/below_a_file.png", false, {}, std::strerror(ENOTDIR)},
  };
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

}  // namespace
