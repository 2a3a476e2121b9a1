// The command line of zyn-run: `zyn-run [--plugin PATH]... COMMAND ...` with the commands list,
// run and bench. Parses it, loads the plugin modules and runs the command.
#pragma once

namespace zynrun {

// The exit status: 0 on success, 2 for a mistake in the command line or the input, 1 for a
// failure of anything else.
int runCommandLine(int argc, char** argv);

}  // namespace zynrun
