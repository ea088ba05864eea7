// orvesk: reads a script of Quarro CREATE statements and writes it again with every stored
// unit that compiles in wrapped form; everything else is copied through. Exit codes: 0 the
// whole input was processed, 1 the kernel's service block could not be built, 2 no
// argument, 3 any other failure.
#include "blank_at_start.h"
#include "langsupport.h"
#include "orvesk.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <deque>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void finish(swr_program &p, int code)
{
    if (p.output)
        std::fclose(p.output);
    if (p.input)
        std::fclose(p.input);
    p.output = p.input = nullptr;
    swr_close_down(p);
    std::fflush(nullptr);
    std::exit(code);
}

[[noreturn]] void fatal(swr_program &p)
{
    std::fprintf(stderr, "%s\nQuarro Wrapper error: Compilation error(s). Terminated.\n", swr_kernel_text(p).c_str());
    finish(p, 3);
}

void banner()
{
    char when[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
    // The engine's packed version (major byte, nibble, byte, nibble, byte) and its release
    // status, as the engine gives them.
    uint32_t version = 0, status = 0;
    qrover(nullptr, &version, &status);
    static const char *const statuses[] = {" - Production", " - Beta", " - Alpha", " - Development",
                                           " - Limited Production", " - Developer's Release", " - UNKNOWN"};
    std::printf("\nQuarro Wrapper: Release %u.%u.%u.%u.%u%s on %s\n\n", version >> 24, (version >> 20) & 0xf,
                (version >> 12) & 0xff, (version >> 8) & 0xf, version & 0xff, statuses[status < 6 ? status : 6], when);
}

} // namespace

int orvesk(int argc, char **argv)
{
    swr_program &p = swr_the_program();
    size_t builtin_count = 0;
    const swr_builtin *builtins = swr_builtins(&builtin_count);
    if (const int code = swr_start(p, builtins, builtin_count))
        return code;
    psi_engine_context *ectx = &p.ectx;
    if (argc < 2)
        finish(p, 2);
    if (swr_parse_arguments(p, argc, argv) != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "Quarro Wrapper error: Couldn't process command line arguments.\n");
        finish(p, 3);
    }
    ectx->session->option_p = p.debug_value.find('P') != std::string::npos ? 1 : 0;
    // For the tests that look at the process list of a running wrapper: it waits here, once
    // the command line is read, while the named file exists (ten seconds at most).
    if (const char *hold = std::getenv("ORVESK_TEST_HOLD")) {
        if (FILE *f = std::fopen(hold, "w")) {
            std::fclose(f);
            for (int i = 0; i < 500 && access(hold, F_OK) == 0; ++i)
                usleep(20000);
        }
    }
    banner();
    p.input = std::fopen(p.input_name.c_str(), "r");
    if (!p.input) {
        std::fflush(stdout);
        std::fprintf(stderr, "Quarro Wrapper error: Couldn't open input file %s\n", p.input_name.c_str());
        finish(p, 3);
    }
    p.output = std::fopen(p.output_name.c_str(), "w");
    if (!p.output) {
        std::fflush(stdout);
        std::fprintf(stderr, "Quarro Wrapper error: Couldn't open output file %s\n", p.output_name.c_str());
        finish(p, 3);
    }
    p.debug_value += "!}!{";
    std::printf("Processing %s to %s\n", p.input_name.c_str(), p.output_name.c_str());
    if (!swr_load_builtins(p, builtins, builtin_count))
        fatal(p);

    if (swr_wrap_file(p) != 0)
        fatal(p);
    finish(p, 0);
}

namespace {

// USERID may be shortened to any first letters of its name, as every keyword here.
void blank_userid_arguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *equals = std::strchr(argv[i], '=');
        const size_t length = equals ? size_t(equals - argv[i]) : 0;
        if (length && length <= 6 && strncasecmp(argv[i], "userid", length) == 0)
            upi_blank_passwords(argv[i] + length + 1);
    }
}

} // namespace

// The password leaves the process's arguments before any library is initialised.
UPI_BLANK_AT_START(blank_userid_arguments)

int main(int argc, char **argv)
{
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    return orvesk(argc, upi_start_arguments(argc, argv));
}
