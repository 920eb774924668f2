// Threads started and waited for in a process that has committed files, so
// that the layer runs threads of its own that never return.
#include "common/dos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int outer_count = 8;

// An outer thread starts an inner one and waits for it; each marks its work
// done only after a pause, so that a join that returns early sees it undone.
// The marks are plain: only the joins order them before the checks.
struct Nest {
  dos::Thread outer, inner;
  bool outer_done = false, inner_done = false;
};

void pause_then_mark(void *context) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  *static_cast<bool *>(context) = true;
}

void start_and_join_inner(void *context) {
  Nest &nest = *static_cast<Nest *>(context);
  if (!dos::start_thread(nest.inner, pause_then_mark, &nest.inner_done)) return;
  dos::join_thread(nest.inner);
  nest.outer_done = nest.inner_done;
}

// Creates name with text and commits it to the end.
bool commit_file(const char *name, const char *text) {
  dos::Handle file = dos::create_file(name);
  return file != dos::no_handle && dos::write_text(file, text, std::strlen(text)) &&
         dos::begin_commit(file) && dos::end_commit(true) == dos::Commit::done;
}

TEST(Threads, AJoinWaitsForItsThreadAloneAfterCommits) {
  const std::string stem =
      "JOIN" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 10000);
  const std::string first = stem + ".TXT", second = stem + ".TX2";
  ASSERT_TRUE(commit_file(first.c_str(), "first\n"));
  ASSERT_TRUE(commit_file(second.c_str(), "second\n"));
  Nest nests[outer_count];
  int started = 0;
  for (Nest &nest : nests) started += dos::start_thread(nest.outer, start_and_join_inner, &nest);
  ASSERT_EQ(started, outer_count);
  for (Nest &nest : nests) dos::join_thread(nest.outer);
  for (const Nest &nest : nests) {
    EXPECT_TRUE(nest.inner_done);
    EXPECT_TRUE(nest.outer_done);
  }
  EXPECT_TRUE(dos::delete_file(first.c_str()));
  EXPECT_TRUE(dos::delete_file(second.c_str()));
}

} // namespace
