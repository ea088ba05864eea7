// The statement file under the event file, the play file and the state log: keyword
// statements of at most 16 words, one per line or continued after " \", with quoted and
// escaped words. Entry points: iq_stmt_create, iq_stmt_destroy, iq_stmt_open, iq_stmt_close,
// iq_stmt_write, iq_stmt_write_line, iq_stmt_read.
//
// What the writer keeps so that the reader gives back every word as written:
//  1. A word that is empty, holds a blank, a tab, a newline or other white space, or begins
//     with '#' is quoted.
//  2. Tab, newline, double quote and backslash are written as \t, \n, \" and \\ in any word.
//  3. No line passes 2040 characters: a word whose escaped form would not fit is cut at the
//     last whole escape that does.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "iq.h"
#include "ic.h"

namespace {

// Quoted: an empty word, one holding any character the reader splits at, and one that would
// read as the start of a comment.
bool needs_quotes(const char *word)
{
    if (!*word || *word == '#') return true;
    for (const char *p = word; *p; ++p)
        if (std::isspace(static_cast<unsigned char>(*p))) return true;
    return false;
}

// The word as written: quoted where it must be, escaped, at most room characters.
std::string escaped(const char *word, size_t room)
{
    const bool quoted = needs_quotes(word);
    std::string out;
    if (quoted) out += '"';
    const size_t closing = quoted ? 1 : 0;
    for (const char *p = word; *p; ++p) {
        const char *e = nullptr;
        char plain[2] = {*p, 0};
        switch (*p) {
        case '\t': e = "\\t"; break;
        case '\n': e = "\\n"; break;
        case '"': e = "\\\""; break;
        case '\\': e = "\\\\"; break;
        default: e = plain; break;
        }
        if (out.size() + std::strlen(e) + closing > room) break;
        out += e;
    }
    if (quoted) out += '"';
    return out;
}

int32_t put_line(iq_statement_file *f, const std::string &line)
{
    if (!f->file || f->mode != 1) return f->status = IQ_NOT_OPEN;
    std::fwrite(line.data(), 1, line.size(), f->file);
    std::fputc('\n', f->file);
    std::fflush(f->file);
    ++f->line;
    return f->status = IQ_OK;
}

// Reads one physical line (without its end) of at most IQ_LINE characters; false at the end.
bool get_line(iq_statement_file *f, std::string &line)
{
    line.clear();
    int ch;
    bool any = false;
    while ((ch = std::fgetc(f->file)) != EOF) {
        any = true;
        if (ch == '\n') break;
        if (line.size() < IQ_LINE) line += char(ch);
    }
    if (!any) return false;
    ++f->line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

iq_statement_file *iq_stmt_create(hicgc common, const iq_keyword *keywords, int32_t count)
{
    auto *f = new (std::nothrow) iq_statement_file{};
    if (!f) return nullptr;
    f->common = common;
    f->keywords = keywords;
    f->keyword_count = count;
    f->row = -1;
    for (char *&w : f->words) {
        w = static_cast<char *>(std::calloc(1, IQ_WORD_SIZE));
        if (!w) {
            iq_stmt_destroy(f);
            return nullptr;
        }
    }
    return f;
}

void iq_stmt_destroy(iq_statement_file *f)
{
    if (!f) return;
    iq_stmt_close(f);
    for (char *w : f->words) std::free(w);
    delete f;
}

int32_t iq_stmt_open(iq_statement_file *f, const char *path, int32_t write)
{
    iq_stmt_close(f);
    f->path = strdup(path ? path : "");
    f->mode = write ? 1 : 0;
    f->line = 0;
    f->file = path ? std::fopen(path, write ? "w" : "r") : nullptr;
    return f->status = f->file ? IQ_OK : IQ_OPEN_FAILED;
}

void iq_stmt_close(iq_statement_file *f)
{
    if (f->file) std::fclose(f->file);
    f->file = nullptr;
    std::free(f->path);
    f->path = nullptr;
}

int32_t iq_stmt_write_line(iq_statement_file *f, const char *line) { return put_line(f, line); }

int32_t iq_stmt_write(iq_statement_file *f, int32_t level, int32_t width, const char *keyword, int32_t count,
                      const char *const *words)
{
    if (!f->file || f->mode != 1) return f->status = IQ_NOT_OPEN;
    std::string line(size_t(2 * level), ' ');
    line += keyword;
    while (line.size() < size_t(2 * level + width)) line += ' ';
    for (int32_t i = 0; i < count; ++i) {
        const char *word = words[i] ? words[i] : "";
        line += ' ';
        if (line.size() + std::strlen(word) > 76 && line.size() + 1 < IQ_LINE) {
            line += '\\';
            put_line(f, line);
            line.clear();
        }
        line += escaped(word, IQ_LINE - line.size());
    }
    return put_line(f, line);
}

int32_t iq_stmt_read(iq_statement_file *f, iq_event *event)
{
    if (!f->file || f->mode != 0) return f->status = IQ_NOT_OPEN;
    f->count = 0;
    f->row = -1;
    std::string line;
    for (;;) {
        if (!get_line(f, line)) {
            if (f->count == 0) return f->status = IQ_EOF;
            break;
        }
        size_t i = 0;
        bool continued = false;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            if (i >= line.size() || line[i] == '#') break;
            if (line[i] == '\\' && i + 1 == line.size()) {
                continued = true;
                break;
            }
            const bool quoted = line[i] == '"';
            if (quoted) ++i;
            std::string word;
            while (i < line.size()) {
                const char ch = line[i];
                if (quoted ? ch == '"' : std::isspace(static_cast<unsigned char>(ch))) break;
                if (ch == '\\' && i + 1 < line.size()) {
                    const char next = line[i + 1];
                    word += next == 't' ? '\t' : next == 'n' ? '\n' : next;
                    i += 2;
                    continue;
                }
                if (ch == '\\') {
                    // A backslash at the end of the line inside a word joins the next line to it.
                    continued = true;
                    ++i;
                    break;
                }
                word += ch;
                ++i;
            }
            if (quoted && i < line.size() && line[i] == '"') ++i;
            if (f->count < IQ_WORDS) {
                const size_t n = word.size() < IQ_WORD_SIZE - 1 ? word.size() : IQ_WORD_SIZE - 1;
                std::memcpy(f->words[f->count], word.data(), n);
                f->words[f->count][n] = '\0';
                ++f->count;
            }
            if (continued) break;
        }
        if (continued) continue;
        if (f->count > 0) break;
    }
    for (int32_t r = 0; r < f->keyword_count; ++r) {
        const char *k = f->keywords[r].keyword;
        const bool fallback = r == f->keyword_count - 1 && std::strcmp(k, "*DEFAULT*") == 0;
        if (fallback || ics_compare(f->common, k, std::strlen(k), f->words[0], std::strlen(f->words[0]), 1) == 0) {
            f->row = r;
            break;
        }
    }
    if (f->row < 0) return f->status = IQ_UNKNOWN;
    const iq_keyword &k = f->keywords[f->row];
    if (event) *event = iq_event{};
    return f->status = k.codec ? k.codec(f, event) : IQ_OK;
}
