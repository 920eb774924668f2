// A fresh working folder for the search tests, with fixture files opened
// through the real services layer as the run opens them, and a search
// context whose reports the writer writes as the run without workers does.
#pragma once

#include "common/dos.h"
#include "findtxt/search.h"
#include "findtxt/writer.h"
#include "tests/unit/layer_fixture.h"

#include <memory>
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
    search_->reader.file = file_;
  }

  void close_fixture() {
    if (file_ == dos::no_handle) return;
    dos::close_file(file_);
    file_ = dos::no_handle;
  }

  // scan_file of the open fixture, its report written to standard output
  // with the pause mode and output list of the search's settings.
  void scan_open_fixture(const char *full_path) {
    writer_.paging.pause_mode = search_->settings.pause_mode;
    writer_.output_list = search_->settings.output_list;
    findtxt::write_through(writer_, search_->sink);
    findtxt::scan_file(*search_, file_);
    findtxt::write_sink(writer_, search_->sink, full_path);
  }

  findtxt::Settings &settings() { return search_->settings; }

  dos::Handle file_ = dos::no_handle;
  std::unique_ptr<findtxt::Search> search_ = std::make_unique<findtxt::Search>();
  findtxt::Writer writer_;
};

} // namespace search_test
