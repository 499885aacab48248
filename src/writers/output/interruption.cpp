#include "writers/output/interruption.hpp"

#include "model/windows_api.hpp"

#include <atomic>
#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <signal.h>
#include <unistd.h>
#endif

namespace peld {

namespace {

// Room for any path the system takes (PATH_MAX is 4096 on Linux, 260 without long paths on
// Windows); a longer name could not have been created.
constexpr std::size_t NAME_ROOM = 4096;
char removal_name[NAME_ROOM];

// Set by the program's main thread only, before the run.
bool installed = false;

#ifdef _WIN32

// The console's handler runs in a thread of its own: the section keeps it and the run's file
// steps apart.
CRITICAL_SECTION guard;
bool removal_set = false;

// What the system's own handler ends the process with (STATUS_CONTROL_C_EXIT).
constexpr UINT CONTROL_C_EXIT_STATUS = 0xC000013AU;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    EnterCriticalSection(&guard);
    if (!removal_set) {
        LeaveCriticalSection(&guard);
        return FALSE; // the system's handler ends the process
    }
    // The file was opened with FILE_SHARE_DELETE: it goes once the exit closes it.
    DeleteFileA(removal_name);
    ExitProcess(CONTROL_C_EXIT_STATUS);
}

#else

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t removal_set = 0;

extern "C" void on_interrupt(int number) {
    if (removal_set != 0) ::unlink(removal_name);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    // Pending until the handler returns, then the default action ends the process.
    raise(number);
}

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : SIGNALS) sigaddset(&set, number);
    return set;
}

#endif

} // namespace

void remove_output_on_interrupt() {
    if (installed) return;
#ifdef _WIN32
    InitializeCriticalSection(&guard);
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupt_set();
    action.sa_flags = SA_RESTART;
    for (const int number : SIGNALS) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
#endif
    installed = true;
}

interrupts_held::interrupts_held() {
    if (!installed) return;
#ifdef _WIN32
    EnterCriticalSection(&guard);
#else
    const sigset_t set = interrupt_set();
    if (sigprocmask(SIG_BLOCK, &set, &before_) != 0) return;
#endif
    holding_ = true;
}

interrupts_held::~interrupts_held() {
    if (!holding_) return;
#ifdef _WIN32
    LeaveCriticalSection(&guard);
#else
    sigprocmask(SIG_SETMASK, &before_, nullptr);
#endif
}

void remove_on_interrupt(const std::string& name) {
    if (!installed) return;
    removal_set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (name.size() >= NAME_ROOM || name.find('\0') != std::string::npos) return;
    std::memcpy(removal_name, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    removal_set = 1;
}

void keep_on_interrupt() {
    if (!installed) return;
    removal_set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

} // namespace peld
