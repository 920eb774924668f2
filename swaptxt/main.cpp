/*
 * Runs over the arguments and exits with 0 unless the run exited first.
 */
#include "swaptxt/run.h"

int main(int argc, char **argv) {
  swaptxt::run(argc - 1, argv + 1);
  dos::finish(0);
}
