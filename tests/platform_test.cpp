// What differs between the systems, through the real programs where it can be:
// names in an index file that are not UTF-8 (the ANSI code page on Windows, bytes
// elsewhere), Ctrl-C on Windows delivered as Windows delivers it, and the route of
// standard output and error on Windows (a console screen or bytes).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/test_support.h"

#ifdef _WIN32
#include "console_windows.h"
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

Bytes small_bitmap(int seed) {
    std::vector<int> idx(6 * 5);
    for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<int>((k * 13 + seed) % 250);
    return testing_support::bmp_of_indices(6, 5, idx);
}

// Both packers on the index file list.idx in dir, each into a shape file of its own.
struct Packed {
    RunResult classic, modern;
    Bytes classic_shp, modern_shp;
};
Packed pack_both(const fs::path& dir) {
    Packed p;
    p.classic = run_program(ICONPACK_EXE, {"classic.shp", "list.idx"}, dir);
    p.modern = run_program(SHAPETOOL_EXE, {"pack", "modern.shp", "list.idx"}, dir);
    if (fs::exists(dir / "classic.shp")) p.classic_shp = read_file(dir / "classic.shp");
    if (fs::exists(dir / "modern.shp")) p.modern_shp = read_file(dir / "modern.shp");
    return p;
}

// The shape file both packers make of the one bitmap, named plainly.
Bytes reference_shape(const Bytes& bitmap) {
    TempDir dir;
    write_file(dir / "plain.bmp", bitmap);
    write_file(dir / "list.idx", std::string("plain.bmp\r\n"));
    const Packed p = pack_both(dir.path());
    EXPECT_EQ(p.classic.status, 0) << p.classic.out;
    EXPECT_EQ(p.modern.status, 0) << p.modern.err;
    EXPECT_EQ(p.classic_shp, p.modern_shp);
    return p.classic_shp;
}

#ifdef _WIN32

std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

// Writes a file under a name outside the ANSI code page.
void write_wide_file(const fs::path& p, const Bytes& bytes) {
    const HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot create " << p.string();
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
    EXPECT_EQ(done, bytes.size());
    CloseHandle(h);
}

// A name in an index file saved in the ANSI code page: the bitmap is on disk under
// its Unicode name, the index file holds the code page's bytes for it. ctest runs
// this suite with LC_ALL=C.UTF-8, which gives Wine the code page 1252; on Windows
// the system's own code page is taken.
TEST(Names, AnIndexFileInTheAnsiCodePageNamesItsBitmapsForBothPackers) {
    const UINT page = GetACP();
    // Characters of the common single-byte code pages, each tried where the
    // system's code page has it as a byte that is not valid UTF-8.
    int tried = 0;
    for (const wchar_t* name : {L"\u00e4rger.bmp", L"\u0434\u043e\u043c.bmp", L"\u03b1.bmp"}) {
        char bytes[64] = {};
        BOOL lossy = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, bytes, sizeof bytes, nullptr,
                                          &lossy);
        if (n <= 0 || lossy) continue;  // not in this code page
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, -1, nullptr, 0) > 0) continue;
        ++tried;
        SCOPED_TRACE("code page " + std::to_string(page) + ", index entry of " + std::to_string(n - 1) + " bytes");
        const Bytes bitmap = small_bitmap(tried);
        const Bytes expected = reference_shape(bitmap);
        TempDir dir;
        write_wide_file(dir.path() / fs::path(name), bitmap);
        write_file(dir / "list.idx", std::string(bytes) + "\r\n");
        const Packed p = pack_both(dir.path());
        EXPECT_EQ(p.classic.status, 0) << p.classic.out << p.classic.err;
        EXPECT_EQ(p.modern.status, 0) << p.modern.err;
        // Nothing but the notes on colours that several palette entries share, which
        // name the picture as given.
        const std::string err = testing_support::lf_line_ends(p.modern.err);
        for (std::size_t at = 0; at < err.size();) {
            const std::size_t end = err.find('\n', at);
            const std::string line = err.substr(at, end - at);
            EXPECT_TRUE(line.starts_with("shapetool: " + std::string(bytes) + ": ") &&
                        line.ends_with(" that colour too"))
                << line;
            at = end == std::string::npos ? err.size() : end + 1;
        }
        EXPECT_EQ(p.classic_shp, expected);
        EXPECT_EQ(p.modern_shp, expected);
    }
    if (tried == 0) GTEST_SKIP() << "code page " << page << " has none of the test's characters";
    EXPECT_EQ(page, 1252u) << "ctest sets LC_ALL=C.UTF-8 for this suite, which Wine takes as 1252";
}

