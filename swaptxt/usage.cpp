// swaptxt's help.
#include "swaptxt/usage.h"

#include "common/usage.h"

namespace swaptxt {

// The text has the banner, a shared body and two endings with the same examples: one quotes for a
// Unix shell and names the man page, the other uses double quotes and names a text file. Both go
// to usage::write; nothing here picks one.
void write_usage() {
  // A new example must be added to both endings, quoted for each.
  static constexpr usage::Text text{
      banner,
      "Usage: swaptxt [options] search replacement [filespec ...]\n"
      "  /C          letters match without regard to case\n"
      "  /Ilistfile  take the file specifications from listfile\n"
      "  /Q          ask before each change\n"
      "  /?          show this help\n"
      "In the search string ? matches any one character and \\? a literal ?.\n"
      "Each file keeps its original as its backup NAME.BAK and is written anew.\n"
      "Exit status: 0 when something was replaced, 1 when nothing was, 2 when\n"
      "any error message was written.\n"
      "\n"
      "Examples:\n",
      "  swaptxt 'drive D:' 'drive E:' 'NOTES\\*.TXT'\n"
      "  swaptxt /Q /C 'lpt?' PRN '*.LOG'\n"
      "\n"
      "The manual: man swaptxt\n",
      "  swaptxt \"drive D:\" \"drive E:\" NOTES\\*.TXT\n"
      "  swaptxt /Q /C lpt? PRN *.LOG\n"
      "\n"
      "The manual: swaptxt.txt, which comes with swaptxt.exe\n",
  };
  usage::write(text);
}

} // namespace swaptxt
