// swaptxt's command line, name gathering and backups.
#include "swaptxt/run.h"

namespace swaptxt {

Settings settings;

void run(int, char **) {
  dos::start(true);
  dos::out_text("SWAPTXT - replace a string in text files V1.0\n"
                "Free software; no warranty.\n\n");
}

} // namespace swaptxt
