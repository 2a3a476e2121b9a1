/*
 * Swaps signal dispositions for the lifetime of an object. The handler and the saved dispositions
 * live in globals, because a signal handler receives no object; a second live instance would
 * overwrite what the first one saved.
 */
#include "HeldSignals.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace zynrun {
namespace {

constexpr std::array<int, 5> kTermination = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

std::atomic<int> g_arrived{0};
std::array<struct sigaction, kTermination.size()> g_before{};
struct sigaction g_fileSizeBefore {};

extern "C" void recordSignal(int signal) {
  int none = 0;
  // Stores the signal only while g_arrived is still 0, so the first one wins. An atomic exchange
  // is all the handler does, as little else is allowed in one.
  g_arrived.compare_exchange_strong(none, signal);
}

}  // namespace

HeldSignals::HeldSignals() {
  g_arrived = 0;
  struct sigaction record {};
  record.sa_handler = recordSignal;
  record.sa_flags = SA_RESTART;
  sigfillset(&record.sa_mask);
  for (std::size_t i = 0; i < kTermination.size(); ++i) {
    sigaction(kTermination[i], nullptr, &g_before[i]);
    if (g_before[i].sa_handler != SIG_IGN) {
      sigaction(kTermination[i], &record, nullptr);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &g_fileSizeBefore);
}

HeldSignals::~HeldSignals() {
  for (std::size_t i = 0; i < kTermination.size(); ++i) {
    sigaction(kTermination[i], &g_before[i], nullptr);
  }
  sigaction(SIGXFSZ, &g_fileSizeBefore, nullptr);
  if (const int signal = g_arrived.load(); signal != 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A blocked signal would stay pending after raise, so it is unblocked first.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
  }
}

int HeldSignals::arrived() { return g_arrived.load(); }

}  // namespace zynrun
