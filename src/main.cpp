/*
 * Hands the command line to run_oligotally and returns its result as the exit status.
 */
#include "oligotally.h"

int main(int argc, char** argv) { return run_oligotally(argc, argv); }
