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
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

// One view's text with its own column, broken before it would pass the line limit.
struct View {
    std::string text;
    size_t column = 0;
    void put(char c)
    {
        if (c == '\n') {
            column = 0;
        } else if (column == kLineLimit) {
            text += '\n';
            column = 0;
        }
        if (c != '\n')
            ++column;
        text += c;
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
    std::ifstream in(local(from), std::ios::binary);
    if (!in)
        return 20;
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    View summary, brief, detailed;
    enum { plain, in_brief, in_detailed } state = plain;
    bool line_start = true, summary_line = false, leading = false;
    auto put = [&](char c, bool to_brief, bool to_detailed) {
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
    };
    for (size_t i = 0; i < text.size();) {
        if (line_start) {
            line_start = false;
            if (text.compare(i, 3, "$s$") == 0) {
                summary_line = leading = true;
                i += 3;
                continue;
            }
        }
        char c = text[i];
        if (state == plain) {
            if (c == '$' && (text.compare(i + 1, 3, "<<b") == 0 || text.compare(i + 1, 3, "<<d") == 0)) {
                state = text[i + 3] == 'b' ? in_brief : in_detailed;
                i += 4;
                continue;
            }
            // A "$" of no marker goes out with the three characters read after it.
            size_t count = c == '$' ? std::min<size_t>(4, text.size() - i) : 1;
            for (size_t k = 0; k < count; ++k)
                put(text[i + k], true, true);
            i += count;
            continue;
        }
        const bool to_brief = state == in_brief, to_detailed = state == in_detailed;
        if (c == '>' && text.compare(i + 1, 2, ">$") == 0) {
            state = plain;
            i += 3;
            continue;
        }
        size_t count = c == '>' ? std::min<size_t>(3, text.size() - i) : 1;
        for (size_t k = 0; k < count; ++k)
            put(text[i + k], to_brief, to_detailed);
        i += count;
    }
    const View *views[] = {&summary, &brief, &detailed};
    for (int view = 0; view < 3; ++view) {
        std::ofstream out(local(view_path(record, view)), std::ios::binary | std::ios::trunc);
        out << views[view]->text;
        if (!out.flush())
            return 21;
    }
    return 0;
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
