// The actions of the scripts' built-ins on one file, one directory or the system, each one
// back-end call under the retry protocol of the file actions; none writes a log line.
// Entry points: yvsitf, yvsicf, yvsimf, yvsirf, yvsifp, yvsiex, yvsisz, yvsifs, yvsimd, yvsicd,
// yvsird, yvsisp, yvsidb, yvsitb, yvsicb, yvsisq, yvsitr, yvsitm, yvsimy, yvsiis.
#include "pendrax_internal.h"

#include <cstring>
#include <functional>
#include <string>

using namespace pendrax;

namespace {

struct Path {
    char drive[260] = {}, directory[260] = {}, name[260] = {}, extension[260] = {};
    bool no_file() const { return !name[0] && !extension[0]; }
    bool nothing() const { return !drive[0] && !directory[0] && no_file(); }
    std::string text() const
    {
        char composed[1100];
        yvsdcm(composed, drive, directory, name, extension);
        return composed;
    }
};

int32_t split(yvmmctx *context, yvnsspace *space, void *string, Path &path)
{
    return yvsiup(context, space, string, "", "", path.drive, path.directory, path.name, path.extension, nullptr);
}

const char *text_of(yvmmctx *context, void *string)
{
    const char *text = string ? yvsgrd(context, string) : nullptr;
    return text ? text : "";
}

struct Flags {
    int32_t no_prompt, ignore, process;
};

int32_t attempt(void *argument) { return (*static_cast<std::function<int32_t()> *>(argument))(); }

int32_t under_retry(yvinsession *session, uint32_t action, uint32_t direction, const std::string &source,
                    const std::string &destination, const Flags &flags, std::function<int32_t()> call)
{
    yvfaaction asked{action, direction, source.c_str(), direction ? destination.c_str() : nullptr, nullptr, 0};
    return yvfarun(session, &asked, flags.no_prompt, flags.ignore, flags.process, attempt, &call, nullptr);
}

bool usable_session(yvmmctx *context, yvinsession *session) { return usable(context) && session; }

// What every action on one path checks first: a usable session and a path that splits and
// names something (a file, or with a_file false anything at all); 0 with p filled, or the
// status to answer.
int32_t one_path(yvmmctx *context, yvinsession *session, void *path, Path &p, bool a_file)
{
    if (!usable_session(context, session))
        return 5;
    if (int32_t status = split(context, nullptr, path, p))
        return status;
    return (a_file ? p.no_file() : p.nothing()) ? 23 : 0;
}

void step(void *user, uint32_t bytes) { yvfastep(static_cast<yvinsession *>(user), int32_t(bytes)); }
int32_t poll(void *user) { return yvfapoll(static_cast<yvinsession *>(user)); }

}  // namespace

extern "C" {

int32_t yvsitf(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore,
               int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, true))
        return status;
    return under_retry(session, 5096, 0, p.text(), "", {no_prompt, ignore, process}, [&]() {
        int32_t exists = 0;
        if (int32_t status = yvflex(p.drive, p.directory, p.name, p.extension, &exists))
            return status;
        if (exists)
            return 0;
        yvflstream *stream = nullptr;
        if (int32_t status = yvflow(&stream, p.drive, p.directory, p.name, p.extension))
            return status;
        return yvflcl(stream);
    });
}

int32_t yvsicf(yvmmctx *context, yvinsession *session, yvnsspace *space, void *source, void *destination,
               int32_t instantiate, int32_t append, int32_t compress, int32_t no_prompt, int32_t ignore,
               int32_t process, int32_t show_progress, int32_t mode)
{
    Path s, d;
    if (!usable_session(context, session))
        return 5;
    if (int32_t status = split(context, space, source, s))
        return status;
    if (int32_t status = split(context, space, destination, d))
        return status;
    if (s.no_file())
        return 23;
    if (d.no_file()) {
        std::strcpy(d.name, s.name);
        std::strcpy(d.extension, s.extension);
    }
    if (!yvflov(s.drive, s.directory, s.name, s.extension, d.drive, d.directory, d.name, d.extension, mode))
        return 0;
    return under_retry(session, 5077, 5078, s.text(), d.text(), {no_prompt, ignore, process}, [&]() {
        if (show_progress)
            yvumpl(session, 0, d.drive, d.directory, s.name, s.extension);
        return yvflcp(s.drive, s.directory, s.name, s.extension, d.drive, d.directory, d.name, d.extension, nullptr,
                      append, compress, instantiate, 0, nullptr, nullptr, nullptr, show_progress ? step : nullptr,
                      poll, session, nullptr, nullptr, nullptr);
    });
}

