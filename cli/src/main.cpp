/*
 * Hands the process arguments to run_main and returns its exit status.
 */
#include "entry.h"

int main(int argc, char** argv) { return sorvane::cli::run_main(argc, argv); }
