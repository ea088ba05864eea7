// Copies of resource files (remfcpy) and the byte-for-byte copy beneath them, with its own
// message boxes for the failures: kept apart from the resource files themselves, which need
// no windows.
#include <cstdio>
#include <string>

#include "rem_file.h"
#include "ros.h"
#include "ut_memory.h"
#include "win.h"

namespace {

// No owner window, a stop icon, task-modal, OK only.
constexpr uint32_t stop_box = 0x10 | 0x2000;

int32_t report(ut_context *ctx, int32_t number, const std::string &text)
{
    remep(ctx, number);
    win_message_box(nullptr, text.c_str(), "RM Error", stop_box);
    return number;
}

}  // namespace

int32_t sremfcp(ut_context *ctx, const char *source, const char *destination)
{
    FILE *in = source ? std::fopen(source, "rb") : nullptr;
    if (!in) return report(ctx, 1001, std::string("Open failed on ") + (source ? source : "") + " \n");
    FILE *out = destination ? std::fopen(destination, "wb") : nullptr;
    if (!out) {
        std::fclose(in);
        return report(ctx, 1001, std::string("Open failed on ") + (destination ? destination : "") + " \n");
    }
    auto *buffer = static_cast<char *>(sutmmal(ctx, 2048));
    int32_t result = 0;
    if (!buffer) {
        result = report(ctx, REM_NO_MEMORY, "Allocation failed in sremfcp().");
    } else {
        for (;;) {
            size_t n = std::fread(buffer, 1, 2048, in);
            if (n == 0 && std::ferror(in)) {
                result = report(ctx, 1001, "Read failed in sremfcp().\n");
                break;
            }
            if (n > 0 && std::fwrite(buffer, 1, n, out) != n) {
                result = report(ctx, 1001, "Write failed in sremfcp().\n");
                break;
            }
            if (n == 0) break;
        }
        sutmmfr(ctx, buffer);
    }
    std::fclose(in);
    // A write the system held back counts as a failed write.
    if (std::fclose(out) != 0 && result == 0) result = report(ctx, 1001, "Write failed in sremfcp().\n");
    return result;
}

int32_t remfcpy(ut_context *ctx, rem_resource_file *f, const char *new_path)
{
    if (!f || !f->store.store || !new_path) return -2;
    int32_t shared = rorsmg(ctx, f->store.store);
    if (rorcls(ctx, f->store.store) != 1) return -2;
    f->store.store = nullptr;
    bool copied = false;
    char *p = rem_path_copy(ctx, new_path);
    if (!p) remep(ctx, REM_NO_MEMORY);
    else if (sremfcp(ctx, f->store.path, p) != 0) sutmmfr(ctx, p);
    else {
        sutmmfr(ctx, f->store.path);
        f->store.path = p;
        copied = true;
    }
    if (rem_file_reopen(ctx, f, shared)) return copied ? 0 : -2;
    // Without its store the record is of no further use: it is released.
    f->new_file = 0;
    remfcl(ctx, f);
    return copied ? -1 : -3;
}
