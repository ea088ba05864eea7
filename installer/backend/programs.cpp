// Programs started and waited for, libraries that register themselves, the launcher stamp,
// what the system is, dates in the installer's two text forms, the warning box, and the
// operations this platform keeps only as fixed answers.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "shell.h"
#include "ulsmere.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Starts the command's argument vector (the program found on PATH when it names no folder);
// the errno of a failed start, or 0.
int start(const char *command, posix_spawn_file_actions_t *actions, pid_t *pid)
{
    std::vector<std::string> args = hollvard_split_command(command ? command : "");
    if (args.empty() || args[0].empty())
        return ENOENT;
    args[0] = hollvard_local(args[0].c_str());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(pid, argv[0], actions, nullptr, argv.data(), environ);
}

bool is_system(const char *wanted)
{
    char kind[16];
    uint32_t major = 0, minor = 0;
    return sys_system_version(kind, sizeof kind, &major, &minor) == 0 && std::strcmp(kind, wanted) == 0;
}

int32_t windows_directory(std::string &out)
{
    for (const char *name : {"WINDIR", "SYSTEMROOT"})
        if (const char *dir = std::getenv(name); dir && *dir && std::strlen(dir) < 260) {
            out = dir;
            return YVSD_OK;
        }
    return YVSD_FAILED;
}

bool starts_with_folded(const char *text, const char *part)
{
    for (; *part; ++text, ++part)
        if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*part)))
            return false;
    return true;
}

}  // namespace

extern "C" {

int32_t yvsdsp(const char *command, const char *output_file, const char *error_file)
{
    int32_t exit_code = 0;
    return yvsdspx(command, output_file, error_file, &exit_code);
}

int32_t yvsdspx(const char *command, const char *output_file, const char *error_file, int32_t *exit_code)
{
    *exit_code = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    bool redirect = (output_file && *output_file) || (error_file && *error_file);
    bool ok = true;
    // Both files are made anew before the program starts, as a missing one is a failure.
    for (auto [file, fd] : {std::pair{output_file, 1}, std::pair{error_file, 2}}) {
        if (!file || !*file)
            continue;
        std::string local = hollvard_local(file);
        int made = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (made < 0) {
            ok = false;
            break;
        }
        ::close(made);
        posix_spawn_file_actions_addopen(&actions, fd, local.c_str(), O_WRONLY | O_TRUNC, 0644);
    }
    if (redirect)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    if (ok)
        ok = start(command, &actions, &pid) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok)
        return YVSD_FAILED;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        *exit_code = WEXITSTATUS(status);
    return YVSD_OK;
}

int32_t yvsdtas(const char *command)
{
    pid_t pid = 0;
    switch (start(command, nullptr, &pid)) {
    case 0: break;
    case ENOMEM:
    case EAGAIN: return YVSD_NO_MEMORY;
    case ENOENT:
    case ENOTDIR: return YVSD_PATH_NOT_FOUND;
    case ENOEXEC:
    case EACCES: return YVSD_NO_SUCH_FILE;
    default: return YVSD_FAILED;
    }
    // Nobody waits for the program; a thread of its own collects it when it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return YVSD_OK;
}

int32_t yvsdtrx(const char *library, int32_t register_flag)
{
    void *handle = dlopen(hollvard_local(library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return YVSD_FAILED;
    using Entry = long (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, register_flag ? "DllRegisterServer" : "DllUnregisterServer"));
    int32_t result = entry && entry() >= 0 ? YVSD_OK : YVSD_FAILED;
    dlclose(handle);
    return result;
}

int32_t yvsddsb(const char *launcher, const char *new_name, const char *code, const char *variable)
{
    char drive[260], directory[260], name[260], extension[260];
    if (!launcher || std::strlen(launcher) >= 260 || !new_name)
        return YVSD_FAILED;
    char path[260];
    yvtxcp(path, launcher, 259);
    yvtxmp(path, '/', '\\', 65535);
    yvsdup(path, drive, directory, name, extension);
    std::string target = hollvard_compose(drive, directory, new_name, extension);
    if (!variable || !*variable) {
        int32_t exists = 0;
        int32_t status = yvsdex(target.c_str(), &exists);
        if (status != YVSD_OK || exists)
            return status;
    }
    if (!code || std::strlen(code) != 3)
        return YVSD_FAILED;
    std::string local = hollvard_local(launcher);
    struct stat st;
    if (::stat(local.c_str(), &st) != 0 || st.st_size <= 0 || st.st_size >= 32768)
        return YVSD_NO_SUCH_FILE;
    std::string bytes(size_t(st.st_size), '\0');
    std::FILE *file = std::fopen(local.c_str(), "rb");
    bool read = file && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        std::fclose(file);
    if (!read)
        return YVSD_CANNOT_READ;
    size_t marker = std::string::npos;
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (starts_with_folded(bytes.c_str() + i, "ZQNXRUN=")) {
            marker = i;
            break;
        }
    if (marker == std::string::npos)
        return YVSD_OK;
    size_t exe = marker + 9, var = exe + 11;
    // The 32 bytes cleared from the code's place must lie within the file.
    if (exe + 32 > bytes.size() || !starts_with_folded(bytes.c_str() + exe, "EXE") ||
        !starts_with_folded(bytes.c_str() + var, "V6PRGVAR"))
        return YVSD_NO_SUCH_FILE;
    std::memset(&bytes[exe], 0, 32);
    std::memcpy(&bytes[exe], code, 3);
    const char *name_text = variable && *variable ? variable : "V6PRGVAR";
    size_t length = std::min(std::strlen(name_text), size_t(21));
    std::memcpy(&bytes[var], name_text, length);
    return hollvard_replace_file(target.c_str(), bytes) == YVSD_OK ? YVSD_OK : YVSD_CANNOT_WRITE;
}

const char *yvsdgos(void)
{
    if (is_system("win95"))
        return "win95";
    if (is_system("nt"))
        return "nt";
    return nullptr;
}

int32_t yvsdos(uint32_t *major, uint32_t *minor)
{
    char kind[16];
    return sys_system_version(kind, sizeof kind, major, minor) == 0 ? YVSD_OK : YVSD_FAILED;
}

int32_t yvsdtgcn(char *buffer, uint32_t *size)
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return YVSD_FAILED;
    size_t length = std::strlen(host);
    if (length + 1 > *size)
        return YVSD_FAILED;
    std::memcpy(buffer, host, length + 1);
    *size = uint32_t(length);
    return YVSD_OK;
}

