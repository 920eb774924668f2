// findtxt's help.
#include "findtxt/usage.h"

#include "common/usage.h"

namespace findtxt {

// Passes the whole help to usage::write as one constant table: the banner, the text common to all
// systems, then two versions of the examples.
void write_usage() {
  // The last two strings show the same examples and must change together. The first puts patterns
  // and file specifications in single quotes, because a Unix shell would otherwise expand * and
  // drop the backslash; the second quotes only the pattern list that holds a space.
  static constexpr usage::Text text{
      banner,
      "Usage: findtxt [options] patterns [filespec ...]\n"
      "  /C          letters must match in the same case\n"
      "  /Ilistfile  take the file specifications from listfile\n"
      "  /Mmode      a hit: O any pattern (default), A all, NO none, NA some, not all\n"
      "  /Ooutlist   append the name of every file with hits to outlist\n"
      "  /Pmode      pause: S after every screenful, W after every hit block\n"
      "  /W[b[,a]]   show b lines before and a after each hit (5 when left out)\n"
      "  /?          show this help\n"
      "Up to ten patterns, separated by commas; * and ? are wildcards.\n"
      "Exit status: 0 when lines were reported, 1 when none were, 2 when any\n"
      "error message was written.\n"
      "\n"
      "Examples:\n",
      "  findtxt /W2,1 'ERROR,FAIL*FULL' '*.LOG' 'NOTES\\*.TXT'\n"
      "  findtxt /MA /OHITS.LST 'disk,drive D:' '*.LOG'\n"
      "\n"
      "The manual: man findtxt\n",
      "  findtxt /W2,1 ERROR,FAIL*FULL *.LOG NOTES\\*.TXT\n"
      "  findtxt /MA /OHITS.LST \"disk,drive D:\" *.LOG\n"
      "\n"
      "The manual: findtxt.txt, which comes with findtxt.exe\n",
  };
  usage::write(text);
}

} // namespace findtxt
