// The error log "VUR_ERROR.LOG": every diagnostic of the library becomes a line pair, the
// process id with the local date and time, then the numbered message with its arguments.
// A thread opens the log once and keeps it; a log that cannot be opened sends the entries
// to standard output.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "epcbase.h"

namespace {

// Fills a message's placeholders from the caller's arguments, taking each argument by the
// directive's conversion (%s a text, %d %u %x %c an int); other directives stay as they are.
std::string fill(const char *text, va_list args)
{
    std::string out;
    for (const char *p = text; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const char *start = p++;
        while (*p && std::strchr("#0- +", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        char spec[24];
        const size_t n = size_t(p - start);
        if (!*p || !std::strchr("sducx", *p) || n + 2 > sizeof spec) {
            out.append(start, size_t(p - start));
            continue;
        }
        std::memcpy(spec, start, n);
        spec[n] = *p;
        spec[n + 1] = '\0';
        char piece[600];
        if (*p == 's') {
            const char *value = va_arg(args, const char *);
            std::snprintf(piece, sizeof piece, spec, value ? value : "");
        } else {
            std::snprintf(piece, sizeof piece, spec, va_arg(args, int));
        }
        out += piece;
        ++p;
    }
    return out;
}

bool has_placeholders(const char *text)
{
    for (const char *p = text; (p = std::strchr(p, '%')); ++p) {
        if (p[1] == '%') {
            ++p;
            continue;
        }
        return true;
    }
    return false;
}

// The report of a failure names its codes after the log took them with their arguments: the
// printed line says what the log says.
void remember(trcglobal_rec *g, int32_t number, std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!g->logged_texts)
        g->logged_texts = new (std::nothrow) std::map<int32_t, std::string>;
    if (auto *texts = static_cast<std::map<int32_t, std::string> *>(g->logged_texts))
        (*texts)[number] = text;
}

} // namespace

extern "C" const char *epcerrlog_text(int32_t number)
{
    trcglobal_rec *g = trcglobal();
    if (g != reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)) && g->logged_texts) {
        auto *texts = static_cast<std::map<int32_t, std::string> *>(g->logged_texts);
        auto it = texts->find(number);
        if (it != texts->end())
            return it->second.c_str();
    }
    vur__open_msb(0);
    return epcmsb_get_msg(number);
}

extern "C" void epcerrlog_forget(trcglobal_rec *record)
{
    delete static_cast<std::map<int32_t, std::string> *>(record->logged_texts);
    record->logged_texts = nullptr;
}

extern "C" int32_t epcerrlog(int32_t number, ...)
{
    trcglobal_rec *g = trcglobal();
    if (g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)))
        return -1;
    if (!g->error_log) {
        g->error_log = std::fopen("VUR_ERROR.LOG", "a");
        if (!g->error_log) {
            g->error_log = stdout;
            std::fputs("Could not open error log\n", stdout);
        }
    }
    FILE *log = g->error_log;
    if (vur__open_msb(0) != 0) {
        std::fputs("Could not open vur*.msb file\n", log);
        std::fflush(log);
    }
    const char *text = epcmsb_get_msg(number);
    uint8_t now[7];
    char stamp[101] = "";
    if (core_current_date_value(now) == 0) {
        const int n = core_date_to_text(now, "DD-MON-YY hh:mi:ss", stamp, sizeof stamp - 1);
        stamp[n > 0 ? n : 0] = '\0';
    }
    std::fprintf(log, "Pid:%d %s\n", int(sepcoget_pid()), stamp);
    const size_t length = std::strlen(text);
    if (has_placeholders(text)) {
        va_list args;
        va_start(args, number);
        const std::string filled = fill(text, args);
        va_end(args);
        remember(g, number, filled);
        std::fputs(filled.c_str(), log);
        if (filled.empty() || filled.back() != '\n')
            std::fputc('\n', log);
    } else {
        remember(g, number, text);
        std::fputs(text, log);
        std::fputc('\n', log);
        if (length == 0 || text[length - 1] != '\n')
            std::fputc('\n', log);
    }
    return std::fflush(log);
}
