// Reading the file a user names as the demos' picture: its bytes as they
// are, and a reason, never an exception, for a path that names no readable
// file (a folder among them: it opens and only its read fails).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
