#include "host/program.h"

#include <atomic>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "host/wide_windows.h"
#else
#include <unistd.h>
#endif

namespace host {

namespace {

// The files to remove on an interruption. A slot's name is written before the slot
// is marked in use and the mark is taken away before the name is touched again,
// so the handler only ever sees whole names.
constexpr int kSlots = 8;
constexpr std::size_t kNameBytes = 4096;
struct Slot {
    std::atomic<bool> in_use{false};
#ifdef _WIN32
    wchar_t name[kNameBytes];
#else
    char name[kNameBytes];
#endif
};
Slot slots[kSlots];

void remove_listed() {
    for (Slot& slot : slots) {
        if (!slot.in_use.load()) continue;
#ifdef _WIN32
        DeleteFileW(slot.name);
#else
        ::unlink(slot.name);
#endif
    }
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        remove_listed();
    // The system's own handling ends the process as it always would.
    return FALSE;
}
#else
void on_signal(int sig) {
    remove_listed();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif

}  // namespace

void start_program() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    std::signal(SIGXFSZ, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        // Keep a signal the process was started to ignore (nohup) ignored.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
#endif
}

int remove_if_interrupted(const std::string& name) {
#ifdef _WIN32
    const std::wstring text = widen(name.c_str());
    const std::size_t length = text.size();
#else
    const std::string& text = name;
    const std::size_t length = name.size();
#endif
    if (length >= kNameBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.in_use.load()) continue;
        std::memcpy(slot.name, text.c_str(), (length + 1) * sizeof text[0]);
        slot.in_use.store(true);
        return i;
    }
    return -1;
}

void keep_if_interrupted(int ticket) {
    if (ticket >= 0 && ticket < kSlots) slots[ticket].in_use.store(false);
}

}  // namespace host