int32_t yvsimf(yvmmctx *context, yvinsession *session, yvnsspace *space, void *source, void *destination,
               int32_t no_prompt, int32_t ignore, int32_t process, int32_t mode)
{
    Path s, d;
    if (!usable_session(context, session))
        return 5;
    if (int32_t status = split(context, space, source, s))
        return status;
    if (int32_t status = split(context, space, destination, d))
        return status;
    if (s.no_file())
        return 23;
    if (d.no_file()) {
        std::strcpy(d.name, s.name);
        std::strcpy(d.extension, s.extension);
    }
    if (!yvflov(s.drive, s.directory, s.name, s.extension, d.drive, d.directory, d.name, d.extension, mode))
        return 0;
    return under_retry(session, 5084, 5085, s.text(), d.text(), {no_prompt, ignore, process}, [&]() {
        yvumpl(session, 0, d.drive, d.directory, s.name, s.extension);
        return yvflmv(nullptr, s.drive, s.directory, s.name, s.extension, d.drive, d.directory, d.name, d.extension,
                      nullptr, 0, 0, 0, 0, nullptr, poll, session, nullptr, nullptr, nullptr);
    });
}

int32_t yvsirf(yvmmctx *context, yvinsession *session, yvflstream *guard, void *path, int32_t no_prompt,
               int32_t ignore, int32_t process, int32_t show_progress)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, true))
        return status;
    return under_retry(session, 5089, 0, p.text(), "", {no_prompt, ignore, process}, [&]() {
        if (show_progress) {
            yvumpl(session, 1, p.drive, p.directory, p.name, p.extension);
            uint32_t size = 0;
            if (yvflsz(p.drive, p.directory, p.name, p.extension, &size) == 0)
                yvumpa(session, int32_t(size));
        }
        return yvflrm(guard, p.drive, p.directory, p.name, p.extension, nullptr);
    });
}

int32_t yvsifp(yvmmctx *context, yvinsession *session, void *path, int32_t lock, int32_t no_prompt, int32_t ignore,
               int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, false))
        return status;
    char mode[2] = {lock ? 'r' : 'w', '\0'};
    return under_retry(session, 5082, 0, p.text(), "", {no_prompt, ignore, process},
                       [&]() { return yvflfp(p.drive, p.directory, p.name, p.extension, mode); });
}

int32_t yvsiex(yvmmctx *context, yvinsession *session, void *path, int32_t *exists, int32_t no_prompt,
               int32_t ignore, int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, false))
        return status;
    return under_retry(session, 5080, 0, p.text(), "", {no_prompt, ignore, process},
                       [&]() { return yvflex(p.drive, p.directory, p.name, p.extension, exists); });
}

int32_t yvsisz(yvmmctx *context, yvinsession *session, void *path, uint32_t *size, int32_t no_prompt,
               int32_t ignore, int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, false))
        return status;
    return under_retry(session, 5094, 0, p.text(), "", {no_prompt, ignore, process},
                       [&]() { return yvflsz(p.drive, p.directory, p.name, p.extension, size); });
}

int32_t yvsifs(yvmmctx *context, yvinsession *session, void *path, uint32_t *free_bytes, int32_t no_prompt,
               int32_t ignore, int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, false))
        return status;
    return under_retry(session, 5081, 0, p.text(), "", {no_prompt, ignore, process},
                       [&]() { return yvflfs(p.drive, p.directory, p.name, p.extension, free_bytes); });
}

// The directory actions take the path's own text; the split only tells an empty path.
int32_t yvsimd(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore,
               int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, true))
        return status;
    std::string text = text_of(context, path);
    return under_retry(session, 5083, 0, text, "", {no_prompt, ignore, process},
                       [&]() { return yvsdmd(text.c_str()); });
}

int32_t yvsicd(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore,
               int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, false))
        return status;
    std::string text = text_of(context, path);
    return under_retry(session, 5076, 0, text, "", {no_prompt, ignore, process},
                       [&]() { return yvsdsd(text.c_str()); });
}

int32_t yvsird(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore,
               int32_t process)
{
    Path p;
    if (int32_t status = one_path(context, session, path, p, true))
        return status;
    std::string text = text_of(context, path);
    return under_retry(session, 5088, 0, text, "", {no_prompt, ignore, process},
                       [&]() { return yvsdrr(text.c_str()); });
}

int32_t yvsisp(yvmmctx *context, yvinsession *session, void *command, void *output, void *error,
               int32_t *exit_value, int32_t no_prompt, int32_t ignore, int32_t process)
{
    if (!usable_session(context, session))
        return 5;
    Path o, e;
    if (output && (split(context, nullptr, output, o) != 0 || o.no_file()))
        return 23;
    if (error && (split(context, nullptr, error, e) != 0 || e.no_file()))
        return 23;
    std::string line = text_of(context, command), out = text_of(context, output), err = text_of(context, error);
    *exit_value = 0;
    return under_retry(session, 5090, output ? 5091 : 0, line, out, {no_prompt, ignore, process}, [&]() {
        return yvsdspx(line.c_str(), output ? out.c_str() : nullptr, error ? err.c_str() : nullptr, exit_value);
    });
}

