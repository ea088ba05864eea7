// The library's thin system layer: the version query, buffered file access over the standard
// library's streams, the trace printf that the report runner and server use for their own
// trace output, and the file-name services (the extension table, default extensions, cuts).
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>
#include <initializer_list>

#include <sys/stat.h>

#include "hasquel.h"
#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "rem.h"

const char *const svged[24] = {"zbd", "zbr", "zbr", "qdf", "cgm", "qif", "tif", "jfi", "bmp", "pic", "pcx", "pal",
                               "cht", "qsf", "afc", "txt", "sql", "syl", "wks", "prn", "ep",  "zbr", "doz", "all"};

void vgvq(const char **name, int16_t *major, int16_t *minor, int16_t *a, int16_t *b, int16_t *c) {
    *name = "HFK";
    *major = 2;
    *minor = 1;
    *a = 12;
    *b = 5;
    *c = 0;
}

void vgvqa(const char **name, int16_t *major, int16_t *minor, int16_t *a, int16_t *b, int16_t *c, int16_t *word,
           const char **banner) {
    vgvq(name, major, minor, a, b, c);
    *word = 0;
    *banner = "Quendal Halmor Figure Kit";
}

FILE *svgbfo(const char *path, const char *mode) { return std::fopen(path, mode); }
int svgbbr(FILE *stream) { return std::getc(stream); }
vg_status svgbfs(FILE *stream, long offset, int origin) {
    return std::fseek(stream, offset, origin) == 0 ? 0 : 0x9FFF0323u;
}
vg_status svgbfc(FILE *stream) { return std::fclose(stream) == 0 ? 0 : 0x9FFF0322u; }
size_t svgbfr(void *buffer, size_t size, size_t count, FILE *stream) { return std::fread(buffer, size, count, stream); }
size_t svgbfw(const void *buffer, size_t size, size_t count, FILE *stream) {
    return std::fwrite(buffer, size, count, stream);
}

int svgbfg(char *buffer, int size, FILE *stream) {
    if (std::feof(stream) || !std::fgets(buffer, size, stream))
        return 2;
    return std::ferror(stream) ? 1 : 0;
}

int svgbfp(const char *text, FILE *stream) {
    std::fputs(text, stream);
    return std::ferror(stream) ? 1 : 0;
}

int svgprf(FILE *stream, const char *format, ...) {
    // The trace line is formatted in a fixed buffer; longer output is cut at 999 characters.
    char buffer[1000];
    va_list arguments;
    va_start(arguments, format);
    const int wanted = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (wanted < 0)
        return 0;
    std::fputs(buffer, stream);
    return wanted < static_cast<int>(sizeof buffer) ? wanted : static_cast<int>(sizeof buffer) - 1;
}

int svgecl(vgu_file_name *name) {
    char *dot = std::strrchr(name->text, '.');
    if (dot) {
        *dot = '\0';
        if (name->length != -1)
            name->length = static_cast<int32_t>(std::strlen(name->text));
    }
    return 0;
}

int svgefi(void) { return 1; }

// Start and shut-down hooks of the library, and the file-dialog and text-layout entries that
// this system leaves empty.
int shfkreg(ut_context *) { return 0; }
int shfkunreg(ut_context *) { return 0; }
int shfkst(ut_context *context) { return shfkreg(context); }
int shfksh(ut_context *context) { return shfkunreg(context); }
void svgesd(ut_context *, void *, void *, void *, void *) {}
int32_t svgitlc(graphics_context *, void *, void *, void *) { return 0; }

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The last dot or separator of the text, or null.
const char *last_mark(const char *text) {
    const char *found = nullptr;
    for (const char *p = text; *p; ++p)
        if (*p == '.' || is_separator(*p))
            found = p;
    return found;
}

void append_extension(vgu_file_name *name, const char *extension) {
    std::strcat(name->text, ".");
    std::strcat(name->text, extension);
    if (name->length != -1)
        name->length = static_cast<int32_t>(std::strlen(name->text));
}

} // namespace

