/*
 * Passes the arguments after the program name to run, its result to dos::finish.
 */
#include "swaptxt/run.h"

int main(int argc, char **argv) {
  dos::finish(swaptxt::run(argc - 1, argv + 1));
}
