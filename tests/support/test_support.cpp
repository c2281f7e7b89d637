/*
 * Runs programs with their standard streams in files, and supplies the temporary directories, file
 * access and byte building that this needs. run_program writes the input into a TempDir of its
 * own, starts the child, waits up to a scaled time limit and reads the output files back before
 * that directory is removed. The searches for ImageMagick and Pillow take candidates from PATH and
 * try each one through run_program. TempDir's constructor, lf_line_ends and run_program have
 * separate Windows and POSIX bodies; a change to one usually needs its counterpart checked.
 */
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>

#include <random>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace fs = std::filesystem;

#ifdef _WIN32
TempDir::TempDir() {
    // Static, so that directories made one after another in a process draw from one sequence. The
    // process id is mixed in to separate test processes running at once.
    static std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "shapetools-%08x", static_cast<unsigned>(random()));
        // create_directory returns false when the directory already exists, so a taken name leads
        // to another try; other failures throw.
        if (fs::create_directory(base / name)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory in " + base.string());
}
#else
TempDir::TempDir() {
    // mkdtemp writes the name it chose over the six X's, so it needs a writable string, and path_
    // is taken from it afterwards.
    std::string tmpl = (fs::temp_directory_path() / "shapetools-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}
#endif

TempDir::~TempDir() {
    // The error_code overloads keep file system errors from leaving the destructor as exceptions,
    // which would end the test program. Each directory gets its permissions before increment steps
    // into it, so one left unreadable can still be entered.
    std::error_code ec;
    // Tests may leave read-only files and directories behind; make them removable.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& p, const Bytes& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers opening and writing, because a stream that failed to open stays failed
    // through write.
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

void write_file(const fs::path& p, const std::string& text) {
    write_file(p, Bytes(text.begin(), text.end()));
}

Bytes read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    // Stream buffer iterators take each byte as it is, white space included; an empty file gives
    // an empty vector.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& p) {
    Bytes b = read_file(p);
    return std::string(b.begin(), b.end());
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    // Subdirectories are not entered, so a change inside one does not show. The map orders entries
    // by name, whatever order the directory lists them in.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // Links are tested first because is_directory and is_regular_file follow them and would
        // report the target instead.
        if (e.is_symlink())
            entries[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            entries[name] = "directory";
        else if (e.is_regular_file())
            entries[name] = read_text(e.path());
        else
            entries[name] = "not a regular file";
    }
    return entries;
}

void append_u16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append_i32(Bytes& b, std::int32_t v) {
    // Shifting the unsigned value gives the two's complement bytes of negative numbers too: -2 is
    // appended as FE FF FF FF.
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// more must not be b itself: vector's insert does not accept a range from the vector being
// changed.
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

std::vector<std::string> programs_on_path(const std::string& name) {
#ifdef _WIN32
    constexpr char kSeparator = ';';
#else
    constexpr char kSeparator = ':';
#endif
    std::vector<std::string> found;
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "";
    // After the last entry start becomes size + 1, which ends the loop. For "/bin:/usr/bin" (13
    // characters) start goes 0, 5, 14.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(kSeparator, start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // An empty entry traditionally means the current directory on POSIX; it is skipped here,
        // as is the single empty entry of an unset PATH.
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        // Permission to execute is not tested. On POSIX a candidate that cannot be executed gives
        // status 127 when run, which the searches below reject.
        if (fs::is_regular_file(candidate, ec)) found.push_back(candidate.string());
    }
    return found;
}

std::string imagemagick(const std::string& name) {
    TempDir dir;
    for (const std::string& program : programs_on_path(name)) {
        // Unrelated programs can share a name such as convert, so a zero status is not enough and
        // the version text must name ImageMagick.
        const RunResult r = run_program(program, {"-version"}, dir.path());
        if (r.status == 0 && r.out.find("ImageMagick") != std::string::npos) return program;
    }
    return "";
}

std::string python_with_pillow() {
    TempDir dir;
    for (const std::string& python : programs_on_path("python3"))
        if (run_program(python, {"-c", "import PIL"}, dir.path()).status == 0) return python;
    return "";
}

int time_scale() {
    const char* scale = std::getenv("SHAPETOOLS_TIME_SCALE");
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-3" all end as 1, while "20"
    // gives 20.
    const int n = scale != nullptr ? std::atoi(scale) : 1;
    return n > 1 ? n : 1;
}

#ifdef _WIN32
namespace {

// One argument quoted for the command line so that the C runtime's parser gives it
// back unchanged: backslashes count only before a quote.
std::string quote_argument(const std::string& arg) {
    // An empty argument must be quoted or it would vanish from the command line. Backslashes alone
    // need no quotes.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // With n backslashes held back, 2n + 1 are written before a quote: n pairs that read as n
        // backslashes, and one that escapes the quote. One backslash and a quote thus become three
        // backslashes and a quote.
        if (c == '"') backslashes = 2 * backslashes + 1;
        q.append(backslashes, '\\');
        backslashes = 0;
        q.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise the last one would
    // escape it.
    q.append(2 * backslashes, '\\');
    q.push_back('"');
    return q;
}

// Owns a Windows handle.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) CloseHandle(h_);
    }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, while other calls use null; both count
    // as no handle.
    bool ok() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// A file handle that a child process inherits.
HANDLE open_inherited(const fs::path& p, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string lf_line_ends(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before LF is dropped, so a lone CR stays and CR CR LF becomes CR LF.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& cwd, const std::string& stdin_bytes, int timeout_ms) {
    timeout_ms *= time_scale();
    TempDir io;
    const fs::path in_path = io / "stdin";
    const fs::path out_path = io / "stdout";
    const fs::path err_path = io / "stderr";
    write_file(in_path, stdin_bytes);

    // The path is made absolute here, before the child starts in cwd.
    fs::path exe = fs::absolute(program);
    if (!exe.has_extension()) exe += ".exe";
    exe.make_preferred();
    // The arguments are UTF-8: the command line goes to the child in wide
    // characters, so that names outside the ANSI code page arrive whole.
    std::string command_line = quote_argument(exe.string());
    for (const std::string& a : args) command_line += " " + quote_argument(a);
    auto wide = [](const std::string& utf8) {
        // With length -1 the count includes the terminating null: "ab" gives 3. A failed
        // conversion gives 0 and leaves a single null.
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
        std::wstring w(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
        return w;
    };
    // CreateProcessW may write into its command line, so it gets a modifiable string of its own.
    std::wstring wide_line = wide(command_line);

    RunResult r;
    {
        // These handles live in an inner block, so the parent's are closed before the output files
        // are read below.
        Handle in(open_inherited(in_path, GENERIC_READ, OPEN_EXISTING));
        Handle out(open_inherited(out_path, GENERIC_WRITE, CREATE_ALWAYS));
        Handle err(open_inherited(err_path, GENERIC_WRITE, CREATE_ALWAYS));
        if (!in.ok() || !out.ok() || !err.ok())
            throw std::runtime_error("cannot open the standard streams in " + io.path().string());

        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in.get();
        si.hStdOutput = out.get();
        si.hStdError = err.get();
        PROCESS_INFORMATION pi{};
        // No console at all (DETACHED_PROCESS), like a process without a
        // controlling terminal: its console text then goes to standard error.
        // Wine now and then fails to start a process with error 1359 (an internal
        // error of its own, seen under load); it is tried again, a few times.
        BOOL started = FALSE;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            if (attempt > 0) Sleep(200);
            started = CreateProcessW(exe.wstring().c_str(), wide_line.data(), nullptr, nullptr, TRUE,
                                     DETACHED_PROCESS, nullptr, cwd.wstring().c_str(), &si, &pi);
            // Any other error ends the tries at once, and its code goes into the exception.
            if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
        }
        if (!started)
            throw std::runtime_error("cannot start " + exe.string() + " (error " +
                                     std::to_string(GetLastError()) + ")");
        Handle process(pi.hProcess);
        Handle thread(pi.hThread);

        if (WaitForSingleObject(process.get(), static_cast<DWORD>(timeout_ms)) == WAIT_TIMEOUT) {
            TerminateProcess(process.get(), 1);
            // TerminateProcess only requests the end; waiting makes sure the process is gone
            // before its output is read. status stays -1.
            WaitForSingleObject(process.get(), INFINITE);
            r.timed_out = true;
        } else {
            DWORD code = 0;
            GetExitCodeProcess(process.get(), &code);
            // Exit codes with both severity bits set are exception codes: the
            // program was ended by an unhandled exception (a crash).
            if ((code & 0xC0000000u) == 0xC0000000u) {
                // For example, C0000005 hex has both top bits set, so it goes to signal and status
                // stays -1; exit code 3 goes to status.
                r.signal = static_cast<int>(code);
            } else {
                r.status = static_cast<int>(code);
            }
        }
    }
    r.raw_out = read_text(out_path);
    r.out = lf_line_ends(r.raw_out);
    r.err = read_text(err_path);
    return r;
}
#else
std::string lf_line_ends(const std::string& text) { return text; }

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& cwd, const std::string& stdin_bytes, int timeout_ms) {
    // Standard streams go through files in a directory of their own, so that a
    // program's output can never be mistaken for a file it wrote.
    TempDir io;
    // With files instead of pipes, a child that writes much output or ignores its input cannot
    // block against the parent.
    const fs::path in_path = io / "stdin";
    const fs::path out_path = io / "stdout";
    const fs::path err_path = io / "stderr";
    write_file(in_path, stdin_bytes);

    // A wrapper (Valgrind, say) runs every program in its place when one is named.
    const char* wrapper = std::getenv("SHAPETOOLS_RUN_WRAPPER");
    // A variable set to nothing counts as unset; otherwise execv would be given an empty program
    // name.
    if (wrapper != nullptr && *wrapper == '\0') wrapper = nullptr;
    timeout_ms *= time_scale();

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setsid();
        int in = ::open(in_path.c_str(), O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips destructors and stdio flushing, so the forked copy of io does not remove the
        // directory the parent still uses. The parent sees a failed start as status 127, not as an
        // exception.
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // execv does not search PATH, and chdir has already happened, so a relative program or
        // wrapper path is resolved from cwd. The list must end with a null pointer.
        std::vector<char*> argv;
        if (wrapper != nullptr) argv.push_back(const_cast<char*>(wrapper));
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    RunResult r;
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // WNOHANG returns 0 while the child runs. Asking before looking at the clock lets a child
        // that has already finished count as finished, even past the deadline.
        pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            // The blocking waitpid has reaped the child and filled wstatus, so a killed run
            // normally reports SIGKILL in signal as well as timed_out.
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An exit with 2 gives status 2 and signal 0; an abort gives signal SIGABRT and leaves status
    // at -1.
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = read_text(out_path);
    r.raw_out = r.out;
    r.err = read_text(err_path);
    return r;
}

#endif

}  // namespace testing_support
