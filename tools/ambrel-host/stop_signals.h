// The signals that stop a run (SIGINT, SIGTERM, SIGHUP, and SIGPIPE when the
// reader of its output has gone, as `| head` does), held back while an object
// of this class lives except while it waits for a child's output, so that a
// stopped run can clean up after itself and then end by the signal.
#pragma once

#include <signal.h>

namespace ambrel::host {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The dispositions and the mask the program had (in a forked child, say).
  void RestorePrevious() const;
  // Waits until descriptor can be read or is closed; false when a stop
  // signal came first.
  bool WaitForInput(int descriptor) const;
  // The stop signal received or pending, 0 when none.
  int Received() const;
  // Ends the process by the received signal, as it would have ended without
  // this object; returns only when none was received.
  void EndByReceived();

 private:
  static constexpr int Count = 4;
  sigset_t previousMask_;
  struct sigaction previous_[Count];
  bool caught_[Count];
};

}  // namespace ambrel::host
