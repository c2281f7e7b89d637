#include "host/program.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

// The files to remove on an interruption. Every node ever made stays on one list,
// which only grows at its head, so that the handler can walk it at any moment; a
// node not in use is kept on a free list of its size class and taken from there
// for a later name, so that listing and unlisting take the same time however many
// files are listed. A node's name is written only while it is not in use and
// interruptions are held, and the handler waits for the holds, so it never sees
// a name half written.
struct Removal {
    std::unique_ptr<NameChar[]> name;
    std::size_t capacity = 0;  // characters name holds, its terminating zero included
    int size_class = 0;        // capacity is kSmallestName << size_class
    std::atomic<bool> in_use{false};
    bool folder = false;           // an empty folder, removed after the files
    Removal* next = nullptr;       // on the list of every node
    Removal* next_free = nullptr;  // on its free list, while not in use
};

namespace {

// The smallest name a node holds: most names are a folder and a short file name, and
// a run of many files lists one node for each of them.
constexpr std::size_t kSmallestName = 64;
constexpr int kSizeClasses = 48;

std::atomic<Removal*> listed{nullptr};
std::mutex free_lock;
Removal* free_nodes[kSizeClasses] = {};

// Interruptions held, the signal (or console event) that came meanwhile, and
// whether the ending has begun.
std::atomic<int> holding{0};
std::atomic<int> pending{0};
std::atomic<bool> ending{false};

// The files first, then the folders they were in.
void remove_listed() {
    for (const bool folders : {false, true}) {
        for (Removal* n = listed.load(); n != nullptr; n = n->next) {
            if (!n->in_use.load() || n->folder != folders) continue;
#ifdef _WIN32
            if (folders)
                RemoveDirectoryW(n->name.get());
            else
                DeleteFileW(n->name.get());
#else
            if (folders)
                ::rmdir(n->name.get());
            else
                ::unlink(n->name.get());
#endif
        }
    }
}

#ifdef _WIN32
// The console's events come on a thread of their own, which can wait.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    int none = 0;
    pending.compare_exchange_strong(none, static_cast<int>(event) + 1);
    while (holding.load() > 0) Sleep(1);
    if (!ending.exchange(true)) remove_listed();
    // The system's own handling ends the process as it always would.
    return FALSE;
}
#else
// Removes the files listed and ends the program as sig would have, from whichever
// thread gets here first; another waits for the end.
void end_by(int sig) {
    if (ending.exchange(true)) {
        for (;;) ::pause();
    }
    remove_listed();
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    for (;;) ::pause();
}

void on_signal(int sig) {
    int none = 0;
    pending.compare_exchange_strong(none, sig);
    // A hold in progress ends the program when it is let go.
    if (holding.load() > 0) return;
    end_by(pending.load());
}
#endif

}  // namespace

HoldInterruptions::HoldInterruptions() { holding.fetch_add(1); }

HoldInterruptions::~HoldInterruptions() {
    if (holding.fetch_sub(1) != 1) return;
#ifndef _WIN32
    if (const int sig = pending.load(); sig != 0) end_by(sig);
#endif
}

bool HoldInterruptions::interrupted() const { return pending.load() != 0; }

void report_phase(const char* name) {
    static const bool wanted = std::getenv("SHAPETOOLS_PHASES") != nullptr;
    if (!wanted) return;
    // Phases are reported from any thread (temporaries are made on several).
    static std::mutex lock;
    static std::string last;
    const std::lock_guard<std::mutex> held(lock);
    if (last == name) return;
    last = name;
    std::string line = std::string("phase: ") + name + "\n";
#ifdef _WIN32
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
#else
    // Unbuffered, so that the line is out before an interruption that follows it.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nothing to do: the report is only for tests.
    }
#endif
}

void start_program() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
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
        // One signal handled at a time; a handler that returns (while interruptions
        // are held) lets the calls it broke into go on.
        sigemptyset(&action.sa_mask);
        for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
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

namespace {

Removal* list_for_removal(const std::string& name, bool folder) {
#ifdef _WIN32
    const std::wstring text = widen(name.c_str());
#else
    const std::string& text = name;
#endif
    const std::size_t needed = text.size() + 1;
    int size_class = 0;
    while (size_class + 1 < kSizeClasses && (kSmallestName << size_class) < needed) ++size_class;
    Removal* node = nullptr;
    {
        const std::lock_guard<std::mutex> lock(free_lock);
        node = free_nodes[size_class];
        if (node != nullptr) free_nodes[size_class] = node->next_free;
    }
    if (node == nullptr) {
        node = new Removal;
        node->size_class = size_class;
        node->capacity = std::max(kSmallestName << size_class, needed);
        node->name = std::make_unique<NameChar[]>(node->capacity);
        node->next = listed.load();
        while (!listed.compare_exchange_weak(node->next, node)) {
        }
    }
    std::copy(text.c_str(), text.c_str() + needed, node->name.get());
    node->folder = folder;
    node->in_use.store(true);
    return node;
}

}  // namespace

Removal* remove_if_interrupted(const std::string& name) { return list_for_removal(name, false); }

Removal* remove_folder_if_interrupted(const std::string& name) { return list_for_removal(name, true); }

void keep_if_interrupted(Removal* ticket) {
    if (ticket == nullptr) return;
    ticket->in_use.store(false);
    const std::lock_guard<std::mutex> lock(free_lock);
    ticket->next_free = free_nodes[ticket->size_class];
    free_nodes[ticket->size_class] = ticket;
}

}  // namespace host
