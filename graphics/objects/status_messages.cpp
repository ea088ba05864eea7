// Status words of the object model: the message names of the resource file "vgi" by severity,
// the message text and its "HFK-n" form, the host's error hook.
//
//   vgeums  message text
//   vgefms "HFK-%d: %s"                   vgeerh  error hook
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hfk_objects.h"

namespace {

constexpr vg_status severity_bits = 0xC0000000u;
constexpr vg_status warning = 0x40000000u;
constexpr vg_status error = 0x80000000u;
constexpr vg_status merged_bit = 0x20000000u;

struct named { int first, last; const char *name; };

constexpr named warnings[] = {
    {205, 205, "vgecnocp"}, {206, 206, "vgecmtos"}, {207, 207, "vgecmtog"}, {212, 212, "vgecnogp"},
    {213, 213, "vgecroot"}, {215, 215, "vgeconed"}, {313, 313, "vgein1im"}, {314, 314, "vgein1tx"},
    {315, 315, "vgeipolyc"}, {502, 502, "vgegfilr"}, {503, 503, "vgegfilw"}, {504, 504, "vgegfild"},
    {505, 505, "vgegdbms"}, {506, 506, "vgegprpg"}, {507, 507, "vgegimag"}, {508, 508, "vgegdbnf"},
    {509, 509, "vgegftrn"}, {1101, 1101, "vgegtlkt"},
};
constexpr named others[] = {
    {701, 799, "vgeicgmi"}, {801, 899, "vgeifile"}, {1003, 1003, "vgeirdc"}, {1101, 1101, "vgegtlkt"},
    {1313, 1313, "vgeoinfn"}, {1501, 1501, "vgeirm"}, {1502, 1502, "vgeirsld"}, {1507, 1507, "vgeicpal"},
    {1701, 1702, "vgeimem"}, {1704, 1704, "vgeiros"}, {1801, 1899, "vgeicgme"},
};

// Copies at most size - 1 bytes (and at most 256 of the source), always terminated.
void copy_text(char *buffer, int32_t size, const char *text) {
    if (size <= 0)
        return;
    size_t n = strnlen(text, 256);
    if (n > size_t(size - 1))
        n = size_t(size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

} // namespace

const char *vge_message_name(vg_status status) {
    const int number = int(status & 0xFFFF);
    if ((status & severity_bits) == warning) {
        for (const named &n : warnings)
            if (number >= n.first && number <= n.last)
                return n.name;
        return nullptr;
    }
    for (const named &n : others)
        if (number >= n.first && number <= n.last)
            return n.name;
    return nullptr;
}

int vgeums(vg_context *ctx, vg_status status, char *buffer, int32_t size) {
    const char *name = vge_message_name(status);
    if (!name)
        return 0;
    char *text = nullptr;
    if (!ctx->message_loader || ctx->message_loader(ctx->message_host, name, &text) != 0 || !text) {
        copy_text(buffer, size, "<Message not found>");
        return 1;
    }
    copy_text(buffer, size, text);
    std::free(text);
    return 1;
}

int vgefms(vg_context *ctx, vg_status status, char *buffer, int32_t size) {
    char scratch[256];
    if (!vgeums(ctx, status, scratch, sizeof scratch))
        return 0;
    const char *strings[] = {scratch};
    const int32_t integers[] = {int32_t(status & 0xFFFF)};
    return vguspr(&ctx->util, buffer, size, "HFK-%d: %s", strings, 1, integers, 1) == 0 ? 1 : 0;
}

int vgeerh(vg_context *ctx, vg_status status) {
    if (status == 0 || !ctx->error_hook)
        return 0;
    return ctx->error_hook(status, ctx->error_hook_data);
}
