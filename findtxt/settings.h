// findtxt's settings: made while the options are read, unchanged afterwards.
#pragma once

#include "common/dos.h"

namespace findtxt {

enum class MatchMode { Any = 1, All = 2, NoneOf = 3, SomeNotAll = 4 };
enum class PauseMode { None = 0, Screen = 1, Wait = 2 };

struct Settings {
  bool case_insensitive = true;
  MatchMode match_mode = MatchMode::Any;
  PauseMode pause_mode = PauseMode::None;
  unsigned before_count = 0;
  unsigned after_count = 0;
  unsigned ring_size = 0; // 0, or 21 after "/W"
  dos::Handle output_list = dos::no_handle;
  dos::Handle list_file = dos::no_handle;
};

} // namespace findtxt
