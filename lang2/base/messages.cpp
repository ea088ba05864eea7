// Numbered messages of the engine's message file "PCM", handed to the host's message slot,
// and the internal-error exit pppjmp, which reports message 801 and unwinds with kernel
// error 6544 to the nearest kernel error frame.
#include "istrond.h"
#include "internal_errors.h"

#include "langsupport.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t message_room = 500;

const ls_handle *message_language(const psi_engine_context *ectx)
{
    if (ectx->language)
        return ectx->language;
    return ectx->instance ? ectx->instance->default_language : nullptr;
}

// The format of a message number from the message file (number 0: "%s") into `format`.
void message_format(psi_engine_context *ectx, int32_t number, char (&format)[512])
{
    if (number == 0) {
        std::strcpy(format, "%s");
        return;
    }
    int status = 0;
    size_t size = 0;
    ls_msgfile *file = ls_msg_open("QRO", "PCM", message_language(ectx), ectx->language_env, &status, &size);
    const char *text = nullptr;
    size_t length = 0;
    if (file && ls_msg_load(file) == 0)
        text = ls_msg_text(file, static_cast<uint32_t>(number), &length);
    if (text && length < sizeof format)
        std::memcpy(format, text, length + 1);
    else
        ls_msg_not_found_text("QRO", "PCM", static_cast<uint32_t>(number), format, sizeof format);
    if (file)
        ls_msg_close(file);
}

struct message_arguments {
    const char *texts[4];
    size_t lengths[4];
    size_t total = 0;
    explicit message_arguments(const char *const given[4])
    {
        for (int i = 0; i < 4; ++i) {
            texts[i] = given[i] ? given[i] : "";
            lengths[i] = std::strlen(texts[i]);
            total += lengths[i];
        }
    }
};

// The message's text with its arguments; the printed length, which may exceed the room.
size_t format_message(psi_engine_context *ectx, int32_t number, const char *const texts[4], char *out)
{
    char format[512];
    message_format(ectx, number, format);
    const message_arguments a(texts);
    const size_t flen = std::strlen(format);
    const size_t printed = kge_substitute(format, flen, a.texts, a.lengths, 4, nullptr, 0, nullptr, nullptr);
    if (printed <= message_room) {
        kge_substitute(format, flen, a.texts, a.lengths, 4, out, message_room, nullptr, nullptr);
        out[printed] = '\0';
    }
    return printed;
}

// A node of the unit being compiled is reported where its source stands; any other node,
// and no node, at line 0, column 0.
struct position {
    int32_t line = 0;
    int32_t column = 0;
};

position node_position(psi_engine_context *ectx, uint32_t node)
{
    position p;
    if (node && ectx->unit && ectx->session && pk_unit_of_node(ectx, node) == ectx->unit) {
        p.line = phdgln(ectx, node);
        p.column = phdgco(ectx, node);
    }
    return p;
}

} // namespace

extern "C" {

int32_t pcmmsg(psi_engine_context *ectx, int32_t number, int32_t severity, int32_t line, int32_t column, int32_t,
               const char *text1, const char *text2, const char *text3, const char *text4)
{
    const char *texts[4] = {text1, text2, text3, text4};
    char message[message_room + 1];
    if (format_message(ectx, number, texts, message) > message_room)
        pppjmp(ectx, INTERNAL_MESSAGE_TOO_LONG, 0, 0);
    psi_host_callback report = ectx->process && ectx->process->callbacks ? ectx->process->callbacks[1] : nullptr;
    if (!report)
        return 0;
    const uint32_t handle = number == 213 || number == 906 ? 0 : ectx->host_handle;
    return static_cast<int32_t>(report(ectx, handle, number, severity == 0 ? 2 : 1, line < 0 ? 0 : line,
                                       column < 0 ? 0 : column, message));
}

int32_t pcmsg2(psi_engine_context *ectx, int32_t number, int32_t severity, int32_t line, int32_t column, int32_t code,
               const char *text)
{
    return pcmmsg(ectx, number, severity, line, column, code + 50300, text, nullptr, nullptr, nullptr);
}

void pcm_format_message(psi_engine_context *ectx, char *out, uint32_t *out_length, int32_t number, int32_t,
                        const char *text1, const char *text2, const char *text3, const char *text4, uint32_t size)
{
    char format[512];
    message_format(ectx, number, format);
    const char *given[4] = {text1, text2, text3, text4};
    const message_arguments a(given);
    const size_t flen = std::strlen(format);
    // Checked before anything is printed, so the caller's buffer is never written past.
    if (flen + a.total >= size)
        pppjmp(ectx, INTERNAL_MESSAGE_BUFFER, 0, 0);
    const size_t printed = kge_substitute(format, flen, a.texts, a.lengths, 4, out, size - 1, nullptr, nullptr);
    const size_t kept = printed < size ? printed : size - 1;
    out[kept] = '\0';
    if (out_length)
        *out_length = static_cast<uint32_t>(printed);
}

intptr_t pcm_emit_message(psi_engine_context *ectx, int32_t number, int32_t severity, int32_t line, int32_t column,
                          int32_t, const char *text1, const char *text2, const char *text3, const char *text4)
{
    char message[message_room];
    uint32_t length = 0;
    pcm_format_message(ectx, message, &length, number, severity, text1, text2, text3, text4, message_room);
    if (length > message_room)
        pppjmp(ectx, INTERNAL_MESSAGE_TEXT_TOO_LONG, 0, 0);
    psi_host_callback *slots = ectx->process ? ectx->process->callbacks : nullptr;
    if (slots && slots[13])
        return slots[13](ectx, ectx->host_handle, number, severity, line, column, message);
    if (slots && slots[1])
        return slots[1](ectx, ectx->host_handle, number, severity == 0 ? 2 : 1, line, column, message);
    return 0;
}

void pcm_error_at_node(psi_engine_context *ectx, int32_t number, int32_t severity, uint32_t node, const char *text1,
                       const char *text2, const char *text3, const char *text4)
{
    const position at = node_position(ectx, node);
    pcmmsg(ectx, number, severity, at.line, at.column, 0, text1, text2, text3, text4);
    if (severity >= 2)
        ectx->compile_failed = 1;
    if (severity > 2)
        kgesec0(ectx->kctx, nullptr, 6540);
}

void pcm_note_at_node(psi_engine_context *ectx, int32_t number, uint32_t node, const char *text)
{
    if (!ectx->session || ectx->session->option_p != 1)
        return;
    const position at = node_position(ectx, node);
    pcmmsg(ectx, number, 0, at.line, at.column, 0, text, nullptr, nullptr, nullptr);
}

void pppjmp(psi_engine_context *ectx, int32_t number, uint32_t node, int flag)
{
    if (ectx->raise_suppressed)
        return;
    ectx->internal_error = number;
    if (ectx->pending_error == 0)
        ectx->pending_error = 6544;
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    const position at = node_position(ectx, node);
    pcmmsg(ectx, flag ? 707 : 801, 3, at.line, at.column, 0, text, nullptr, nullptr, nullptr);
    kgesec1(ectx->kctx, nullptr, 6544, 0, number);
}

void ph2_require_ptr(psi_engine_context *ectx, const void *pointer)
{
    if (!pointer)
        pppjmp(ectx, INTERNAL_NO_POINTER, 0, 0);
}

} // extern "C"
