/*
 * Hands the arguments after the program name to the search and ends the process with its result.
 */
#include "findtxt/run.h"

int main(int argc, char **argv) {
  dos::finish(findtxt::run(argc - 1, argv + 1));
}