// A name that ends in a directory part gets the extension; with the check flag only when no
// file of that exact path exists. A bare name (no dot, no separator) gets it in record a only.
void svgess(const char *extension, int check, vgu_file_name *a, vgu_file_name *b) {
    for (vgu_file_name *name : {b, a}) {
        if (!name || !name->text)
            continue;
        const char *mark = last_mark(name->text);
        if (mark && *mark == '.')
            continue;
        if (mark) {
            struct stat info;
            if (!check || stat(name->text, &info) != 0)
                append_extension(name, extension);
        } else if (name == a) {
            append_extension(name, extension);
        }
    }
}

void svgest(int32_t file_type, int check, vgu_file_name *a, vgu_file_name *b) {
    if (file_type >= 0 && file_type < 24)
        svgess(svged[file_type], check, a, b);
}

int svgecu(vgu_file_name *name) {
    char *dot = std::strrchr(name->text, '.');
    if (!dot)
        return 0;
    char *component = name->text;
    for (char *p = name->text; p < dot; ++p)
        if (is_separator(*p))
            component = p + 1;
    std::memmove(component, dot + 1, std::strlen(dot + 1) + 1);
    name->text = component;
    if (name->length != -1)
        name->length = static_cast<int32_t>(std::strlen(component));
    return 0;
}

// The dialog's file type is the kind code whose address the filter callback's data holds (the
// file dialog runner sets both).
void svgesf(graphics_context *ctx, ui_file_dialog *dialog) {
    ut_context *tk = ctx->toolkit;
    ui_file_dialog_attrs kind{};
    kind.mask = 0x4;
    if (!dialog || uifdg(tk, dialog, &kind) != 0 || !kind.filter_data)
        return;
    const uint8_t type = *reinterpret_cast<const uint8_t *>(kind.filter_data);
    if (type >= 24)
        return;
    const char *extension = svged[type];
    auto display = [&](const char *name) {
        vg_string s{};
        std::string text = name;
        if (vgusgr(ctx, "vgi", name, vgvq, &s) == 0 && s.text) {
            text.assign(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length));
            remcfr(tk, s.text);
        }
        return text;
    };
    std::string filter;
    if (type != 23) {
        std::string upper = extension;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        filter = display(extension) + " (*." + upper + ")|*." + extension + "|";
    }
    filter += display("allfile") + " (*.*)|*.*|";
    // The whole filter, terminator included, fits the 256 bytes the dialog's filter takes.
    if (filter.size() < 256) {
        ui_file_dialog_attrs f{};
        f.mask = 0x80;
        f.filetype = ui_string{const_cast<char *>(filter.c_str()), int32_t(filter.size()), 0};
        uifds(tk, dialog, &f);
    }
    ui_file_dialog_attrs name{};
    name.mask = 0x10;
    if (uifdg(tk, dialog, &name) != 0)
        return;
    std::string text = name.file_name.text ? std::string(name.file_name.text, name.file_name.length < 0
                                                                                  ? std::strlen(name.file_name.text)
                                                                                  : size_t(name.file_name.length))
                                           : "";
    uifdf(tk, &name);
    std::string changed = text;
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '.') {
            changed = text.substr(0, i + 1) + extension;
            break;
        }
        if (is_separator(text[i])) {
            if (i + 1 < text.size())
                changed = text + "." + extension;
            break;
        }
    }
    if (changed != text && changed.size() < 512) {
        ui_file_dialog_attrs set{};
        set.mask = 0x10;
        set.file_name = ui_string{const_cast<char *>(changed.c_str()), int32_t(changed.size()), 0};
        uifds(tk, dialog, &set);
    }
}

const char svgicdll[] = "<hasquel>";

void svgicdr(graphics_context *ctx, const char *const *name, const char *prefix, int16_t x, int16_t y) {
    // The prefix "<hasquel>" makes the toolkit take the icon from this library's icon set.
    char full[512];
    std::snprintf(full, sizeof full, "%s%s", prefix ? prefix : "", name && *name ? *name : "");
    ui_string s{full, -1, 0};
    uioic(ctx->toolkit, &s, x, y);
}