// A UTF-8 name is still taken as UTF-8: the ANSI code page is only for names that
// are not valid UTF-8.
TEST(Names, AValidUtf8NameInAnIndexFileStaysUtf8) {
    const Bytes bitmap = small_bitmap(7);
    const Bytes expected = reference_shape(bitmap);
    TempDir dir;
    write_wide_file(dir.path() / fs::path(L"\u00e4\u20ac.bmp"), bitmap);
    write_file(dir / "list.idx", std::string("\xC3\xA4\xE2\x82\xAC.bmp\r\n"));
    const Packed p = pack_both(dir.path());
    EXPECT_EQ(p.classic.status, 0) << p.classic.out;
    EXPECT_EQ(p.modern.status, 0) << p.modern.err;
    EXPECT_EQ(p.classic_shp, expected);
    EXPECT_EQ(p.modern_shp, expected);
}

#else

// Elsewhere a name is its bytes: a byte E4 names the file of that one byte, and not
// the file "ä" spelt in UTF-8.
TEST(Names, ANameThatIsNotUtf8IsItsBytes) {
    const Bytes bitmap = small_bitmap(3);
    const Bytes expected = reference_shape(bitmap);
    {
        TempDir dir;
        write_file(dir / "\xE4rger.bmp", bitmap);
        write_file(dir / "list.idx", std::string("\xE4rger.bmp\r\n"));
        const Packed p = pack_both(dir.path());
        EXPECT_EQ(p.classic.status, 0) << p.classic.out;
        EXPECT_EQ(p.modern.status, 0) << p.modern.err;
        EXPECT_EQ(p.classic_shp, expected);
        EXPECT_EQ(p.modern_shp, expected);
    }
    {
        TempDir dir;
        write_file(dir / "\xC3\xA4rger.bmp", bitmap);
        write_file(dir / "list.idx", std::string("\xE4rger.bmp\r\n"));
        const Packed p = pack_both(dir.path());
        EXPECT_NE(p.classic.status, 0);
        EXPECT_NE(p.modern.status, 0);
        EXPECT_NE(p.modern.err.find("\xE4rger.bmp"), std::string::npos) << p.modern.err;
    }
}

#endif

#ifdef _WIN32

// Whether name is one of the temporaries of the programs' outputs: the output's
// name followed by a dot and six digits.
bool is_temporary(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 7) return false;
    for (std::size_t k = dot + 1; k < name.size(); ++k)
        if (name[k] < '0' || name[k] > '9') return false;
    return true;
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_temporary(it->path().filename().string())) found.push_back(it->path().filename().string());
    return found;
}

struct Interruption {
    bool saw_temporary = false;  // the signal fell while a temporary was there
    bool ended = false;
    DWORD exit_code = 0;
};

