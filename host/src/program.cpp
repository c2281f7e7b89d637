#include "host/program.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <csignal>

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/console_windows.h"
#include "host/wide_windows.h"
#else
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <thread>

namespace host {

#ifdef _WIN32
using NameChar = wchar_t;
#else
using NameChar = char;
#endif

// The files to remove on an interruption: a list that only grows at its head, so
// that the handler can walk it at any moment. A node's name is written while the
// node is not in use and never changes while it is; a file taken off the list
// leaves its node free for the next name that fits. The handler runs on the thread
// that writes the names (threads the programs start block these signals), so it
// never sees a name half written.
struct Removal {
    std::unique_ptr<NameChar[]> name;
    std::size_t capacity = 0;  // characters name holds, its terminating zero included
    std::atomic<bool> in_use{false};
    Removal* next = nullptr;
};

namespace {

std::atomic<Removal*> listed{nullptr};

void remove_listed() {
    for (Removal* n = listed.load(); n != nullptr; n = n->next) {
        if (!n->in_use.load()) continue;
#ifdef _WIN32
        DeleteFileW(n->name.get());
#else
        ::unlink(n->name.get());
#endif
    }
}

#ifdef _WIN32
// Taken by the handler and never given back: the program makes no temporary after
// the handler has removed the listed ones.
SRWLOCK listing = SRWLOCK_INIT;

BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        AcquireSRWLockExclusive(&listing);
        remove_listed();
    }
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
    route_standard_streams();
#else
#if defined(__GLIBC__)
    // The programs take and give back buffers of up to a few megabytes for every
    // file, on several threads. By default the C library maps each such buffer
    // and unmaps it when freed, or hands freed memory back to the system, and
    // every map, unmap and first touch of the memory stalls the other threads;
    // kept instead, the memory is used again for the next file. What a run holds
    // at once is bounded by the programs themselves.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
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

int processors() {
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int n = 0;
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void leave_interruptions_to_the_main_thread() {
#ifndef _WIN32
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

void binary_standard_output() {
    std::fflush(stdout);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

Removal* remove_if_interrupted(const std::string& name) {
#ifdef _WIN32
    const std::wstring text = widen(name.c_str());
#else
    const std::string& text = name;
#endif
    const std::size_t needed = text.size() + 1;
    Removal* node = nullptr;
    for (Removal* n = listed.load(); n != nullptr && node == nullptr; n = n->next)
        if (!n->in_use.load() && n->capacity >= needed) node = n;
    const bool fresh = node == nullptr;
    if (fresh) {
        node = new Removal;
        node->capacity = std::max<std::size_t>(needed, 256);
        node->name = std::make_unique<NameChar[]>(node->capacity);
    }
    std::copy(text.c_str(), text.c_str() + needed, node->name.get());
    node->in_use.store(true);
    if (fresh) {
        node->next = listed.load();
        listed.store(node);
    }
    return node;
}

void keep_if_interrupted(Removal* ticket) {
    if (ticket != nullptr) ticket->in_use.store(false);
}

#ifdef _WIN32
ListingTemporary::ListingTemporary() { AcquireSRWLockExclusive(&listing); }
ListingTemporary::~ListingTemporary() { ReleaseSRWLockExclusive(&listing); }
#else
ListingTemporary::ListingTemporary() = default;
ListingTemporary::~ListingTemporary() = default;
#endif

}  // namespace host
