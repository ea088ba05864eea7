// The file actions on one component of a file group: copy from the distribution, replicate from
// one installation tree into another, move, remove, lock and unlock, and the destination path,
// each under the retry, progress and log protocol of the file actions.
// Entry points: yvsicp, yvsirp, yvsimv, yvsirm, yvsigp, yvsidf; the program items of installed
// files, yvimgci, yvimrif and yvimrei.
#include "model_internal.h"

#include "drives.h"
#include "held_folders.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A component's paths, resolved, and its program item with instantiated texts.
struct Resolved {
    char source[4][260] = {};       // drive, directory, name, extension
    char destination[4][260] = {};
    yvscread item{};
    void *system = nullptr;
    bool item_read = false;
    // The item as the back end's shell calls read it: its icon number is held by address.
    int32_t icon = 0;
    yvsd_read_form form{};
};

// The back end's read form of the component's item, none when it has no item.
void *form_of(Resolved &r)
{
    if (!r.item_read)
        return nullptr;
    r.icon = int32_t(r.item.icon);
    r.form = yvsd_read_form{int32_t(r.item.start_disk), int32_t(r.item.total_disks), &r.icon, r.item.group,
                            r.item.item, r.item.command};
    return &r.form;
}

int32_t lookup(const char *name, char *out, uint16_t size) { return yvsdtr7(name, out, size); }

bool directory_source(const Resolved &r) { return !r.source[2][0] && !r.source[3][0]; }

void release(yvmmctx *context, Resolved &r)
{
    if (r.item_read) {
        yvscui(context, r.system, &r.item);
        yvscrl(context, r.system);
    }
    r.item_read = false;
}

std::string path_of(const char (*p)[260])
{
    char composed[1100];
    yvsdcm(composed, p[0], p[1], p[2], p[3]);
    yvsdpt(composed);
    return composed;
}

// A file action's path that leaves the places it may touch.
constexpr int32_t kOutside = 12;

