#include "stop_signals.h"

#include <poll.h>

#include <cerrno>

namespace ambrel::host {
namespace {

// A write to a pipe whose reader has gone leaves SIGPIPE pending while it is
// held back, and the run stops at its next look.
constexpr int StoppingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

volatile sig_atomic_t received = 0;

void Note(int signal) { received = signal; }

}  // namespace

StopSignals::StopSignals() {
  static_assert(sizeof StoppingSignals / sizeof StoppingSignals[0] == Count);
  sigset_t stopping;
  sigemptyset(&stopping);
  for (const int signal : StoppingSignals) sigaddset(&stopping, signal);
  sigprocmask(SIG_BLOCK, &stopping, &previousMask_);
  struct sigaction note = {};
  note.sa_handler = &Note;
  sigemptyset(&note.sa_mask);
  for (int i = 0; i < Count; ++i) {
    sigaction(StoppingSignals[i], nullptr, &previous_[i]);
    // A signal the caller ignores (nohup) stays ignored.
    caught_[i] = previous_[i].sa_handler != SIG_IGN;
    if (caught_[i]) sigaction(StoppingSignals[i], &note, nullptr);
  }
}

StopSignals::~StopSignals() { RestorePrevious(); }

void StopSignals::RestorePrevious() const {
  for (int i = 0; i < Count; ++i) {
    if (caught_[i]) sigaction(StoppingSignals[i], &previous_[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool StopSignals::WaitForInput(int descriptor) const {
  pollfd input = {descriptor, POLLIN, 0};
  while (Received() == 0) {
    // The stop signals are let through only inside ppoll, so none is missed.
    if (ppoll(&input, 1, nullptr, &previousMask_) > 0) return true;
    // An error other than an interruption counts as readable, which leaves it to the caller's read
    // to meet it.
    if (errno != EINTR) return true;
  }
  return false;
}

int StopSignals::Received() const {
  if (received != 0) return received;
  sigset_t pending;
  sigpending(&pending);
  for (int i = 0; i < Count; ++i) {
    if (caught_[i] && sigismember(&pending, StoppingSignals[i])) return StoppingSignals[i];
  }
  return 0;
}

void StopSignals::EndByReceived() {
  const int signal = Received();
  if (signal == 0) return;
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // The signal is still blocked, so raise only leaves it pending; the unblocking below delivers it
  // and ends the process.
  raise(signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace ambrel::host
