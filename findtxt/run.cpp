// findtxt's command line and run.
#include "findtxt/run.h"

namespace findtxt {

Settings settings;

void run(int, char **) {
  dos::start(false);
  dos::out_text("\nFINDTXT - search text files for wildcard patterns V1.0\n"
                "Free software; no warranty.\n\n");
}

} // namespace findtxt