// This system's name of an installer path with every "." and ".." taken out, part by part; ""
// when the path names no place of its own: a letter no drive is mapped to, a variable left
// unresolved, or a path relative to wherever the installer happens to run.
std::string settled(const std::string &path)
{
    size_t open = path.find('%');
    if (open != std::string::npos && path.find('%', open + 1) != std::string::npos)
        return "";
    std::string local = path;
    if (path.size() >= 2 && path[1] == ':') {
        int letter = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
        char mapped[4096];
        if (letter < 0 || letter >= 26 || !((sys_drive_mask() >> letter) & 1) ||
            sys_drive_resolve(path.c_str(), mapped, sizeof mapped) < 0)
            return "";
        local = mapped;
    }
    for (char &c : local)
        if (c == '\\')
            c = '/';
    if (local.empty() || local[0] != '/')
        return "";
    std::vector<std::string> parts;
    for (size_t at = 0; at < local.size();) {
        size_t end = local.find('/', at);
        if (end == std::string::npos)
            end = local.size();
        std::string part = local.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string &part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

bool within(const std::string &path, const std::string &root)
{
    if (root.empty() || path.empty())
        return false;
    if (root == "/")
        return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// A variable's value in the scope, "" when it has none.
std::string scope_value(yvmmctx *context, yvnsspace *space, const char *name)
{
    std::string reference = std::string("%") + name + "%";
    char value[1100] = "";
    if (yvistt(context, &space, reference.c_str(), value, sizeof value - 1u, 0, nullptr, nullptr, nullptr) != 0 ||
        reference == value)
        return "";
    return value;
}

// Whether the kernel walks the whole path without meeting a link: one walk of it rather than a
// look at each of its folders. False when a link is on it, or when it cannot be walked (a part
// missing, a system without the call): then the folders are looked at one by one. In a run of
// file actions a folder is walked once and held, and a file is then looked at in its folder.
bool linkless(const std::string &path, bool folder)
{
    if (hollvard_folder_run_open()) {
        if (folder)
            return hollvard_held_folder(path) >= 0;
        const size_t slash = path.find_last_of('/');
        const int held = slash && slash != std::string::npos ? hollvard_held_folder(path.substr(0, slash)) : -1;
        struct stat st;
        return held >= 0 && ::fstatat(held, path.c_str() + slash + 1, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               !S_ISLNK(st.st_mode);
    }
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd < 0)
        return false;
    ::close(int(fd));
    return true;
}

// Where the folder of an installer path ends, when its file's name leads nowhere but into it.
bool plain_name(const std::string &path, size_t *slash)
{
    const size_t at = path.find_last_of("/\\");
    if (at == std::string::npos)
        return false;
    const char *name = path.c_str() + at + 1;
    if (!*name || !std::strcmp(name, ".") || !std::strcmp(name, "..") || std::strchr(name, '%'))
        return false;
    *slash = at;
    return true;
}

// A run of file actions judges each folder once: the roots it was judged against stay as they
// are through the run, so another file of a folder found allowed, under a name that leads
// nowhere else, is in a place allowed too while the folder is held. The held folder, else -1.
int judged(const std::string &path, const std::string &scope, size_t *slash)
{
    return hollvard_folder_run_open() && plain_name(path, slash) ? hollvard_named_folder(path, *slash, scope) : -1;
}

void remember(const std::string &path, const std::string &scope, const std::string &target)
{
    size_t slash = 0;
    if (hollvard_folder_run_open() && plain_name(path, &slash))
        hollvard_name_held_folder(target.substr(0, target.find_last_of('/')), path.substr(0, slash), scope);
}

// Whether a destination lies in the home or on a drive the installation maps, once its ".." are
// resolved, with no folder link on the way down from there: a link would carry the files
// wherever it points. A link in place of the file itself is replaced by the copy, not followed.
bool destination_allowed(yvmmctx *context, yvnsspace *space, const std::string &path, bool whole)
{
    size_t slash_given = 0;
    if (!whole && judged(path, "", &slash_given) >= 0)
        return true;
    std::string target = settled(path);
    if (target.empty())
        return false;
    std::vector<std::string> roots;
    roots.push_back(settled(scope_value(context, space, "QUENDAL_HOME")));
    const uint32_t drives = sys_drive_mask();
    for (int letter = 0; letter < 26; ++letter) {
        char directory[4096];
        if (((drives >> letter) & 1) &&
            sys_drive_directory(char('A' + letter), directory, sizeof directory) == SYS_DRIVE_OK)
            roots.push_back(settled(directory));
    }
    std::string root;
    for (const std::string &candidate : roots)
        if (within(target, candidate) && candidate.size() > root.size())
            root = candidate;
    if (root.empty())
        return false;
    const size_t slash = target.find_last_of('/');
    if (whole ? linkless(target, true) : slash > root.size() && linkless(target.substr(0, slash), true)) {
        if (!whole)
            remember(path, "", target);
        return true;
    }
    // Every folder below the root on the way, and the target itself when it is a folder.
    for (size_t at = root == "/" ? 0 : root.size(); at < target.size();) {
        size_t next = target.find('/', at + 1);
        const bool final = next == std::string::npos;
        if (final && !whole)
            break;
        struct stat st;
        if (::lstat((final ? target : target.substr(0, next)).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return false;
        if (final)
            break;
        at = next;
    }
    if (!whole)
        remember(path, "", target);
    return true;
}

// Whether a source lies in the distribution: the folder of its product file, or failing that the
// folder its group is read from; a link inside it may point only inside it too.
bool source_allowed(yvmmctx *context, yvnsspace *space, const std::string &path, const char *drive,
                    const char *directory)
{
    const std::string scope = std::string(drive ? drive : "") + '\n' + (directory ? directory : "");
    size_t slash_given = 0;
    // The file itself, no link, is opened as it is looked at and read as it was opened: a link
    // put in its place between the look and the copy is not followed.
    if (int held = judged(path, scope, &slash_given);
        held >= 0 && hollvard_open_looked(held, path.c_str() + slash_given + 1))
        return true;
    std::string root = settled(scope_value(context, space, "product_home"));
    if (root.empty()) {
        char base[1100];
        yvsdcm(base, drive ? drive : "", directory ? directory : "", "", "");
        root = base[0] ? settled(base) : "";
    }
    // A group a script made itself, outside any distribution, reads what its script names.
    if (root.empty())
        return true;
    std::string source = settled(path);
    if (!within(source, root))
        return false;
    if (linkless(source, false)) {
        remember(path, scope, source);
        return true;
    }
    // Below the root a path that passes no link stays inside it: its parts are looked at one
    // by one, and only a path with a link on it is resolved whole to see where it ends, which
    // took the system a look at every part of both paths for every file of a group.
    bool linked = false;
    for (size_t at = root == "/" ? 0 : root.size(); at < source.size() && !linked;) {
        const size_t next = source.find('/', at + 1);
        struct stat st;
        if (::lstat(source.substr(0, next).c_str(), &st) != 0)
            return true;   // a source that is not there fails as missing when it is read
        linked = S_ISLNK(st.st_mode);
        at = next;
    }
    if (!linked)
        return true;
    char real_source[PATH_MAX], real_root[PATH_MAX];
    if (!::realpath(source.c_str(), real_source))
        return true;   // a source that is not there fails as missing when it is read
    return ::realpath(root.c_str(), real_root) && within(real_source, real_root);
}

// 0, or the status of the path instantiation; 23 for a destination without drive and directory;
// 12 for a destination outside the home and the mapped drives, or a read source outside the
// distribution.
enum class Places { unchecked, destination, source_too };

int32_t resolve(yvmmctx *context, yvnsspace *space, void *component, const char *drive, const char *directory,
                bool with_item, bool item_lookup, Resolved &r, Places places = Places::destination)
{
    char(&s)[4][260] = r.source;
    char(&d)[4][260] = r.destination;
    int32_t status = yvsiup(context, space, yvcmgs(context, component), drive ? drive : "", directory ? directory : "",
                            s[0], s[1], s[2], s[3], lookup);
    if (status)
        return status;
    if ((status = yvsiup(context, space, yvcmgd(context, component), "", "", d[0], d[1], d[2], d[3], lookup)))
        return status;
    if (!d[0][0] && !d[1][0])
        return 23;
    if (with_item && (r.system = yvcmgc(context, component))) {
        yvscrd(context, r.system, &r.item);
        r.item_read = true;
        if ((status = yvscin(context, space, &r.item, item_lookup ? lookup : nullptr))) {
            release(context, r);
            return status;
        }
    }
    if ((s[2][0] || s[3][0]) && !d[2][0] && !d[3][0]) {
        // A destination that names no file is the directory the source's file goes into.
        std::strcpy(d[2], s[2]);
        std::strcpy(d[3], s[3]);
    }
    const bool folder = !s[2][0] && !s[3][0];
    if (places != Places::unchecked &&
        (!destination_allowed(context, space, path_of(d), folder) ||
         (places == Places::source_too && !folder && !source_allowed(context, space, path_of(s), drive, directory)))) {
        release(context, r);
        return kOutside;
    }
    return 0;
}

// Makes the folder and every folder above it that is missing: 0, or the first failure.
int32_t make_folders(const char *drive, const char *directory)
{
    char target[1100];
    yvsdcm(target, drive, directory, "", "");
    std::string path = target;
    // Most copies go into a folder that an earlier one made: one look is enough.
    int32_t whole = 0;
    if (!path.empty() && yvsdex(path.c_str(), &whole) == 0 && whole)
        return 0;
    for (size_t at = path.find('\\', 1);; at = path.find('\\', at + 1)) {
        std::string prefix = at == std::string::npos ? path : path.substr(0, at);
        int32_t exists = 0;
        if (!prefix.empty() && prefix.back() != ':' && (yvsdex(prefix.c_str(), &exists) != 0 || !exists))
            if (int32_t status = yvsdmd(prefix.c_str()))
                return status;
        if (at == std::string::npos)
            return 0;
    }
}

void step(void *user, uint32_t bytes) { yvfastep(static_cast<yvinsession *>(user), int32_t(bytes)); }
int32_t poll(void *user) { return yvfapoll(static_cast<yvinsession *>(user)); }

// The %name% substitution of files marked Instantiate?: the name's value in the scope.
int32_t substitute(void *context, void *user, const char *token, char *output, uint16_t size, int32_t, int32_t,
                   const char *, const char *)
{
    auto *space = static_cast<yvnsspace *>(user);
    std::string reference = std::string("%") + token + "%";
    if (!size || yvistt(static_cast<yvmmctx *>(context), &space, reference.c_str(), output, size - 1u, 0, nullptr,
                        nullptr, nullptr) != 0)
        return 1;
    return reference == output ? 1 : 0;
}

struct Copy {
    yvmmctx *context;
    yvinsession *session;
    yvnsspace *space;
    void *component;
    Resolved *r;
    const char (*from)[260];    // the source to read: the resolved one, or its replica root
    int32_t show_progress;
    int32_t mode;
    int32_t first_disk;
    const char *label;
    const char *volume;
    int32_t progress_line;
};

int32_t make_directory(void *argument)
{
    auto *c = static_cast<Copy *>(argument);
    const char(&d)[4][260] = c->r->destination;
    if (int32_t status = make_folders(d[0], d[1]))
        return status;
    return yvflmd(d[0], d[1], d[2], d[3], form_of(*c->r));
}

// The back end asks for another volume through the UI bridge's volume prompt: the path typed
// there becomes the drive root the next volume is read from. The prompt names the system the
// back end gives, so the text used is the one that names it too.
int32_t ask_volume(void *user, char *drive_root, const char *volume, int32_t disk, const char *system,
                   int32_t *cancel, int32_t)
{
    int32_t status = yvumvl(static_cast<yvinsession *>(user), drive_root, volume, disk, system, cancel,
                            system && *system ? 2 : 0);
    // A prompt that could not be shown is a volume that never came.
    if (status != 0 && cancel)
        *cancel = 1;
    return status;
}

bool folder_exists(const char *drive, const char *directory)
{
    char target[1100];
    yvsdcm(target, drive, directory, "", "");
    int32_t exists = 0;
    return target[0] && yvsdex(target, &exists) == 0 && exists;
}

int32_t copy_file(void *argument)
{
    auto *c = static_cast<Copy *>(argument);
    const char(&d)[4][260] = c->r->destination;
    const char(*s)[260] = c->from;
    // A copy from numbered volumes asks for its volume first: its folders are made before that.
    // A plain copy is tried at once, as most go into a folder an earlier one made; the missing
    // folders are made only when the copy failed for want of them.
    const bool plain = c->first_disk == 0 && !c->label;
    if (!plain)
        if (int32_t status = make_folders(d[0], d[1]))
            return status;
    if (c->show_progress) {
        if (c->progress_line >= 0)
            yvumpl(c->session, 1, s[0], s[1], "", "");
        yvumpl(c->session, 0, d[0], d[1], s[2], s[3]);
    }
    auto copy = [&] {
        return yvflcp(s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3], form_of(*c->r),
                      int32_t(yvcmga(c->context, c->component)), int32_t(yvcmgp(c->context, c->component)),
                      int32_t(yvcmgi(c->context, c->component)), c->first_disk, c->label, c->volume, ask_volume, step,
                      poll, c->session, c->context, c->space, substitute);
    };
    int32_t status = copy();
    if (plain && status != 0 && status != 8 && !folder_exists(d[0], d[1])) {
        if (int32_t made = make_folders(d[0], d[1]))
            return made;
        status = copy();
    }
    return status;
}

// Whether the overwrite rule keeps the target: then nothing is done and nothing logged.
bool kept(Copy &c)
{
    const char(&d)[4][260] = c.r->destination;
    const char(*s)[260] = c.from;
    return !yvflov(s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3], c.mode);
}

int32_t transfer(Copy &c, int32_t no_prompt, int32_t ignore, int32_t process, int32_t line, uint32_t action,
                 uint32_t direction, const char *verb, yvfa_try attempt)
{
    Resolved &r = *c.r;
    std::string from = path_of(c.from), to = path_of(r.destination);
    if (directory_source(r)) {
        yvfaaction making{5083, 0, to.c_str(), nullptr, "making directory", line};
        return yvfarun(c.session, &making, no_prompt, ignore, process, make_directory, &c, nullptr);
    }
    if (kept(c))
        return 0;
    yvfaaction moving{action, direction, from.c_str(), to.c_str(), verb, line};
    return yvfarun(c.session, &moving, no_prompt, ignore, process, attempt, &c, nullptr);
}

bool contains_text(const char *text, const std::string &part)
{
    std::string a = text, b = part;
    for (char &ch : a)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (char &ch : b)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return !b.empty() && a.find(b) != std::string::npos;
}

std::string replaced(const char *text, const std::string &old_text, const std::string &new_text)
{
    std::string out = text;
    std::string lower = out, key = old_text;
    for (char &ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (char &ch : key)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (size_t at = lower.find(key); !key.empty() && at != std::string::npos; at = lower.find(key, at + new_text.size())) {
        out.replace(at, key.size(), new_text);
        lower.replace(at, key.size(), new_text);
    }
    return out;
}

bool is_directory(const char *path)
{
    int32_t directory = 0;
    return path && *path && yvsdft(path, &directory) == 0 && directory;
}

std::string windows(const char *path)
{
    char normal[1100];
    std::strncpy(normal, path ? path : "", sizeof normal - 1);
    normal[sizeof normal - 1] = '\0';
    yvsdpt(normal);
    return normal;
}

struct Removal {
    yvflstream *guard;
    Resolved *r;
    yvinsession *session;
    int32_t show_progress;
    uint32_t size;
};

int32_t remove_entry(void *argument)
{
    auto *m = static_cast<Removal *>(argument);
    const char(&d)[4][260] = m->r->destination;
    if (m->show_progress) {
        yvumpl(m->session, 1, d[0], d[1], d[2], d[3]);
        yvumpa(m->session, int32_t(m->size));
    }
    if (directory_source(*m->r))
        return yvflrd(d[0], d[1], d[2], d[3], m->r->item_read ? &m->r->item : nullptr);
    return yvflrm(m->guard, d[0], d[1], d[2], d[3], m->r->item_read ? &m->r->item : nullptr);
}

struct Protection {
    Resolved *r;
    char mode[2];
};

int32_t protect(void *argument)
{
    auto *p = static_cast<Protection *>(argument);
    const char(&d)[4][260] = p->r->destination;
    return yvflfp(d[0], d[1], d[2], d[3], p->mode);
}

uint32_t size_of(yvmmctx *context, void *component)
{
    void *number = yvcmgz(context, component, 0);
    const uint32_t *value = number ? yvnmrd(context, number) : nullptr;
    return value ? *value : 0;
}

}  // namespace

extern "C" {

int32_t yvsicp(yvmmctx *context, yvinsession *session, yvnsspace *space, void *component, void *group_drive,
               void *group_directory, void *product, int32_t no_prompt, int32_t ignore, int32_t process,
               int32_t show_progress, int32_t mode, int32_t line)
{
    const char *drive = group_drive ? yvsgrd(context, group_drive) : nullptr;
    const char *directory = group_directory ? yvsgrd(context, group_directory) : nullptr;
    if (!context || !session || !component || !drive || !directory)
        return 5;
    Copy c{context, session, space, component, nullptr, nullptr, show_progress, mode, 0, nullptr, nullptr, -1};
    std::string label, volume;
    if (!*directory) {
        // No directory: the files are on numbered volumes, asked for by the product's label.
        void *system = product ? yvpdgx(context, product) : nullptr;
        const char *text = product ? yvsgrd(context, yvpdgi(context, product)) : nullptr;
        label = text ? text : "";
        text = system ? yvsgrd(context, yvspfgv(context, system)) : nullptr;
        volume = text ? text : "";
        void *numbers = yvcmgc(context, component);
        yvscread read{};
        if (numbers) {
            yvscrd(context, numbers, &read);
            c.first_disk = int32_t(read.start_disk);
            yvscrl(context, numbers);
        }
        c.label = label.c_str();
        c.volume = volume.c_str();
        drive = "";
    }
    Resolved r;
    // Files on numbered volumes come from wherever the person puts each volume.
    if (int32_t status = resolve(context, space, component, drive, directory, true, true, r,
                                 c.label ? Places::destination : Places::source_too)) {
        release(context, r);
        return status;
    }
    c.r = &r;
    c.from = r.source;
    int32_t status = transfer(c, no_prompt, ignore, process, line, 5077, 5078, "copying", copy_file);
    release(context, r);
    return status;
}

int32_t yvsirp(yvmmctx *context, yvinsession *session, yvnsspace *space, void *component, void *group_drive,
               void *group_directory, void *, const char *first_root, const char *second_root, int32_t no_prompt,
               int32_t ignore, int32_t process, int32_t show_progress, int32_t mode, int32_t line)
{
    if (!context || !session || !component)
        return 5;
    if (!is_directory(first_root) || !is_directory(second_root))
        return 12;
    const char *drive = group_drive ? yvsgrd(context, group_drive) : "";
    const char *directory = group_directory ? yvsgrd(context, group_directory) : "";
    Resolved r;
    if (int32_t status = resolve(context, space, component, drive, directory, true, true, r)) {
        release(context, r);
        return status;
    }
    std::string first = windows(first_root), second = windows(second_root);
    if (!contains_text(r.destination[0], second) && !contains_text(r.destination[1], second)) {
        release(context, r);
        return 12;
    }
    char replica[4][260] = {};
    std::strncpy(replica[0], replaced(r.destination[0], second, first).c_str(), 259);
    std::strncpy(replica[1], replaced(r.destination[1], second, first).c_str(), 259);
    std::strcpy(replica[2], r.source[2]);
    std::strcpy(replica[3], r.source[3]);
    if (!directory_source(r))
        if (int32_t status = make_folders(r.destination[0], r.destination[1])) {
            release(context, r);
            return status;
        }
    Copy c{context, session, space, component, &r, replica, show_progress, mode, 0, nullptr, nullptr, 1};
    int32_t status = transfer(c, no_prompt, ignore, process, line, 5077, 5078, "copying", copy_file);
    release(context, r);
    return status;
}

int32_t yvsimv(yvmmctx *context, yvinsession *session, yvnsspace *space, yvflstream *guard, void *component,
               void *group_drive, void *group_directory, int32_t no_prompt, int32_t ignore, int32_t process,
               int32_t show_progress, int32_t mode, int32_t line)
{
    const char *drive = group_drive ? yvsgrd(context, group_drive) : nullptr;
    const char *directory = group_directory ? yvsgrd(context, group_directory) : nullptr;
    if (!context || !session || !component || !drive || !directory)
        return 5;
    Resolved r;
    if (int32_t status = resolve(context, space, component, drive, directory, true, false, r, Places::source_too)) {
        release(context, r);
        return status;
    }
    struct Move {
        Copy copy;
        yvflstream *guard;
    } m{{context, session, space, component, &r, r.source, show_progress, mode, 0, nullptr, nullptr, -1}, guard};
    auto move_file = [](void *argument) -> int32_t {
        auto *mv = static_cast<Move *>(argument);
        Copy &c = mv->copy;
        const char(&s)[4][260] = c.r->source;
        const char(&d)[4][260] = c.r->destination;
        if (int32_t made = make_folders(d[0], d[1]))
            return made;
        int32_t status = yvflmv(mv->guard, s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3],
                                c.r->item_read ? &c.r->item : nullptr, int32_t(yvcmga(c.context, c.component)),
                                int32_t(yvcmgp(c.context, c.component)), int32_t(yvcmgi(c.context, c.component)),
                                size_of(c.context, c.component), step, poll, c.session, c.context, c.space,
                                substitute);
        if (status == 0 && c.show_progress)
            yvumpl(c.session, 0, d[0], d[1], s[2], s[3]);
        return status;
    };
    int32_t status;
    if (directory_source(r)) {
        status = transfer(m.copy, no_prompt, ignore, process, line, 5084, 5085, "moving", nullptr);
    } else if (kept(m.copy)) {
        status = 0;
    } else {
        std::string from = path_of(r.source), to = path_of(r.destination);
        yvfaaction moving{5084, 5085, from.c_str(), to.c_str(), "moving", line};
        status = yvfarun(session, &moving, no_prompt, ignore, process, move_file, &m, nullptr);
    }
    release(context, r);
    return status;
}

int32_t yvsirm(yvmmctx *context, yvinsession *session, yvflstream *guard, yvnsspace *space, void *component,
               int32_t no_prompt, int32_t ignore, int32_t process, int32_t show_progress, int32_t line)
{
    if (!context || !session || !component)
        return 5;
    Resolved r;
    if (int32_t status = resolve(context, space, component, "", "", true, true, r)) {
        release(context, r);
        return status;
    }
    std::string path = path_of(r.destination);
    const bool directory = directory_source(r);
    yvfaaction removing{directory ? 5088u : 5089u, 0, path.c_str(), nullptr,
                        directory ? "removing directory" : "removing", line};
    Removal m{guard, &r, session, show_progress, size_of(context, component)};
    int32_t status = yvfarun(session, &removing, no_prompt, ignore, process, remove_entry, &m, nullptr);
    release(context, r);
    return status;
}

int32_t yvsigp(yvmmctx *context, yvinsession *session, void *, yvnsspace *space, void *component, int32_t lock,
               int32_t no_prompt, int32_t ignore, int32_t process)
{
    if (!context || !session || !component)
        return 5;
    Resolved r;
    if (int32_t status = resolve(context, space, component, "", "", false, false, r))
        return status;
    std::string path = path_of(r.destination);
    yvfaaction locking{5099, 0, path.c_str(), nullptr, nullptr, 0};
    Protection p{&r, {lock ? 'r' : 'w', '\0'}};
    return yvfarun(session, &locking, no_prompt, ignore, process, protect, &p, nullptr);
}

int32_t yvsidf(yvmmctx *context, yvnsspace *space, void *component, void *default_drive, void *default_directory,
               char *path)
{
    path[0] = '\0';
    if (!context || !component)
        return 5;
    const char *drive = default_drive ? yvsgrd(context, default_drive) : "";
    const char *directory = default_directory ? yvsgrd(context, default_directory) : "";
    char s[4][260], d[4][260];
    if (int32_t status = yvsiup(context, space, yvcmgs(context, component), drive ? drive : "",
                                directory ? directory : "", s[0], s[1], s[2], s[3], lookup))
        return status;
    if (int32_t status = yvsiup(context, space, yvcmgd(context, component), "", "", d[0], d[1], d[2], d[3], nullptr))
        return status;
    const char *text = yvsgrd(context, yvcmgd(context, component));
    if (text && !std::strchr(text, '%') && !d[0][0] && !d[1][0])
        return 23;
    char composed[1100];
    if (d[2][0] || d[3][0])
        yvsdcm(composed, d[0], d[1], d[2], d[3]);
    else
        yvsdcm(composed, d[0], d[1], s[2], s[3]);
    std::strncpy(path, composed, 259);
    path[259] = '\0';
    return 0;
}

}  // extern "C"

extern "C" {

int32_t yvimgci(yvmmctx *context, yvinrecord *interpreter, yvnsspace *space, void *group, void *subgroup,
                int32_t relocate, int32_t shared_prefix)
{
    if (!context || !group)
        return 0;
    const char *filter = subgroup ? yvsgrd(context, subgroup) : nullptr;
    std::string home, shared_home;
    if (interpreter) {
        const char *text = interpreter->home ? yvsgrd(context, interpreter->home) : nullptr;
        home = text ? text : "";
        text = interpreter->shared_home ? yvsgrd(context, interpreter->shared_home) : nullptr;
        shared_home = text ? text : "";
    }
    yvsdoc();
    yvgprf(context, group);
    for (void *component = yvgpyd(context, group); component; component = yvgpyd(context, group)) {
        if (filter && *filter) {
            const char *own = yvsgrd(context, yvcmgg(context, component));
            if (own && *own && strcasecmp(own, filter) != 0)
                continue;
        }
        Resolved r;
        int32_t status = resolve(context, space, component, yvsgrd(context, yvgpgb(context, group)),
                                 yvsgrd(context, yvgpgo(context, group)), true, true, r, Places::unchecked);
        if (status == 23) {
            release(context, r);
            break;   // a destination without drive and directory ends the group's walk
        }
        if (status || !r.item_read) {
            release(context, r);
            continue;
        }
        std::string target = path_of(r.destination);
        if (relocate || shared_prefix)
            yvscro(context, &r.item, home.c_str(), shared_home.c_str(), relocate, shared_prefix);
        if (relocate && !home.empty() && target.find(home) != std::string::npos &&
            (shared_home.empty() || target.find(shared_home) == std::string::npos))
            target.replace(target.find(home), home.size(), shared_home);
        int32_t exists = 0;
        if (yvsdex(target.c_str(), &exists) == 0 && exists)
            yvsdia(target.c_str(), form_of(r));
        release(context, r);
    }
    return yvsdcc();
}

}  // extern "C"

namespace {

std::string text_or_empty(yvmmctx *context, void *string)
{
    const char *text = string ? yvsgrd(context, string) : nullptr;
    return text ? text : "";
}

// The program items of every group of each registration's map file in the home's zqninst
// folder, read into a scratch namespace of their own.
void registration_items(yvmmctx *context, yvinrecord *record, yvnsspace *registrations, const std::string &home)
{
    if (!registrations || home.empty())
        return;
    std::vector<std::string> files;
    yvnsrs(context, registrations);
    while (void *value = yvnsyd(context, registrations, 1))
        if (yvvltp(value) == YVVL_REGISTRY)
            files.push_back(text_or_empty(context, yvrdgf(context, value)));
    for (const std::string &file : files) {
        std::string directory = home + "\\zqninst\\";
        int32_t there = 0;
        if (file.empty() || yvsdex((directory + file + ".map").c_str(), &there) != 0 || !there)
            continue;
        yvnsspace *scratch = yvnsmk(context, record->global, 57);
        if (!scratch)
            return;
        yvlxlexer *lexer = yvlxmk(context, record->atoms, nullptr, scratch, 0, 0, "", directory.c_str(), file.c_str(),
                                  "map");
        void *base = yvsgmk(context, home.c_str()), *location = yvsgmk(context, "zqninst");
        if (lexer && yvpsgp(context, lexer, base, location, nullptr, nullptr, 0) == 1) {
            std::vector<void *> groups;
            yvnsrs(context, scratch);
            while (void *value = yvnsyd(context, scratch, 1))
                if (yvvltp(value) == YVVL_GROUP)
                    groups.push_back(value);
            for (void *group : groups)
                yvimgci(context, record, scratch, group, nullptr, 0, 0);
        }
        if (lexer)
            yvlxds(context, lexer);
        yvsgds(context, base);
        yvsgds(context, location);
        yvnsds(
            context, scratch, [](yvmmctx *c, void *v) { yvsgds(c, v); },
            [](yvmmctx *c, void *v) {
                if (yvvlig(c, v))
                    yvgpds(c, v);
                else
                    yvvlds(c, v);
            });
    }
}

// The client software agent's item in the Startup group, under the home's bin folder.
void remove_agent_item(const std::string &home)
{
    char startup[260] = "Startup";
    if (yvsdsg(startup) != YVSD_OK || !startup[0])
        std::strcpy(startup, "Startup");
    yvimrei(startup, "Quendal Client Software Agent", (home + "\\bin\\dravlent.exe").c_str());
}

}  // namespace

extern "C" {

int32_t yvimrif(yvmmctx *context, yvinrecord *record)
{
    if (!context || !record)
        return 0;
    const uint32_t *mode = yvvltp(record->mode) == YVVL_NUMBER ? yvnmrd(context, yvvlgd(context, record->mode)) : nullptr;
    std::string home = text_or_empty(context, record->home), shared = text_or_empty(context, record->shared_home);
    switch (mode ? *mode : 0) {
    case 0:
        registration_items(context, record, record->local_mode, home);
        remove_agent_item(home);
        break;
    case 1:
    case 2:
        registration_items(context, record, record->local_mode, home);
        break;
    case 4:
        registration_items(context, record, record->shared_mode, shared);
        remove_agent_item(shared);
        break;
    default:
        break;
    }
    return 0;
}

int32_t yvimrei(const char *group, const char *item, const char *command)
{
    std::string g = group ? group : "", i = item ? item : "", c = command ? command : "";
    int32_t icon = 0;
    yvsd_read_form form{0, 0, &icon, g.data(), i.data(), c.data()};
    return yvsdra(nullptr, &form);
}

}  // extern "C"
