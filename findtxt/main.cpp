/*
 * Passes the arguments after the program's name to run, then finishes with 0.
 */
#include "findtxt/run.h"

int main(int argc, char **argv) {
  findtxt::run(argc - 1, argv + 1);
  dos::finish(0);
}
