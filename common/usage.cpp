// The programs' help.
#include "common/usage.h"

#include "common/dos.h"

#include <cstring>

namespace usage {

bool asked_for(int count, char **args) {
  if (count == 1 && (std::strcmp(args[0], "--help") == 0 || std::strcmp(args[0], "--version") == 0))
    return true;
  // An empty argument ends the options too; with "A.TXT /?" the loop stops at i = 0, before "/?"
  // is compared.
  for (int i = 0; i < count && args[i][0] == '/'; ++i)
    if (std::strcmp(args[i], "/?") == 0) return true;
  return false;
}

void write(const Text &text) {
  dos::out_text(text.banner);
  dos::out_text(text.body);
  // Any shell other than cmd gets the POSIX tail.
  dos::out_text(dos::user_shell() == dos::Shell::cmd ? text.cmd_tail : text.posix_tail);
}

} // namespace usage
