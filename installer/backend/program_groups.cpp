// Program items in the shell's groups: the names made acceptable to the running shell, then the
// program manager's execute commands, one conversation each, through the shell stand-in.
#include "hollvard.h"
#include "hollvard_internal.h"

#include "shell.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kGroupCommandRoom = 128;
constexpr size_t kCommandRoom = 1040;

void prepare_names(yvsd_read_form *form)
{
    uint32_t major = 0, minor = 0;
    bool old_shell = true;
    if (sys_shell_version(&major, &minor) == 0) {
        // The minor version reads as a fraction: 3 and 51 are 3.51, 3 and 95 are 3.95.
        double fraction = double(minor);
        while (fraction >= 1.0)
            fraction /= 10.0;
        old_shell = double(major) + fraction < 3.95;
    }
    for (char *name : {form->group, form->item}) {
        if (!name)
            continue;
        if (old_shell) {
            size_t limit = name == form->group ? 75 : 40;
            if (std::strlen(name) > limit)
                name[limit] = '\0';
        } else {
            for (char *p = name; *p; ++p)
                if (std::strchr("?<>|;:*\\/", *p))
                    *p = '_';
        }
    }
}

bool usable(const yvsd_read_form *form)
{
    return form && form->icon && form->group && *form->group && form->item && *form->item && form->command &&
           *form->command;
}

// Sends one command; false when it does not fit its room or the shell refuses it.
bool send(size_t room, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool send(size_t room, const char *format, ...)
{
    char command[kCommandRoom];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(command, sizeof command, format, args);
    va_end(args);
    if (length < 0 || size_t(length) >= room)
        return false;
    return sys_shell_execute(command) == 0;
}

// The next field of a command text: up to the first ';' after its first character that no
// backslash escapes; an escaped ';' loses its backslash.
std::string next_field(const char *&p)
{
    std::string field;
    bool first = true;
    while (*p) {
        if (*p == '\\' && p[1] == ';') {
            field += ';';
            p += 2;
        } else if (*p == ';' && !first) {
            ++p;
            break;
        } else {
            field += *p++;
        }
        first = false;
    }
    return field;
}

}  // namespace

extern "C" {

int32_t yvsdia(const char *, void *read_form)
{
    auto *form = static_cast<yvsd_read_form *>(read_form);
    // A component without a whole item has none to make: the shell is not asked about itself.
    if (!usable(form))
        return YVSD_OK;
    prepare_names(form);
    const char *p = form->command;
    std::string command_line = next_field(p);
    std::string directory = next_field(p);
    std::string icon = next_field(p);
    if (icon.empty() || directory.empty()) {
        std::string program = command_line.substr(0, command_line.find(' '));
        if (icon.empty())
            icon = program;
        if (directory.empty() && program.size() < 260) {
            char drive[260], folder[260], name[260], extension[260];
            yvsdup(program.c_str(), drive, folder, name, extension);
            directory = std::string(drive) + folder;
            // The directory of 'C:\APP\RUN.EXE' is 'C:\APP', not 'C:\APP\'.
            if (directory.size() > 1 && directory.back() == '\\' && directory[directory.size() - 2] != ':')
                directory.pop_back();
        }
    }
    if (!send(kGroupCommandRoom, "[CreateGroup(%s)]", form->group))
        return YVSD_OK;
    send(kCommandRoom, "[ReplaceItem(%s)]", form->item);
    send(kCommandRoom, "[AddItem(%s,%s,%s,%ld,0,0,%s)]", command_line.c_str(), form->item, icon.c_str(),
         long(*form->icon), directory.c_str());
    return YVSD_OK;
}

int32_t yvsdra(const char *, void *read_form)
{
    auto *form = static_cast<yvsd_read_form *>(read_form);
    // Without a whole item there is none to remove: the shell is not asked about itself.
    if (!usable(form))
        return YVSD_OK;
    prepare_names(form);
    if (!send(kGroupCommandRoom, "[CreateGroup(%s)]", form->group))
        return YVSD_OK;
    send(kCommandRoom, "[DeleteItem(%s)]", form->item);
    char startup[260] = "Startup";
    if (yvsdsg(startup) != YVSD_OK)
        std::strcpy(startup, "Startup");
    if (yvtxsm(startup, form->group, 65535))
        return YVSD_OK;
    char answer[4096];
    if (sys_shell_request(form->group, answer, sizeof answer) != 0)
        return YVSD_OK;
    const char *first = std::strstr(answer, "\r\n");
    if (first && !std::strstr(first + 2, "\r\n"))
        send(kCommandRoom, "[DeleteGroup(%s)]", form->group);
    return YVSD_OK;
}

int32_t yvsdsg(char *buffer)
{
    char kind[16];
    uint32_t major = 0, minor = 0;
    if (sys_system_version(kind, sizeof kind, &major, &minor) == 0 && major == 4) {
        std::strcpy(buffer, "Startup");
        return YVSD_OK;
    }
    char value[1024];
    if (yvsdtgsv(nullptr, "HKEY_CURRENT_USER",
                 "Software\\Microsoft\\Windows NT\\CurrentVersion\\Program Manager\\Settings", "Startup",
                 value) != YVSD_OK)
        return YVSD_FAILED;
    value[259] = '\0';
    std::strcpy(buffer, value);
    return YVSD_OK;
}

int32_t yvsdoc(void)
{
    return YVSD_OK;
}

int32_t yvsdcc(void)
{
    return YVSD_OK;
}

void yvsdpi(void)
{
}

}  // extern "C"
