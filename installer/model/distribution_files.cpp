// The module state of the distribution-file operations (yvdxin, yvdxds, yvdxgm, yvdxfm) and the
// helpers every file kind shares: messages into the caller's out-parameter, copies handed to
// the caller, whole-file reads and writes and the last-write time that guards each save.
#include "distribution_files.h"
#include "model_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pendrax_model {

namespace {

// One per process, as the interface is: every file handle uses this context and message handle.
struct Module {
    // Counts the yvdxin calls not yet matched by yvdxds; context and messages are set exactly
    // while it is above zero.
    uint16_t uses = 0;
    yvmmctx *context = nullptr;
    yvnlhandle *messages = nullptr;
};
Module module;

}  // namespace

yvmmctx *module_context()
{
    return module.context;
}

// Clears *message before the lookup, so a caller finds either a whole message or null there and
// never a stale pointer. The text comes from the message handle, so it is handed over only on
// status 0 and released otherwise.
void say(char **message, uint32_t number)
{
    if (!message)
        return;
    *message = nullptr;
    char *text = nullptr;
    if (yvnlgst(module.messages, number, &text) == 0) {
        *message = text;
        return;
    }
    yvsdfm(text);
}

char *handed_copy(const std::string &text)
{
    // The extra byte is the terminator, which c_str() guarantees, so a single memcpy moves both.
    auto *copy = static_cast<char *>(yvsdgm(uint32_t(text.size() + 1)));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// On failure *text keeps whatever it held before; callers have to go by the result, not by the
// pointer.
int32_t hand_out(const std::string &value, char **text, char **message)
{
    char *copy = handed_copy(value);
    if (!copy) {
        say(message, 2641);
        return 1008;
    }
    *text = copy;
    return 0;
}

// The array has no terminating entry, so the caller must pass on the count itself. Either every
// copy is made or nothing is handed out.
bool handed_array(const std::vector<std::string> &texts, char ***array)
{
    *array = nullptr;
    if (texts.empty())
        return true;
    auto **made = static_cast<char **>(yvsdgm(uint32_t(texts.size() * sizeof(char *))));
    if (!made)
        return false;
    for (size_t i = 0; i < texts.size(); ++i) {
        made[i] = handed_copy(texts[i]);
        if (!made[i]) {
            // Undoes the copies made so far, last first: when the third text fails, i is 2, and
            // made[1] and made[0] are released before the array itself.
            while (i > 0)
                yvsdfm(made[--i]);
            yvsdfm(made);
            return false;
        }
    }
    *array = made;
    return true;
}

bool file_time(const std::string &path, FileTime *time)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    time->seconds = st.st_mtim.tv_sec;
    time->nanoseconds = st.st_mtim.tv_nsec;
    return true;
}

// Only ENOENT counts as absent. Another error, such as a folder that may not be searched, answers
// true, so that TableFile::open does not create a file over one it merely cannot see.
bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool read_whole(const std::string &path, std::string *text)
{
    struct stat st;
    // Folders and pipes are refused before the open, since fopen can succeed on a folder and can
    // block on a pipe.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text->clear();
    char buffer[8192];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, got);
    // fread returns 0 both at the end and on an error; the stream has to be asked which it was
    // before it is closed. After a failure the text may hold the part already read.
    bool good = !std::ferror(file);
    std::fclose(file);
    return good;
}

