// One pass over the input script: each line classified, each stored unit read whole, compiled
// and written wrapped, or copied as source when it does not compile; every other line copied
// through as it was read.
#include "orvesk.h"

#include <cctype>
#include <cstring>
#include <string>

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

}  // namespace

int swr_wrap_file(swr_program &p)
{
    psi_engine_context *ectx = &p.ectx;
    bam_buffer text{}, out{};
    pl_library_unit *unit = nullptr;
    if (kge_protected(
            &p.kctx,
            [&] {
                bamini(ectx, LIS_SESSION_HEAP, &text);
                bamini(ectx, LIS_SESSION_HEAP, &out);
            },
            [](int) {}) != 0)
        return 3;

    const int result = [&] {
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
            if (kge_protected(
                    &p.kctx,
                    [&] {
                        unit = pkalu(ectx, nullptr);
                        // The name lives as long as the unit: stored units outlast the run.
                        unit->name = static_cast<char *>(kghalp(&p.kctx, ectx->session_heap, unit_name.size() + 1,
                                                                1, nullptr, "PK: Library Name"));
                        std::memcpy(unit->name, unit_name.c_str(), unit_name.size() + 1);
                    },
                    [](int) {}) != 0)
                return 3;
            swrprp(ectx, unit);
            p.callback_error.clear();
            const int32_t compiled = pci_analyse(ectx, unit, source, length);
            // Units the compile found through the library cache stay there; what it locked and
            // pinned ends with it. The unit is stored for the units after it, as invalid when it
            // failed, so that none of them compiles against what did not compile.
            kge_protected(
                &p.kctx,
                [&] {
                    swr_end_unit_locks(p);
                    swr_store_unit(p, unit, compiled == 0, source, length);
                },
                [&](int) { std::fprintf(stderr, "%s", swr_kernel_text(p).c_str()); });
            if (compiled == 0) {
                swrwru(ectx, pkl2d(ectx, unit), &out);
                std::fwrite(out.start, 1, out.filled, p.output);
                std::fputs("\n/\n", p.output);
            } else {
                if (p.aoe)
                    return 3;
                if (dot)
                    std::memcpy(text.start + first, header.data(), header.size());
                std::fflush(stdout);
                if (!p.callback_error.empty())
                    std::fprintf(stderr, "%s\n", p.callback_error.c_str());
                std::fprintf(stderr, "%s", swr_kernel_text(p).c_str());
                std::fprintf(stderr,
                             "Quarro Wrapper error: Compilation error(s) for:\n%s\nOutputting source and continuing.\n",
                             header.c_str());
                std::fwrite(text.start, 1, text.filled, p.output);
                std::fputs("\n/\n", p.output);
            }
            empty(out);
            if (input_ended)
                break;
        }
        return 0;
    }();
    kge_protected(
        &p.kctx,
        [&] {
            kghfrf(&p.kctx, ectx->session_heap, text.start, "BAMIMA: bamini");
            kghfrf(&p.kctx, ectx->session_heap, out.start, "BAMIMA: bamini");
        },
        [](int) {});
    return result;
}