int32_t yvsdwdr(char *buffer)
{
    std::string dir;
    if (windows_directory(dir) != YVSD_OK)
        return YVSD_FAILED;
    std::strcpy(buffer, dir.c_str());
    return YVSD_OK;
}

int32_t yvsdwsd(char *buffer)
{
    std::string dir;
    if (windows_directory(dir) != YVSD_OK)
        return YVSD_FAILED;
    dir += is_system("win95") ? "\\SYSTEM" : "\\SYSTEM32";
    if (dir.size() >= 260)
        return YVSD_FAILED;
    std::strcpy(buffer, dir.c_str());
    return YVSD_OK;
}

int32_t yvsdgd(int32_t *time_value)
{
    *time_value = int32_t(std::time(nullptr));
    return *time_value;
}

uint16_t yvsddu(int32_t time_value, char *buffer, int32_t form)
{
    time_t t = time_value;
    struct tm local {};
    buffer[0] = '\0';
    if (!localtime_r(&t, &local))
        return 0;
    return uint16_t(std::strftime(buffer, 21, form ? "%Y.%m.%d.%H.%M.%S" : "%m/%d/%y %I:%M:%S %p", &local));
}

uint16_t yvsddl(int32_t time_value)
{
    char text[21];
    return yvsddu(time_value, text, 0);
}

int32_t yvsddp(int32_t *time_value, const char *text)
{
    unsigned month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    char half[3] = {};
    struct tm local {};
    if (text && std::sscanf(text, "%2u/%2u/%u %2u:%2u:%2u %2s", &month, &day, &year, &hour, &minute, &second, half) == 7) {
        bool pm = (half[0] == 'P' || half[0] == 'p');
        if (hour == 12)
            hour = pm ? 12 : 0;
        else if (pm)
            hour += 12;
        // Two digits below 69 are of this century, as the written form of those years has them.
        local.tm_year = year < 69 ? int(year) + 100 : int(year % 10000);
        local.tm_mon = int(month) - 1;
        local.tm_mday = int(day);
        local.tm_hour = int(hour);
        local.tm_min = int(minute);
        local.tm_sec = int(second);
        local.tm_isdst = -1;
        *time_value = int32_t(mktime(&local));
    } else {
        *time_value = -1;
    }
    return *time_value;
}

void yvsddc(int32_t *target, const int32_t *source)
{
    *target = *source;
}

void yvsdms(const char *first, const char *second, int32_t plain)
{
    const char *a = first ? first : "";
    const char *b = second ? second : "";
    if (plain)
        std::fprintf(stderr, "Quendal Installer: %s %s\n", a, b);
    else
        std::fprintf(stderr,
                     "Quendal Installer: A problem occurred with the Quendal Installer. Try reinstalling it from "
                     "distribution media:\n\n%s %s\n",
                     a, b);
}

int32_t yvsdep(const char *source, char *target)
{
    std::strcpy(target, source);
    return YVSD_OK;
}

int32_t yvsdtp(const char *, const char *, int32_t)
{
    return YVSD_FAILED;
}

int32_t yvsdtb(void)
{
    return YVSD_FAILED;
}

int32_t yvsdcb(void)
{
    return YVSD_FAILED;
}

int32_t yvsddvr(char *)
{
    return YVSD_FAILED;
}

int32_t yvsddb(const char *, const char *, const char *, int32_t *out)
{
    *out = 0;
    return YVSD_OK;
}

int32_t yvsdsq(const char *, const char *, const char *, int32_t *out)
{
    *out = 0;
    return YVSD_OK;
}

const char *yvsdio(void)
{
    return nullptr;
}

int32_t yvsddsm(const char *, const char *)
{
    return YVSD_OK;
}

int32_t yvsddgm(const char *, char *)
{
    return YVSD_OK;
}

int32_t yvsddrm(const char *)
{
    return YVSD_OK;
}

int32_t yvsddgu(const char *, char *)
{
    return YVSD_OK;
}

// No network client is there: both group enumerations end at once with 26 (no more groups),
// since their callers repeat them until they answer something other than 0.
int32_t yvsddag(const char *, char *group, int32_t *)
{
    group[0] = '\0';
    return 26;
}

int32_t yvsddug(const char *, const char *, char *group, int32_t *)
{
    group[0] = '\0';
    return 26;
}

void yvsdcu(void)
{
}

void yvsdvi(void *, void *, ...)
{
}

void yvsdbk(void)
{
}

void yvsdci(void)
{
}

void sssetphclr(void)
{
    // The core services' own entry, looked up in their library, which this one links.
    static void (*const forward)() = [] {
        void *library = dlopen("libulsmere.so", RTLD_NOW | RTLD_NOLOAD);
        void *entry = library ? dlsym(library, "sssetphclr") : nullptr;
        if (library)
            dlclose(library);
        return reinterpret_cast<void (*)()>(entry);
    }();
    if (forward && forward != &sssetphclr)
        forward();
}

}  // extern "C"
