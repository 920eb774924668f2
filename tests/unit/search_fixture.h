// A fresh working folder for the search tests, with fixture files opened
// through the real services layer as the run opens them.
#pragma once

#include "common/dos.h"
#include "findtxt/reader.h"
#include "tests/unit/layer_fixture.h"

#include <string>

namespace search_test {

class FileFolder : public layer_test::HostFolder {
protected:
  void TearDown() override {
    close_fixture();
    HostFolder::TearDown();
  }

  // Writes the file and opens it for the reader.
  void open_fixture(const char *name, const std::string &content) {
    close_fixture();
    make_file(name, content);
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
};

} // namespace search_test
