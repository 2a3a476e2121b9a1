/*
 * Depending on a build macro, gives either an empty watcher or one that halts the run at a chosen
 * output step, as environment variables direct. The same macro adds a start-up step that can make
 * a worker thread's start fail.
 */
#include "OutputPause.h"

#ifdef ZYN_RUN_PAUSE_HOOK
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "HeldSignals.h"
#include "zynhost/Hooks.h"
#endif

namespace zynrun {

#ifdef ZYN_RUN_PAUSE_HOOK
namespace {

// Set before main, so before the first domain starts the host's workers.
const bool g_workerStartFails = [] {
  const char* n = std::getenv("ZYN_RUN_FAIL_WORKER_START");
  if (n != nullptr) {
    zynhost::failAt(zynhost::Operation::StartWorker, static_cast<unsigned>(std::stoul(n)));
  }
  return n != nullptr;
}();

}  // namespace

OutputWatcher outputPause() {
  const char* after = std::getenv("ZYN_RUN_PAUSE_AFTER");
  const char* paused = std::getenv("ZYN_RUN_PAUSED_FILE");
  if (after == nullptr || paused == nullptr) {
    return {};
  }
  const std::string text(after);
  const std::size_t colon = text.find(':');
  // "renamed:2" gives Renamed and the count 2; any other word before the colon means Written.
  const OutputStep step =
      text.substr(0, colon) == "renamed" ? OutputStep::Renamed : OutputStep::Written;
  const std::size_t count = std::stoul(text.substr(colon + 1));
  return [step, count, file = std::string(paused)](OutputStep now, std::size_t done) {
    if (now != step || done != count) {
      return;
    }
    // The temporary stream closes at the end of this statement. The file must exist before the
    // loop, which takes its absence as the signal to go on.
    std::ofstream(file) << "paused\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (HeldSignals::arrived() == 0 && std::filesystem::exists(file) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
}
#else
OutputWatcher outputPause() { return {}; }
#endif

}  // namespace zynrun
