// What the language environment needs of the operating system beside shared libraries: file
// names taken apart, the search path split into location elements, the millisecond clock, the
// external media player, and the hooks of a platform this machine does not have (file types and
// dialog filters, the resource-file registry, source control, the splash program), which
// answer as the platform's absence answers.
#include "sde.h"

#include "ca_element.h"

#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

char *copy(ca_context *c, const char *text, size_t length)
{
    auto *out = static_cast<char *>(c->allocate(c, length + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

// The part of a path after its last separator; either separator counts, as paths come in
// both forms.
const char *last_part(const char *path)
{
    const char *at = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            at = p + 1;
    return at;
}

} // namespace

char *sdefifilename(ca_context *c, const char *path)
{
    if (!path || !*path)
        return nullptr;
    const char *name = last_part(path);
    return copy(c, name, std::strlen(name));
}

char *sdefibasename(ca_context *c, const char *path)
{
    if (!path || !*path)
        return nullptr;
    const char *name = last_part(path);
    const char *dot = std::strrchr(name, '.');
    const size_t length = dot && dot != name ? static_cast<size_t>(dot - name) : std::strlen(name);
    return copy(c, name, length);
}

char *sdefiextension(ca_context *c, const char *path)
{
    if (!path || !*path)
        return nullptr;
    const char *dot = std::strrchr(path, '.');
    const char *from = dot ? dot + 1 : path;
    return copy(c, from, std::strlen(from));
}

ca_list *sdefiparsepath(ca_context *c, const char *paths)
{
    ca_list *list = calpcreate(c, 0, nullptr);
    if (!list || !paths)
        return list;
    const char *start = paths;
    for (const char *p = paths;; ++p) {
        if (*p != ';' && *p != '\0')
            continue;
        // Each piece is a directory of at most 255 bytes; empty pieces count too.
        std::string piece(start, std::min<size_t>(static_cast<size_t>(p - start), 255));
        cael_attributes a{};
        a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT;
        a.kind = CAELD_DIRECTORY;
        a.element_class = CAELC_REPORT;
        a.text = piece.data();
        ca_element *e = caelcreate(c, &a);
        if (!e || calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(e))) {
            if (e)
                caeldestroy(c, e);
            caelldestroy(c, list);
            return nullptr;
        }
        if (*p == '\0')
            break;
        start = p + 1;
    }
    return list;
}

// Files here carry no type or creator, and file dialogs no filters: nothing to set.
uint32_t sdefitypecreator(ca_context *, const char *) { return 0; }
uint32_t sdefirostypecreator(ca_context *, const char *) { return 0; }
uint32_t sdefidlogfilter(ca_context *, const char *) { return 0; }
uint32_t sdefitypefilter(ca_context *, const char *) { return 0; }
uint32_t sdefisavefilter(ca_context *, const char *) { return 0; }
uint32_t sdefiqrlfilter(ca_context *, const char *) { return 0; }
int32_t sdevwup(void) { return 0; }
void sdetruncate(void) {}
void sderfreg(void) {}
void sderfunreg(void) {}

// Source control without a source-control system.
int32_t sdescinit(void) { return 1; }
int32_t sdescprocess(void) { return 0; }
int32_t sdescclose(void) { return 0; }

// No splash program ships: starting it answers as a program that cannot be found does, and
// telling it to shut down reaches nothing.
int32_t sdespcreate(void) { return 2; }
void sdespdestroy(void) {}

uint32_t sdetmgtm(void)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(now.tv_sec % 10000) * 1000u + static_cast<uint32_t>(now.tv_usec / 1000);
}

uint32_t sdeqtcreate(ca_context *c)
{
    const char *player = std::getenv("QT_PLAYER");
    if (!player || !*player)
        return 0;
    // The setting names the player program itself, started with no shell between: nothing in
    // the setting's text can start a second command.
    std::string program(player, std::min<size_t>(std::strlen(player), 79));
    char *argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (failed) {
        caxer0push(c, failed == ENOENT ? SDEQT_ERR_NO_PLAYER : SDEQT_ERR_NOT_STARTED);
        return caxercode(c);
    }
    return 0;
}