// Starts program (without a console, its output going nowhere) and, once a
// temporary shows in watched, delivers Ctrl-C the way Windows does: a new thread in
// the process at kernel32's CtrlRoutine, which runs the process's console handlers
// and then ends it.
Interruption interrupt_while_writing(const std::string& program, const std::vector<std::string>& args,
                                     const fs::path& cwd, const fs::path& watched) {
    std::wstring line = L"\"" + wide(program) + L"\"";
    for (const std::string& a : args) line += L" \"" + wide(a) + L"\"";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                   OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    Interruption r;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                        cwd.wstring().c_str(), &si, &pi)) {
        ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
        CloseHandle(nul);
        return r;
    }
    CloseHandle(nul);
    const auto ctrl_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        if (!temporaries_in(watched).empty()) {
            r.saw_temporary = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (r.saw_temporary && ctrl_routine != nullptr) {
        const HANDLE t = CreateRemoteThread(pi.hProcess, nullptr, 0, ctrl_routine,
                                            reinterpret_cast<void*>(static_cast<ULONG_PTR>(CTRL_C_EVENT)), 0,
                                            nullptr);
        if (t != nullptr) CloseHandle(t);
        else ADD_FAILURE() << "CreateRemoteThread failed (error " << GetLastError() << ")";
    }
    r.ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
    if (!r.ended) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    GetExitCodeProcess(pi.hProcess, &r.exit_code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

// A thousand entries: long enough a run that Ctrl-C falls while it writes.
void write_big_index(const fs::path& dir) {
    std::string index;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "b" + std::to_string(i % 50) + ".bmp";
        if (i < 50) write_file(dir / name, small_bitmap(i));
        index += name + "\r\n";
    }
    write_file(dir / "big.idx", index);
}

// Ctrl-C while a temporary is open: the console handler removes it (the file is
// opened so that it may be deleted while open) and the earlier file of the output's
// name stays as it was.
TEST(Interrupt, CtrlCRemovesTheOpenTemporaryAndKeepsTheEarlierFile) {
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        const char* watched;  // the folder the temporaries are in
        const char* output;   // a file that was there before the run
    };
    TempDir dir;
    write_big_index(dir.path());
    ASSERT_EQ(run_program(ICONPACK_EXE, {"big.shp", "big.idx"}, dir.path(), "", 60000).status, 0);
    fs::create_directory(dir / "pictures");
    write_file(dir / "pictures" / "big.idx", std::string("earlier\r\n"));
    const Case cases[] = {
        {"iconpack", ICONPACK_EXE, {"out.shp", "big.idx"}, ".", "out.shp"},
        {"shapetool pack", SHAPETOOL_EXE, {"pack", "out.shp", "big.idx", "--force"}, ".", "out.shp"},
        {"shapetool unpack", SHAPETOOL_EXE, {"unpack", "big.shp", "-o", "pictures", "--force"}, "pictures",
         "pictures/big.idx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "out.shp", std::string("earlier"));
        const Interruption r = interrupt_while_writing(c.program, c.args, dir.path(), dir / c.watched);
        std::printf("%s: ended with %08lX\n", c.what, static_cast<unsigned long>(r.exit_code));
        if (!r.saw_temporary) {
            ADD_FAILURE() << "the run ended before a temporary showed";
            continue;
        }
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(temporaries_in(dir / c.watched), std::vector<std::string>{});
        EXPECT_EQ(testing_support::read_text(dir / c.output),
                  std::string(c.output == std::string("out.shp") ? "earlier" : "earlier\r\n"));
    }
}

TEST(ConsoleRoute, OnlyACharacterDeviceWithAConsoleModeIsShownWide) {
    using cli::StreamRoute;
    EXPECT_EQ(cli::route_for(FILE_TYPE_CHAR, true), StreamRoute::kWide);
    EXPECT_EQ(cli::route_for(FILE_TYPE_CHAR, false), StreamRoute::kBytes);  // NUL, a serial port
    EXPECT_EQ(cli::route_for(FILE_TYPE_PIPE, false), StreamRoute::kBytes);
    EXPECT_EQ(cli::route_for(FILE_TYPE_DISK, false), StreamRoute::kBytes);
    EXPECT_EQ(cli::route_for(FILE_TYPE_UNKNOWN, false), StreamRoute::kBytes);
}

TEST(ConsoleRoute, RealHandlesTakeTheirRoute) {
    using cli::StreamRoute;
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    EXPECT_EQ(cli::route_of(write), StreamRoute::kBytes);
    CloseHandle(read);
    CloseHandle(write);
    TempDir dir;
    const HANDLE file = CreateFileW((dir / "f").wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                    nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(cli::route_of(file), StreamRoute::kBytes);
    CloseHandle(file);
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    EXPECT_EQ(cli::route_of(nul), StreamRoute::kBytes);
    CloseHandle(nul);
    EXPECT_EQ(cli::route_of(INVALID_HANDLE_VALUE), StreamRoute::kBytes);
    EXPECT_EQ(cli::route_of(nullptr), StreamRoute::kBytes);
    // A console screen, where the process can have one.
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen != INVALID_HANDLE_VALUE) {
        DWORD mode = 0;
        if (GetConsoleMode(screen, &mode)) {
            EXPECT_EQ(cli::route_of(screen), StreamRoute::kWide);
        }
        CloseHandle(screen);
    }
}

TEST(ConsoleRoute, ACharacterCutOffAtTheEndWaitsForTheRest) {
    struct Case {
        std::string text;
        std::size_t whole;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xC3\xA4", 3},              // ä whole
        {"a\xC3", 1},                  // ä's first byte
        {"a\xE2\x82", 1},              // € cut after two of three
        {"a\xE2\x82\xAC", 4},          // € whole
        {"\xF0\x9F\x98", 0},           // a four-byte character cut after three
        {"\xF0\x9F\x98\x80", 4},       // and whole
        {"a\x80", 2},                  // a stray continuation byte: nothing to wait for
        {"a\xE4rger", 6},              // a code page's byte inside the text
        {"x\xC0", 2},                  // bytes that never begin UTF-8
        {"x\xFF", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::whole_characters(c.text.data(), c.text.size()), c.whole) << c.text;
}

#endif

}  // namespace
