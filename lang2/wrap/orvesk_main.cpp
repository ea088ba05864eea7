// orvesk: reads a script of Quarro CREATE statements and writes it again with every stored
// unit that compiles in wrapped form; everything else is copied through. Exit codes: 0 the
// whole input was processed, 1 the kernel's service block could not be built, 2 no
// argument, 3 any other failure.
#include "orvesk.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

uint32_t at(const bam_buffer &b) { return static_cast<uint32_t>(b.cursor - b.start); }

void empty(bam_buffer &b)
{
    b.cursor = b.start;
    b.filled = 0;
}

void append(psi_engine_context *ectx, bam_buffer &b, const char *text, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        bamsub(ectx, &b, static_cast<uint8_t>(text[i]), 1);
}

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
    std::printf("\nQuarro Wrapper: Release 2.0.0.0.0 - Production on %s\n\n", when);
}

} // namespace

int main(int argc, char **argv)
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

    bam_buffer text{}, out{};
    std::deque<std::string> names;
    pl_library_unit *unit = nullptr;
    if (kge_protected(&p.kctx, [&] {
            bamini(ectx, LIS_SESSION_HEAP, &text);
            bamini(ectx, LIS_SESSION_HEAP, &out);
            unit = pkalu(ectx, nullptr);
        }, [](int) {}) != 0)
        fatal(p);

    for (;;) {
        empty(text);
        const bool ended = swrrdl(ectx, &text);
        if (ended && text.filled == 0)
            break;
        if (swrcmt(ectx, &text)) {
            if (p.keep_comments) {
                text.cursor = text.start;
                swrcpl(ectx, &text);
            }
            if (ended)
                break;
            continue;
        }
        const uint32_t first = at(text);
        uint32_t name = 0, dot = 0;
        const uint32_t kind = swrhdr(ectx, &text, &name, &dot);
        if (!kind) {
            text.cursor = text.start;
            swrcpl(ectx, &text);
            if (ended)
                break;
            continue;
        }
        // The header goes out as written; the compiler sees the name without its owner.
        const std::string header(reinterpret_cast<const char *>(text.start) + first, at(text) - first);
        // The unit's own name, without its owner, as later units of the script look it up.
        const uint32_t own_name = dot ? dot + 1 : name;
        std::string unit_name(reinterpret_cast<const char *>(text.start) + own_name, at(text) - own_name);
        for (char &c : unit_name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        empty(out);
        append(ectx, out, header.data(), header.size());
        append(ectx, out, " wrapped \n", 10);
        if (dot)
            std::memset(text.start + name, ' ', dot + 1 - name);
        bool input_ended = ended;
        while (!input_ended) {
            const uint32_t kept = text.filled;
            text.cursor = text.start + text.filled;
            bamsub(ectx, &text, '\n', 1);
            const uint32_t line_feed = kept;
            input_ended = swrrdl(ectx, &text);
            text.cursor = text.start + line_feed;
            if (swrsls(ectx, &text)) {
                text.filled = kept;
                break;
            }
        }
        // This engine's grammar takes a unit with its CREATE words, so the compiler is handed the
        // statement from its first word (the owner blanked as above).
        (void)kind;
        const char *source = reinterpret_cast<const char *>(text.start) + first;
        const uint32_t length = text.filled - first;
        // Each unit compiles into a unit of its own, so that a package body finds the
        // specification the script compiled before it.
        if (kge_protected(&p.kctx, [&] {
                unit = pkalu(ectx, nullptr);
                names.push_back(unit_name);
                unit->name = names.back().data();
            }, [](int) {}) != 0)
            fatal(p);
        swrprp(ectx, unit);
        const int32_t compiled = pci_analyse(ectx, unit, source, length);
        if (compiled == 0) {
            swrwru(ectx, pkl2d(ectx, unit), &out);
            std::fwrite(out.start, 1, out.filled, p.output);
            std::fputs("\n/\n", p.output);
        } else {
            if (p.aoe)
                fatal(p);
            if (dot)
                std::memcpy(text.start + first, header.data(), header.size());
            std::fflush(stdout);
            std::fprintf(stderr, "%s", swr_kernel_text(p).c_str());
            std::fprintf(stderr, "Quarro Wrapper error: Compilation error(s) for:\n%s\nOutputting source and continuing.\n",
                         header.c_str());
            std::fwrite(text.start, 1, text.filled, p.output);
            std::fputs("\n/\n", p.output);
        }
        empty(out);
        if (input_ended)
            break;
    }
    kge_protected(&p.kctx, [&] {
        kghfrf(&p.kctx, ectx->session_heap, text.start, "BAMIMA: bamini");
        kghfrf(&p.kctx, ectx->session_heap, out.start, "BAMIMA: bamini");
    }, [](int) {});
    finish(p, 0);
}