bool write_whole(const std::string &path, const std::string &text)
{
    // The new bytes go to a file beside the old one, which they replace only once they are all
    // written: a full disk or a killed installer leaves the file as it was, never half of it.
    std::string target = path;
    // Follows symbolic links first, because rename would otherwise replace the link instead of the
    // file it points to. For a path that does not exist yet realpath fails and the path is used as
    // given.
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st;
    const mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
    // Staying in the target's folder keeps the rename within one file system, where it is atomic;
    // the process id keeps two installers from sharing a name.
    const std::string next = target + ".new." + std::to_string(::getpid());
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    bool good = true;
    for (size_t done = 0; good && done < text.size();) {
        // A write may take only part of the bytes, so the loop goes on from done. An interrupted
        // call is repeated, and a result of 0 counts as failure, which keeps the loop from
        // spinning.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        good = n > 0;
        if (good)
            done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename makes it visible. The calls stand left of good so
    // that they run even after a failed write; otherwise the descriptor would stay open.
    good = ::fsync(fd) == 0 && good;
    good = ::close(fd) == 0 && good;
    if (good && std::rename(next.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(next.c_str());
    return false;
}

int32_t save_profile(const std::string &path, bool changed, bool force, FileTime *time, const std::string &text,
                     uint32_t io_message, bool *wrote, char **message)
{
    *wrote = false;
    if (!exists(path)) {
        if (changed && !force) {
            say(message, 2689);
            return 1007;
        }
        return 0;
    }
    // A forced save skips both the time check and the changed test, so it writes even an unchanged
    // profile.
    if (!force) {
        FileTime now;
        if (!file_time(path, &now)) {
            say(message, io_message);
            return 1007;
        }
        if (!changed)
            return 0;
        if (!(now == *time)) {
            say(message, 2689);
            return 1007;
        }
    }
    // Takes the time again after the write, so that the next save compares against this write and
    // does not mistake it for another program's.
    if (!write_whole(path, text) || !file_time(path, time)) {
        say(message, io_message);
        return 1007;
    }
    *wrote = true;
    return 0;
}

bool same_name(const std::string &first, const std::string &second)
{
    if (first.size() != second.size())
        return false;
    for (size_t i = 0; i < first.size(); ++i) {
        // Folds only the bytes A to Z, whatever the locale: "Setup.INI" equals "setup.ini", while
        // bytes above 127 must match exactly.
        unsigned char a = first[i], b = second[i];
        if (a >= 'A' && a <= 'Z')
            a = a - 'A' + 'a';
        if (b >= 'A' && b <= 'Z')
            b = b - 'A' + 'a';
        if (a != b)
            return false;
    }
    return true;
}

std::string local_path(const char *path)
{
    std::string local = path ? path : "";
    for (char &c : local)
        if (c == '\\')
            c = '/';
    return local;
}

PathParts split_path(const std::string &path)
{
    // Turns '/' back into '\\', the reverse of local_path, before the split. Each buffer can hold
    // the whole path, so no part can outgrow its own.
    std::string native = path;
    for (char &c : native)
        if (c == '/')
            c = '\\';
    std::vector<char> drive(native.size() + 1), directory(native.size() + 1), name(native.size() + 1),
        extension(native.size() + 1);
    yvsdup(native.c_str(), drive.data(), directory.data(), name.data(), extension.data());
    return {drive.data(), directory.data(), name.data(), extension.data()};
}

namespace {

void destroy_name(yvmmctx *context, void *name)
{
    yvsgds(context, name);
}

void destroy_value(yvmmctx *context, void *value)
{
    // Registrations and groups own more than a plain value does, so each goes to its own
    // destroyer; yvvlds takes only what neither test claims.
    if (yvvlir(context, value))
        yvrdds(context, value);
    else if (yvvlig(context, value))
        yvgpds(context, value);
    else
        yvvlds(context, value);
}

}  // namespace

TableFile::TableFile(yvmmctx *owner, const std::string &local) : context(owner), path(local), parts(split_path(local))
{
}

TableFile::~TableFile()
{
    // The lexer goes first because it was made over the other two. Each test allows for an open()
    // that stopped halfway.
    if (lexer)
        yvlxds(context, lexer);
    if (names)
        yvnsds(context, names, destroy_name, destroy_value);
    if (atoms)
        yvamds(context, atoms);
}

bool TableFile::open()
{
    names = yvnsmk(context, nullptr, 57);
    atoms = yvstmk(context, 7);
    struct stat st;
    // A missing file passes this test, since stat fails for it; only something present that is not
    // a regular file is refused.
    if (!names || !atoms || (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        return false;
    auto lex = [&] {
        return yvlxmk(context, atoms, nullptr, names, 0, 0, parts.drive.c_str(), parts.directory.c_str(),
                      parts.name.c_str(), parts.extension.c_str());
    };
    lexer = lex();
    if (!lexer && !exists(path) && write_whole(path, ""))
        lexer = lex();
    return lexer != nullptr;
}

std::string variable_text(yvmmctx *context, void *variable)
{
    const char *text = none(variable) ? nullptr : text_of(context, yvvr2s(context, variable));
    return text ? text : "";
}

}  // namespace pendrax_model

using namespace pendrax_model;

extern "C" {

int32_t yvdxin(void)
{
    if (module.uses > 0) {
        ++module.uses;
        return 0;
    }
    module.context = yvmmst();
    if (!module.context)
        return 1003;
    module.messages = yvnlsmk();
    if (!module.messages) {
        yvmmds(module.context);
        module.context = nullptr;
        return 1008;
    }
    // A failed start leaves the module as it was before the call, with uses still 0, so a later
    // yvdxin begins afresh.
    if (int32_t status = yvnlinw(module.messages); status != 0) {
        yvnlsh_Shutdown(module.messages);
        yvmmds(module.context);
        module = Module{};
        return status;
    }
    module.uses = 1;
    return 0;
}

int32_t yvdxds(void)
{
    // A surplus yvdxds is answered with 0 and does not wrap the count round to 65535.
    if (module.uses == 0)
        return 0;
    if (--module.uses > 0)
        return 0;
    yvnlsh_Shutdown(module.messages);
    int32_t status = yvmmds(module.context);
    module = Module{};
    return status;
}

void *yvdxgm(uint16_t size)
{
    return yvsdgm(size);
}

void yvdxfm(void *block)
{
    yvsdfm(block);
}

}  // extern "C"
