#pragma once
// Ctrl-C, SIGTERM and SIGHUP in the middle of a conversion: the temporary output goes, and the
// process ends as the signal would have ended it (a shell sees 130, 143 or 129). On Windows the
// console's Ctrl-C, Ctrl-Break and close do the same.
//
// Only the program installs the handlers; a host that links the library (the Python module)
// keeps its own handling of the signals, and there the calls below do nothing.
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace peld {

// Installs the handlers, once, before the run. A signal that was ignored when the program
// started (nohup) stays ignored.
void remove_output_on_interrupt();

// While one lives, the signals wait: the steps that create, rename or remove the temporary
// output and record its name are done whole before a handler runs.
class interrupts_held {
  public:
    interrupts_held();
    ~interrupts_held();
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;

  private:
    bool holding_ = false;
#ifndef _WIN32
    sigset_t before_; // the signal mask to restore
#endif
};

// The file an interrupt removes, copied now where the handler can read it without allocating;
// call with the interrupts held.
void remove_on_interrupt(const std::string& name);
void keep_on_interrupt();

} // namespace peld