int32_t yvsidb(yvmmctx *context, yvinsession *session, const char *first, const char *second, void *third,
               int32_t *value, int32_t no_prompt, int32_t ignore, int32_t process)
{
    if (!usable_session(context, session))
        return 5;
    std::string other = second ? second : text_of(context, third);
    return under_retry(session, 5079, 0, first ? first : "", "", {no_prompt, ignore, process},
                       [&]() { return yvsddb(first, other.c_str(), text_of(context, third), value); });
}

int32_t yvsitb(yvmmctx *context, yvinsession *session, const char *, void *second, int32_t no_prompt,
               int32_t ignore, int32_t process)
{
    if (!usable_session(context, session))
        return 5;
    return under_retry(session, 5095, 0, text_of(context, second), "", {no_prompt, ignore, process},
                       []() { return yvsdtb(); });
}

int32_t yvsicb(yvmmctx *context, yvinsession *session, const char *, void *second, int32_t no_prompt,
               int32_t ignore, int32_t process)
{
    if (!usable_session(context, session))
        return 5;
    return under_retry(session, 5075, 0, text_of(context, second), "", {no_prompt, ignore, process},
                       []() { return yvsdcb(); });
}

int32_t yvsisq(yvmmctx *context, yvinsession *session, void *connect, void *script, void *log, int32_t *value,
               int32_t no_prompt, int32_t ignore, int32_t process)
{
    if (!usable_session(context, session))
        return 5;
    Path s, l;
    if (split(context, nullptr, script, s) != 0 || s.no_file() || split(context, nullptr, log, l) != 0 || l.no_file())
        return 23;
    std::string who = text_of(context, connect), file = text_of(context, script), written = text_of(context, log);
    return under_retry(session, 5092, 5093, file, written, {no_prompt, ignore, process},
                       [&]() { return yvsdsq(who.c_str(), file.c_str(), written.c_str(), value); });
}

int32_t yvsitr(yvmmctx *context, yvinsession *session, void *source, void *destination, void *third, char *buffer,
               uint16_t size, int32_t no_prompt, int32_t ignore, int32_t process, int32_t flags)
{
    if (!usable_session(context, session))
        return 5;
    Path d;
    if (destination && (split(context, nullptr, destination, d) != 0 || d.no_file()))
        return 23;
    std::string key = text_of(context, source), file = text_of(context, destination), section = text_of(context, third);
    return under_retry(session, 5097, destination ? 5098 : 0, key, file, {no_prompt, ignore, process}, [&]() {
        return yvsdtrp(key.c_str(), destination ? file.c_str() : nullptr, third ? section.c_str() : nullptr, buffer,
                       size, flags, "win32");
    });
}

int32_t yvsitm(yvmmctx *context, yvinsession *session, void *source, void *destination, void *third, char *buffer,
               uint16_t *size, int32_t no_prompt, int32_t ignore, int32_t process)
{
    if (!usable_session(context, session))
        return 5;
    Path d;
    if (destination && (split(context, nullptr, destination, d) != 0 || d.no_file()))
        return 23;
    std::string key = text_of(context, source), file = text_of(context, destination), section = text_of(context, third);
    // A buffer too small ends the loop as a success would: asking again cannot make it bigger.
    int32_t small = 0;
    int32_t status = under_retry(session, 5097, destination ? 5098 : 0, key, file, {no_prompt, ignore, process}, [&]() {
        int32_t result = yvsdtrm(key.c_str(), destination ? file.c_str() : nullptr, third ? section.c_str() : nullptr,
                                 buffer, size);
        if (result == 4) {
            small = 1;
            return 0;
        }
        return result;
    });
    return small ? 4 : status;
}

int32_t yvsimy(yvmmctx *context, yvinsession *session, void *key, void *value, void *path, void *fourth,
               int32_t no_prompt, int32_t ignore, int32_t process, int32_t flags)
{
    if (!usable_session(context, session))
        return 5;
    Path p;
    if (path && (split(context, nullptr, path, p) != 0 || p.no_file()))
        return 23;
    std::string name = text_of(context, key), text = text_of(context, value), file = text_of(context, path),
                section = text_of(context, fourth);
    return under_retry(session, 5086, path ? 5087 : 0, name, text, {no_prompt, ignore, process}, [&]() {
        return yvsdmy(name.c_str(), text.c_str(), path ? file.c_str() : nullptr, fourth ? section.c_str() : nullptr,
                      flags);
    });
}

int32_t yvsiis(yvmmctx *context, yvinsession *session, void *path, char *buffer, uint16_t size, int32_t no_prompt,
               int32_t ignore, int32_t process)
{
    if (!usable_session(context, session))
        return 5;
    Path p;
    if (!path || split(context, nullptr, path, p) != 0 || p.no_file() || !yvtxsm(p.extension, "ini", 65535) ||
        !p.name[0])
        return 23;
    std::string file = text_of(context, path);
    return under_retry(session, 5097, 5098, "Sections", file, {no_prompt, ignore, process},
                       [&]() { return yvsdfc(file.c_str(), buffer, size); });
}

}  // extern "C"
