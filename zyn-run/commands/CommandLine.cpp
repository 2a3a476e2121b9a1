/*
 * Turns the arguments into option structs, loads the plugin modules, runs the one chosen command
 * and maps whatever it throws to a message and an exit status. CLI11 writes parsed values straight
 * into the local variables bound here, so these have to outlive the parse. Modules are loaded only
 * after parsing succeeds, so asking for help or mistyping an option loads nothing.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "BenchCommand.h"
#include "ListCommand.h"
#include "PluginModules.h"
#include "RunCommand.h"
#include "StandardOutput.h"
#include "UserError.h"
#include "Wording.h"
#include "zynhost/DomainThreads.h"

namespace zynrun {
namespace {

constexpr int kExitFailure = 1;

// Messages are printed on one line whatever they hold.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Hands status back so that a handler can report and return in one statement. Messages go to
// standard error, apart from the results on standard output.
int reportError(const std::string& message, int status) {
  std::cerr << "zyn-run: " << oneLine(message) << std::endl;
  return status;
}

// Accepts the --threads values that the host's dispatch takes; the message names the limit.
// Checked on the text, before it becomes a number that could wrap.
CLI::Validator threadsCheck() {
  // A CLI11 validator accepts by returning an empty string; any other text is the error message.
  // The last argument is the range that the help shows.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (zynhost::threadRequestFrom(text)) {
          return {};
        }
        const std::string limit = std::to_string(zynhost::kMaxRequestedThreads);
        return "--threads takes a count from 0 (all cores) to " + limit +
               ", the most the host's dispatch supports; not " + inQuotes(text);
      },
      "0.." + std::to_string(zynhost::kMaxRequestedThreads));
}

// Accepts a whole number from 1 to the largest unsigned value, written in digits alone (not
// "1e3" or "2.5"); the message says what the option counts.
CLI::Validator wholeNumberCheck(const std::string& what) {
  constexpr unsigned kLargest = std::numeric_limits<unsigned>::max();
  // The lambda holds its own copy of what, because the option keeps the validator after this
  // function has returned.
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        // The largest value, 4294967295, has ten digits. Longer text is refused first, so
        // std::stoull cannot overflow; 4294967296 passes this test and fails the comparison below.
        // Leading zeros count towards the ten.
        const bool digits =
            !text.empty() && text.size() <= 10 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits && std::stoull(text) >= 1 && std::stoull(text) <= kLargest) {
          return {};
        }
        return "needs a whole number of " + what + " from 1 to " + std::to_string(kLargest) +
               " in digits, not " + inQuotes(text);
      },
      "1.." + std::to_string(kLargest));
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  CLI::App app(
      "Loads task plugin modules, lists what they register, runs their kernels on "
      "jobs and benchmarks them.",
      "zyn-run");
  app.set_version_flag("--version", "zyn-run " ZYN_VERSION);
  app.require_subcommand(1);
  // Lets an option that a subcommand does not know reach the main program, so --plugin may also
  // follow the command's name. Subcommands take this setting over when they are created, so it has
  // to come before they are added.
  app.fallthrough();
  std::vector<std::string> plugins;
  app.add_option("--plugin", plugins,
                 "Plugin module to load (repeatable). Without it, the module built beside "
                 "zyn-run. ZYN_PLUGIN_PATH, a colon-separated list of modules or folders of "
                 "modules, adds more.")
      ->type_name("PATH");

  bool listJson = false;
  CLI::App* list = app.add_subcommand(
      "list", "Show every plugin, its implementations and their kernels' parameters.");
  list->add_flag("--json", listJson, "Print one JSON object.");

  RunOptions run;
  CLI::App* runCommand = app.add_subcommand("run", "Run one job file and write its outputs.");
  runCommand->add_option("JOB", run.job, "The job file (JSON).")->required();
  runCommand
      ->add_option("--threads", run.threads,
                   "Threads that a job's domain may be split over (0, the default: all cores; "
                   "more than the cores are capped at the cores).")
      ->capture_default_str()
      ->check(threadsCheck());
  runCommand->add_flag("--json", run.json,
                       "Print the summary as one JSON object, with the values of the buffers "
                       "that have no output file.");
  bool noSync = false;
  runCommand->add_flag("--no-sync", noSync,
                       "Do not sync the outputs to their device (for scratch data: a crash of "
                       "the system soon after the run may then lose them).");

  BenchOptions bench;
  CLI::App* benchCommand = app.add_subcommand(
      "bench", "Time implementations on synthetic data beside a memory-bandwidth reference.");
  benchCommand
      ->add_option("--impl", bench.implementations,
                   "Implementation to time (repeatable; default: all).")
      ->type_name("NAME");
  // Sizes given here replace the default pair; they are not added to it.
  benchCommand->add_option("--n", bench.sizes, "Elements per run (repeatable).")
      ->capture_default_str()
      ->check(wholeNumberCheck("elements"));
  benchCommand->add_option("--threads", bench.threads, "Threads (0, the default: all cores).")
      ->capture_default_str()
      ->check(threadsCheck());
  benchCommand->add_option("--repeat", bench.repeat, "Timed runs per size; the median is shown.")
      ->capture_default_str()
      ->check(wholeNumberCheck("runs"));
  benchCommand
      ->add_option("--align", bench.align,
                   "Alignment of every buffer in bytes: 64, or 16 as malloc and NumPy give arrays.")
      ->capture_default_str()
      ->check(CLI::IsMember({16, 64}));
  benchCommand->add_flag("--json", bench.json, "Print one JSON object a line.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as exceptions too, with exit code 0. app.exit prints
    // their text and returns that 0.
    if (error.get_exit_code() == 0) {
      return app.exit(error);
    }
    // The message echoes the command line, which may hold control characters.
    return reportError(printable(error.what()) + " (see zyn-run --help)", kExitBadInput);
  }

  // The flag is negative and the option positive, so the value can be set only once parsing is
  // done.
  run.sync = !noSync;
  try {
    // The object is named so that it lives until the command has finished. std::getenv gives null
    // for an unset variable, which the constructor takes as an empty list.
    const PluginModules modules(plugins, std::getenv("ZYN_PLUGIN_PATH"));
    // Exactly one subcommand is required, so one of these branches runs.
    if (list->parsed()) {
      listPlugins(std::cout, listJson);
    } else if (runCommand->parsed()) {
      runJob(run);
    } else if (benchCommand->parsed()) {
      runBench(bench, std::cout, std::cerr);
    }
    return 0;
  } catch (const UserError& error) {
    // Handlers are tried from the top, so the general std::exception has to stay last. Only a
    // UserError gives the status for bad input.
    return reportError(error.what(), kExitBadInput);
  } catch (const StandardOutputError& error) {
    return reportError(error.what(), kExitFailure);
  } catch (const std::bad_alloc&) {
    // The exception's own text would say little to a user, so the message suggests what to change.
    return reportError("error: not enough memory for the data (a smaller --n or job helps)",
                       kExitFailure);
  } catch (const std::exception& error) {
    return reportError(std::string("error: ") + error.what(), kExitFailure);
  }
}

}  // namespace zynrun
