// The library's thin system layer: the version query, buffered file access over the standard
// library's streams, the trace printf that the report runner and server use for their own
// trace output, and the file-name services' extension table and cut.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hasquel.h"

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
