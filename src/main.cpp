// The program's entry: one conversion, as the command line asks.
#include "main/runSequence.h"

int main(int argc, char** argv) { return prestal::runSequence(argc, argv); }
