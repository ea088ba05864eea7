// Text import and export between a file and an editor's text view, and the source-control
// put and get callbacks. Files are text: a carriage return before a line feed in a file is
// not part of the text (files written on other systems read the same), and the text's line
// feeds are written as they are, the line end of this platform's text files.
//
// Entry points: deuteimport, deuteexport, deuteimportfile, deuteexportfile, deucvpput,
// deucvpget.
#include <cstdio>
#include <cstring>
#include <string>

#include "deue.h"
#include "editors_internal.h"
#include "sde.h"

namespace {

constexpr size_t kChunk = 256;
constexpr size_t kNameRoom = 511;

// The name with "qro" after a dot when its last part has no extension.
bool with_extension(const char *name, std::string *out)
{
    *out = name ? name : "";
    const size_t slash = out->find_last_of("/\\");
    const size_t dot = out->rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        *out += ".qro";
    return out->size() <= kNameRoom;
}

uint32_t open_failed(ca_context *c, const std::string &name)
{
    caxer1push(c, DEUTE_ERR_OPEN, name.c_str());
    return DEUTE_ERR_OPEN;
}

// Runs the named file dialog of the UI context (made plain when the resource file has none):
// 0 with the chosen path, or 0 with an empty path when the user cancelled.
uint32_t choose(deu_context *ui, const char *name, int32_t type, std::string *path)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    ui_file_dialog *dialog = deucxffind(ui, name);
    if (!dialog) {
        const int32_t depth = caxernerrors(c);
        dialog = deucxfload(ui, name);
        if (!dialog) {
            while (caxernerrors(c) > depth)
                caxerpop(c);
            ui_file_dialog_attrs a{};
            a.mask = 0x1;
            a.type = type;
            dialog = uifdc(t, &a);
            if (!dialog || deucxfappend(ui, name, dialog) != 0) {
                caxerpush(c, DEUTE_ERR_DIALOG, 0, nullptr);
                return DEUTE_ERR_DIALOG;
            }
        }
    }
    int32_t cancelled = 0;
    if (uifdru(t, dialog, &cancelled) != 0) {
        caxerpush(c, DEUTE_ERR_DIALOG, 0, nullptr);
        return DEUTE_ERR_DIALOG;
    }
    path->clear();
    if (cancelled)
        return 0;
    ui_file_dialog_attrs a{};
    a.mask = 0x20;
    if (int status = uifdg(t, dialog, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (a.path.text)
        path->assign(a.path.text, a.path.length < 0 ? std::strlen(a.path.text) : size_t(a.path.length));
    uifdf(t, &a);
    return 0;
}

}  // namespace

uint32_t deue::choose_file(deu_context *ui, const char *name, int32_t type, std::string *path)
{
    return choose(ui, name, type, path);
}

uint32_t deuteimportfile(deu_context *ui, ui_view *view, const char *file_name)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    std::string name;
    if (!with_extension(file_name, &name))
        return open_failed(c, name);
    std::FILE *f = std::fopen(name.c_str(), "rb");
    if (!f)
        return open_failed(c, name);
    // Read a chunk at a time; a short read ends the file.
    std::string text;
    char chunk[kChunk];
    for (;;) {
        const size_t n = std::fread(chunk, 1, kChunk, f);
        text.append(chunk, n);
        if (n < kChunk)
            break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return open_failed(c, name);
    // Text-mode reading: a carriage return and line feed pair is one line feed. A NUL would end
    // the text the view takes, so the text ends there as a C text would.
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\0')
            break;
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
            continue;
        out += text[k];
    }
    ui_tedit_attrs a{};
    a.mask = 0x04 | 0x40;
    if (int status = uiteg(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    int32_t start = a.cursorpos, end = a.cursorpos;
    if (a.fselect < a.lselect) {
        start = a.fselect;
        end = a.lselect;
    }
    ui_string s{out.data(), -1, 0};
    if (int status = uitere(t, view, start, end, &s))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    if (int status = uiteno(t, view))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}

uint32_t deuteexportfile(deu_context *ui, ui_view *view, const char *file_name)
{
    ca_context *c = ui->context;
    ut_context *t = ui->toolkit;
    std::string name;
    if (!with_extension(file_name, &name))
        return open_failed(c, name);
    std::string text;
    if (!deue::view_text(c, t, view, &text))
        return caxercode(c);
    ui_tedit_attrs a{};
    a.mask = 0x40;
    if (int status = uiteg(t, view, &a))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    size_t from = 0, to = text.size();
    if (a.fselect < a.lselect) {
        const bool utf8 = deue::multibyte(t);
        from = deue::byte_offset(utf8, text, a.fselect);
        to = deue::byte_offset(utf8, text, a.lselect);
    }
    std::FILE *f = std::fopen(name.c_str(), "w");
    if (!f)
        return open_failed(c, name);
    const bool written = std::fwrite(text.data() + from, 1, to - from, f) == to - from;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
        return open_failed(c, name);
    if (sdefitypecreator(c, name.c_str()) != 0)
        return caxercode(c);
    return 0;
}

uint32_t deuteimport(deu_context *ui, ui_view *view)
{
    std::string path;
    if (uint32_t status = choose(ui, "deute_import", 1, &path))
        return status;
    return path.empty() ? 0 : deuteimportfile(ui, view, path.c_str());
}

uint32_t deuteexport(deu_context *ui, ui_view *view)
{
    std::string path;
    if (uint32_t status = choose(ui, "deute_export", 2, &path))
        return status;
    if (path.empty())
        return 0;
    std::string name;
    with_extension(path.c_str(), &name);
    if (std::FILE *f = std::fopen(name.c_str(), "r")) {
        std::fclose(f);
        if (!uifdqc(ui->toolkit)) {
            const char *arguments[] = {name.c_str()};
            int32_t answer = 0;
            if (uint32_t status = deucxconfirm(ui, DEUTE_ERR_NOMEM, 1, arguments, &answer))
                return status;
            if (answer != 1)
                return 0;
        }
    }
    return deuteexportfile(ui, view, path.c_str());
}

namespace {

// Runs a command line of the command message and keyword arguments through the UI context.
bool run(deu_context *ui, uint32_t command, const deukd_argument *arguments, uint32_t count)
{
    char line[256];
    if (deukdformatcmd(ui->context, ui, line, sizeof line, command, arguments, count) != 0)
        return false;
    return deucxinterpret(ui, line) == 0;
}

}  // namespace

void deucvpput(deu_context *ui, char *file_name, uint32_t capacity, int32_t *result)
{
    ca_context *c = ui->context;
    *result = 1;
    char *base = sdefibasename(c, file_name);
    if (!base)
        return;
    const std::string text_form = std::string(base) + ".qrd";
    const char *b[] = {base};
    const char *f[] = {text_form.c_str()};
    const deukd_argument attach[] = {{0x1910AB16u, b, 1, 0}, {0x1910AB49u, nullptr, 0, 0}};
    const deukd_argument exporting[] = {{0x1910AB16u, b, 1, 0}, {0x1910AB11u, f, 1, 0}};
    const deukd_argument detach[] = {{0x1910AB16u, b, 1, 0}};
    if (run(ui, 0x19040981u, attach, 2) && run(ui, 0x19044B81u, exporting, 2) && run(ui, 0x19043981u, detach, 1) &&
        capacity > 0) {
        std::snprintf(file_name, capacity, "%s", text_form.c_str());
        *result = 0;
    }
    deu::release(c, base);
}

void deucvpget(deu_context *ui, const char *file_name, int32_t *result)
{
    if (*result == 2) {
        *result = 0;
        return;
    }
    ca_context *c = ui->context;
    *result = 1;
    char *base = sdefibasename(c, file_name);
    if (!base)
        return;
    const char *b[] = {base};
    const char *f[] = {file_name};
    const deukd_argument create[] = {{0x1910AB16u, b, 1, 0},
                                     {0x1910AB49u, nullptr, 0, 0},
                                     {0x1910AB2Au, f, 1, 0},
                                     {0x1910AB56u, nullptr, 0, 0},
                                     {0x1910AB4Cu, nullptr, 0, 0}};
    const deukd_argument save[] = {{0x1910AB16u, b, 1, 0}};
    if (run(ui, 0x19042881u, create, 5) && run(ui, 0x19052001u, save, 1))
        *result = 0;
    deu::release(c, base);
}
