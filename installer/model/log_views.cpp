// The three readings of the installation log: its brief, detailed and summary views, split
// into temporary files beside the log for the installer application to show.
// Entry points: yvlvmk, yvlvft, yvlvln, yvlvdn, yvlvds.
//
// Markers: "$<<b" ... ">>$" encloses text of the brief view only, "$<<d" ... ">>$" text of the
// detailed view only, and "$s$" at the start of a line makes it a summary line (its leading
// blanks and tabs are left out of the summary). Lines longer than 510 characters are broken in
// each view. Each record's files have names of their own ("tmp_b", "tmp_d", "tmp_s", a tag
// and the extension "0"), reserved when the record is made, so that two viewers of one log
// never write over each other's views.
#include "model_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

struct yvlvrecord {
    char drive[260];
    char directory[260];
    char name[260];
    char extension[260];
    char tag[64];
};

namespace {

constexpr const char *kViews[] = {"tmp_s", "tmp_b", "tmp_d"};
constexpr size_t kLineLimit = 510;
// The test build reads the log in pieces of a few characters, so that markers are cut at
// every place a piece can end.
#ifdef QUENDAL_TEST_LIMITS
constexpr size_t kReadPiece = 5;
#else
constexpr size_t kReadPiece = size_t(1) << 20;
#endif
constexpr size_t kWriteBuffer = size_t(1) << 18;

std::string view_path(const yvlvrecord *record, int view)
{
    char path[1100];
    std::string name = std::string(kViews[view]) + record->tag;
    yvsdcm(path, record->drive, record->directory, name.c_str(), "0");
    return path;
}

std::string local(const std::string &path)
{
    std::string out = path;
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// Makes the three files of a tag that no other record holds; false when none could be had.
bool reserve(yvlvrecord *record)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::snprintf(record->tag, sizeof record->tag, "_%ld_%u", long(getpid()), counter++);
        int made = 0;
        for (; made < 3; ++made) {
            int fd = open(local(view_path(record, made)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
            if (fd < 0)
                break;
            close(fd);
        }
        if (made == 3)
            return true;
        for (int view = 0; view < made; ++view)
            std::remove(local(view_path(record, view)).c_str());
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// One view's file with its own column, broken before a line would pass the line limit.
struct View {
    std::FILE *file = nullptr;
    size_t column = 0;
    bool failed = false;

    void newline()
    {
        column = 0;
        failed |= std::fputc('\n', file) == EOF;
    }
    // A run of characters without a line end.
    void run(const char *text, size_t n)
    {
        while (n) {
            if (column == kLineLimit) {
                failed |= std::fputc('\n', file) == EOF;
                column = 0;
            }
            size_t take = std::min(n, kLineLimit - column);
            failed |= std::fwrite(text, 1, take, file) != take;
            column += take;
            text += take;
            n -= take;
        }
    }
    void put(char c)
    {
        if (c == '\n')
            newline();
        else
            run(&c, 1);
    }
};

// The splitter's state between two pieces of the log: which view the text goes to, where lines
// start and whether the line is a summary line whose leading blanks are still being left out.
struct Splitter {
    View summary, brief, detailed;
    enum { plain, in_brief, in_detailed } state = plain;
    bool line_start = true, summary_line = false, leading = false;

    void put(char c, bool to_brief, bool to_detailed)
    {
        // Summary lines take plain text and brief blocks, never a detailed block.
        if (summary_line && to_brief && !(leading && (c == ' ' || c == '\t'))) {
            leading = false;
            summary.put(c);
        }
        if (to_brief)
            brief.put(c);
        if (to_detailed)
            detailed.put(c);
        if (c == '\n') {
            line_start = true;
            summary_line = false;
        }
    }
    // Characters that are neither a line end nor the start of a marker.
    void run(const char *text, size_t n, bool to_brief, bool to_detailed)
    {
        if (summary_line && to_brief) {
            size_t skip = 0;
            while (leading && skip < n && (text[skip] == ' ' || text[skip] == '\t'))
                ++skip;
            if (skip < n) {
                leading = false;
                summary.run(text + skip, n - skip);
            }
        }
        if (to_brief)
            brief.run(text, n);
        if (to_detailed)
            detailed.run(text, n);
    }
    // Splits text[0, n); with more to come, stops where a marker could reach past the end and
    // gives the number of characters used.
    size_t feed(const char *text, size_t n, bool last)
    {
        size_t i = 0;
        while (i < n) {
            if (!last && n - i < 4)
                break;
            if (line_start) {
                line_start = false;
                if (n - i >= 3 && std::memcmp(text + i, "$s$", 3) == 0) {
                    summary_line = leading = true;
                    i += 3;
                    continue;
                }
            }
            const bool to_brief = state != in_detailed, to_detailed = state != in_brief;
            const char special = state == plain ? '$' : '>';
            size_t end = i;
            while (end < n && text[end] != special && text[end] != '\n')
                ++end;
            if (end > i) {
                run(text + i, end - i, to_brief, to_detailed);
                i = end;
                continue;
            }
            char c = text[i];
            if (c == '\n') {
                put(c, to_brief, to_detailed);
                ++i;
                continue;
            }
            if (!last && n - i < 4)
                break;
            if (state == plain) {
                if (n - i >= 4 && text[i + 1] == '<' && text[i + 2] == '<' && (text[i + 3] == 'b' || text[i + 3] == 'd')) {
                    state = text[i + 3] == 'b' ? in_brief : in_detailed;
                    i += 4;
                    continue;
                }
                // A "$" of no marker goes out with the three characters read after it.
                size_t count = std::min<size_t>(4, n - i);
                for (size_t k = 0; k < count; ++k)
                    put(text[i + k], true, true);
                i += count;
                continue;
            }
            if (n - i >= 3 && text[i + 1] == '>' && text[i + 2] == '$') {
                state = plain;
                i += 3;
                continue;
            }
            size_t count = std::min<size_t>(3, n - i);
            for (size_t k = 0; k < count; ++k)
                put(text[i + k], to_brief, to_detailed);
            i += count;
        }
        return i;
    }
};

}  // namespace

extern "C" {

yvlvrecord *yvlvmk(yvinsession *session)
{
    if (!session || !session->context || !session->record)
        return nullptr;
    auto *record = static_cast<yvlvrecord *>(yvsdgm(sizeof(yvlvrecord)));
    if (!record)
        return nullptr;
    std::memset(record, 0, sizeof *record);
    void *log = yvlggf(session->context, session->record);
    const char *path = log ? yvsgrd(session->context, log) : nullptr;
    if (path && *path) {
        char normal[1100];
        std::strncpy(normal, path, sizeof normal - 1);
        normal[sizeof normal - 1] = '\0';
        yvsdpt(normal);
        yvsdup(normal, record->drive, record->directory, record->name, record->extension);
    }
    if (!reserve(record)) {
        yvsdfm(record);
        return nullptr;
    }
    return record;
}

int32_t yvlvft(yvlvrecord *record, const char *source)
{
    if (!record)
        return 5;
    std::string from;
    if (source && *source) {
        from = source;
    } else {
        char path[1100];
        yvsdcm(path, record->drive, record->directory, record->name, record->extension);
        from = path;
    }
    std::FILE *in = std::fopen(local(from).c_str(), "rb");
    if (!in)
        return 20;
    Splitter split;
    View *views[] = {&split.summary, &split.brief, &split.detailed};
    std::vector<char> buffers[3];
    int32_t status = 0;
    for (int view = 0; view < 3 && !status; ++view) {
        views[view]->file = std::fopen(local(view_path(record, view)).c_str(), "wb");
        if (!views[view]->file)
            status = 21;
        else {
            buffers[view].resize(kWriteBuffer);
            setvbuf(views[view]->file, buffers[view].data(), _IOFBF, buffers[view].size());
        }
    }
    // The log is read a piece at a time; the few characters of a marker cut at a piece's end
    // wait for the next piece.
    std::vector<char> piece(kReadPiece + 4);
    size_t held = 0;
    while (!status) {
        size_t got = std::fread(piece.data() + held, 1, kReadPiece, in);
        if (std::ferror(in)) {
            status = 20;
            break;
        }
        size_t n = held + got;
        bool last = std::feof(in);
        size_t used = split.feed(piece.data(), n, last);
        held = n - used;
        std::memmove(piece.data(), piece.data() + used, held);
        if (last)
            break;
    }
    std::fclose(in);
    for (View *view : views)
        if (view->file) {
            if (std::fclose(view->file) != 0 || view->failed)
                status = status ? status : 21;
            view->file = nullptr;
        }
    return status;
}

int32_t yvlvln(yvlvrecord *record, int32_t view, char *path)
{
    if (!record || view < 0 || view > 2)
        return 2;
    std::string made = local(view_path(record, view));
    std::strncpy(path, made.c_str(), 259);
    path[259] = '\0';
    return 0;
}

int32_t yvlvdn(yvlvrecord *record, char *path)
{
    if (!record)
        return 2;
    char composed[1100];
    yvsdcm(composed, record->drive, record->directory, record->name, record->extension);
    std::strncpy(path, local(composed).c_str(), 259);
    path[259] = '\0';
    return 0;
}

void yvlvds(yvlvrecord *record)
{
    if (!record)
        return;
    for (int view = 0; view < 3; ++view)
        std::remove(local(view_path(record, view)).c_str());
}

}  // extern "C"
