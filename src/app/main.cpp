/*
 * Passes the command line to run_oligotally and returns its result as exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return oligotally::run_oligotally(argc, argv); }
