// A fresh working folder for the search tests, with fixture files opened
// through the real services layer.
#pragma once

#include "common/dos.h"
#include "findtxt/reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace search_test {

class FileFolder : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/txtsearch-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    home_ = here;
    ASSERT_EQ(::chdir(name), 0);
  }

  void TearDown() override {
    close_fixture();
    EXPECT_EQ(::chdir(home_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static void write_file(const char *name, const std::string &content) {
    std::FILE *f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
    ASSERT_EQ(std::fclose(f), 0);
  }

  static std::string read_file(const char *name) {
    std::string content;
    std::FILE *f = std::fopen(name, "rb");
    if (f == nullptr) return content;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      content.append(buffer, n);
    std::fclose(f);
    return content;
  }

  // Writes the file and opens it for the reader, as the run does.
  void open_fixture(const char *name, const std::string &content) {
    close_fixture();
    write_file(name, content);
    file_ = dos::open_read(name);
    ASSERT_NE(file_, dos::no_handle) << name;
    findtxt::reader.file = file_;
  }

  void close_fixture() {
    if (file_ == dos::no_handle) return;
    dos::close_file(file_);
    file_ = dos::no_handle;
  }

  dos::Handle file_ = dos::no_handle;

private:
  std::string folder_;
  std::string home_;
};

} // namespace search_test
