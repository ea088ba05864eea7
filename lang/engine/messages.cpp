// Numbered messages of the language's message file, sent through the host's message entry,
// and the exits that end a call: internal checks (pppjmp) and "Program Too Large".
// Both exits throw qro_abort, which the guard of the armed entry turns into its failure value.
#include "engine_internal.h"

#include "langsupport.h"

#include <cstdio>
#include <cstring>
#include <string>

// The text of a number in the session's file `name` of its product, opened on first use.
static const char *text_in(runtime_session *s, ls_msgfile *&file, const char *name, int32_t number)
{
    // `file` refers to the session's own handle, so a successful open serves later calls, while a
    // failed one is tried again next time.
    if (!file) {
        const char *facility = s->units && s->units->facility ? s->units->facility : "QRO";
        int status = 0;
        size_t size = 0;
        file = ls_msg_open(facility, name, s->language, s->language_env, &status, &size);
        // A file that opened but did not load is dropped, or the next call would take it as ready.
        if (file && ls_msg_load(file) != 0) {
            ls_msg_close(file);
            file = nullptr;
        }
    }
    size_t length = 0;
    return file ? ls_msg_text(file, static_cast<uint32_t>(number), &length) : nullptr;
}

// Formats `format` (null: no text for the number) with the four texts into `out`.
static int32_t format_message(const char *format, char *out, uint32_t size, int32_t number, const char *a1,
                              const char *a2, const char *a3, const char *a4)
{
    std::string fallback;
    if (!format) {
        fallback = "QRO-" + std::to_string(number) + ": no text for this message";
        format = fallback.c_str();
    }
    const char *args[4] = {a1, a2, a3, a4};
    int used = 0;
    std::string text;
    for (const char *f = format; *f; ++f) {
        // Only %s is expanded; other percent sequences are copied as they stand. Reading f[1]
        // stays within the text, since at worst it is the terminator.
        if (f[0] == '%' && f[1] == 's') {
            if (used < 4 && args[used])
                text += args[used];
            // Counts null texts too, so the later ones keep their places: with a1 null, the second
            // %s still gets a2.
            ++used;
            ++f;
        } else {
            text += *f;
        }
    }
    // A size of 0 writes nothing; size - 1 would wrap.
    if (size > 0) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    // The full length, even when `out` got less, which lets callers detect a cut text.
    return static_cast<int32_t>(text.size());
}

int32_t pcmfmt(runtime_session *s, char *out, uint32_t size, int32_t number, int32_t, const char *a1,
               const char *a2, const char *a3, const char *a4)
{
    // Number 0 sends a1 as the whole message without touching the message file.
    const char *format = number == 0 ? "%s" : text_in(s, s->messages, "PCM", number);
    return format_message(format, out, size, number, a1, a2, a3, a4);
}

int32_t pcmmsg(runtime_session *s, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t,
               const char *a1, const char *a2, const char *a3, const char *a4)
{
    char buffer[QRO_MSG_MAX + 1];
    int32_t length = pcmfmt(s, buffer, sizeof buffer, number, kind, a1, a2, a3, a4);
    // A text of exactly QRO_MSG_MAX characters still fits; a longer one ends the call instead of
    // going out cut.
    if (length > QRO_MSG_MAX)
        pppjmp(s, 50301);
    return s->globals->ops->message(s, s->host, number, kind, line, column, buffer);
}

int32_t pcmsg2(runtime_session *s, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t x,
               const char *a1)
{
    return pcmmsg(s, number, kind, line, column, x, a1, "", "", "");
}

int32_t pcmsg3(runtime_session *s, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t x)
{
    return pcmmsg(s, number, kind, line, column, x, "", "", "", "");
}

int32_t pcmsg5(runtime_session *s, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t x,
               int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return pcmmsg(s, number, kind, line, column, x, text, "", "", "");
}

int32_t pcmsg7(runtime_session *s, int32_t number, int32_t kind, int32_t line, int32_t column, int32_t x,
               uint32_t node1, uint32_t node2, int32_t value3, int32_t value4)
{
    char t3[16], t4[16];
    std::snprintf(t3, sizeof t3, "%d", value3);
    std::snprintf(t4, sizeof t4, "%d", value4);
    // Kept in named strings because the pointers passed on must last until pcmmsg returns.
    std::string n1 = tresym(s, node1), n2 = tresym(s, node2);
    return pcmmsg(s, number, kind, line, column, x, n1.c_str(), n2.c_str(), t3, t4);
}

// Leaves by throwing, and callers count on that: pcmamo uses its unit right after the null test.
void pppjmp(runtime_session *s, int32_t check)
{
    s->check = check;
    // A status set earlier is kept, while `check` takes the latest number.
    if (s->status == 0)
        s->status = QRO_STATUS_PROGRAM_ERROR;
    char text[120];
    // Only the first failure reports its check number; later ones send the short text.
    if (s->failure == 0) {
        s->failure = 1;
        std::snprintf(text, sizeof text, "Quarro Check #%ld. Please inform your Quendal Representative",
                      static_cast<long>(check));
    } else {
        std::snprintf(text, sizeof text, "terminated due to previous errors");
    }
    // Goes straight to the host, since pcmmsg needs the message file and can itself call pppjmp.
    s->globals->ops->message(s, s->host, 0, 5, 0, 0, text);
    throw qro_abort{};
}

// Unlike pppjmp, leaves check, status and failure untouched.
void ppp_too_large(runtime_session *s)
{
    s->globals->ops->message(s, s->host, 0, 4, 0, 0, "Quarro Error - Program Too Large");
    throw qro_abort{};
}

int32_t pcm_analysis_message(runtime_session *s, int32_t number, int32_t kind, int32_t line, int32_t column,
                             const char *a1, const char *a2, const char *a3, const char *a4)
{
    // The analysis file is tried first and the general one serves as fallback. Number 0 skips it
    // because pcmfmt handles that case.
    const char *own = number == 0 ? nullptr : text_in(s, s->analysis_messages, "PH2", number);
    if (!own)
        return pcmmsg(s, number, kind, line, column, 0, a1, a2, a3, a4);
    char buffer[QRO_MSG_MAX + 1];
    int32_t length = format_message(own, buffer, sizeof buffer, number, a1, a2, a3, a4);
    if (length > QRO_MSG_MAX)
        pppjmp(s, 50301);
    return s->globals->ops->message(s, s->host, number, kind, line, column, buffer);
}

void pcm_close_messages(runtime_session *s)
{
    if (s->messages)
        ls_msg_close(s->messages);
    // With the handle null, a repeated close does nothing and a later message opens the file
    // again.
    s->messages = nullptr;
    if (s->analysis_messages)
        ls_msg_close(s->analysis_messages);
    s->analysis_messages = nullptr;
}
