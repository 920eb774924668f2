// A fresh working folder for the tests of the services layer's files and
// names, set up with POSIX calls and read back the same way.
#pragma once

#include "common/dos.h"
#include "tests/unit/layer_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace layer_test {

class HostFolder : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/txtlayer-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    home_ = here;
    ASSERT_EQ(::chdir(name), 0);
  }

  void TearDown() override {
    EXPECT_EQ(::chdir(home_.c_str()), 0);
    std::error_code ignored;
    for (auto &entry : std::filesystem::recursive_directory_iterator(folder_, ignored))
      ::chmod(entry.path().c_str(), 0700);
    std::filesystem::remove_all(folder_, ignored);
  }

  // The folder as an absolute DOS path, ending in a backslash.
  std::string dos_folder() const {
    std::string path = folder_ + "/";
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  static void make_file(const std::string &name, const std::string &content, int mode = -1) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    if (mode >= 0) {
      ASSERT_EQ(::chmod(name.c_str(), static_cast<mode_t>(mode)), 0);
    }
  }

  static void make_dir(const std::string &name) { ASSERT_EQ(::mkdir(name.c_str(), 0755), 0); }

  // The whole content of a host file, or "<missing>".
  static std::string host_content(const std::string &name) {
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, n);
    ::close(fd);
    return content;
  }

  // The host names in a folder, in byte order.
  static std::vector<std::string> host_names(const std::string &dir = ".") {
    std::vector<std::string> names;
    DIR *stream = ::opendir(dir.c_str());
    if (stream == nullptr) return names;
    while (dirent *entry = ::readdir(stream)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
  }

  static int host_mode(const std::string &name) {
    struct stat status;
    return ::stat(name.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
  }

  static std::vector<std::string> found(const std::string &spec) { return found_names(spec); }
  static std::string read_through(const std::string &path) { return read_whole(path); }

  std::string folder_;
  std::string home_;
};

} // namespace layer_test
