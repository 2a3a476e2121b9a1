#include "HeldSignals.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <vector>

namespace zynrun {
namespace {

// The held signals: the standard ones that end the process by default, then the real-time ones.
std::vector<int> heldSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,   SIGUSR1,
                              SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGSTKFLT, SIGPWR};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    signals.push_back(signal);
  }
  return signals;
}

const std::vector<int> g_held = heldSignals();

std::atomic<int> g_arrived{0};
pthread_t g_holder;
std::array<struct sigaction, NSIG> g_before{};
struct sigaction g_fileSizeBefore {};

extern "C" void recordSignal(int signal) {
  int none = 0;
  g_arrived.compare_exchange_strong(none, signal);
  // Delivered to another thread: interrupt the holder's blocking call as well.
  if (!pthread_equal(pthread_self(), g_holder)) {
    pthread_kill(g_holder, signal);
  }
}

}  // namespace

HeldSignals::HeldSignals() {
  g_arrived = 0;
  g_holder = pthread_self();
  struct sigaction record {};
  record.sa_handler = recordSignal;
  // No SA_RESTART: a blocking call then ends with EINTR, so that a held signal is seen at once.
  record.sa_flags = 0;
  sigfillset(&record.sa_mask);
  for (const int signal : g_held) {
    sigaction(signal, nullptr, &g_before[signal]);
    if (g_before[signal].sa_handler != SIG_IGN) {
      sigaction(signal, &record, nullptr);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &g_fileSizeBefore);
}

HeldSignals::~HeldSignals() {
  for (const int signal : g_held) {
    sigaction(signal, &g_before[signal], nullptr);
  }
  sigaction(SIGXFSZ, &g_fileSizeBefore, nullptr);
  if (const int signal = g_arrived.load(); signal != 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
  }
}

int HeldSignals::arrived() { return g_arrived.load(); }

std::span<const int> HeldSignals::held() { return g_held; }

}  // namespace zynrun
