// zyn-run, the command-line host of the zyn task plugins.
#include "CommandLine.h"

int main(int argc, char** argv) { return zynrun::runCommandLine(argc, argv); }
