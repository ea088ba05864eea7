// A user-exit library for the bridge's tests: exits OK (does nothing), FAIL (writes an error
// message), ECHO (keeps the command text it was given, read back through
// test_exits_last_command) and COPY, whose precompiled SQL reads the host variable ENAME and
// sets NOTE to it.
#include <cstring>
#include <string>

#include "precomp.h"
#include "exit_library.h"

namespace {

std::string last_command;
int ok_exit() { return 0; }

} // namespace

extern "C" {

int ueLocateB(const char *name, ue_row *out, void *, void *)
{
    for (const char *known : {"OK", "FAIL", "ECHO", "COPY"})
        if (std::strcmp(name, known) == 0) {
            *out = ue_row{known, reinterpret_cast<void *>(&ok_exit), 2};
            return 1;
        }
    return 0;
}

int16_t ueTarvexExecute(const ue_row *entry, char **text, int *length, char *message)
{
    if (std::strcmp(entry->name, "FAIL") == 0)
        std::strcpy(message, "the exit broke");
    if (std::strcmp(entry->name, "ECHO") == 0)
        last_command.assign(*text, static_cast<size_t>(*length));
    if (std::strcmp(entry->name, "COPY") == 0) {
        sql_host_request name{"ENAME ", 6, nullptr, 0, 0, nullptr};
        if (precomp_get_host_values(&name) != 0) {
            std::strcpy(message, "no ENAME");
            return 0;
        }
        sql_host_request note{"NOTE", 4, name.value, name.value_length, name.indicator, nullptr};
        if (precomp_put_host_values(&note) != 0)
            std::strcpy(message, "no NOTE");
        precomp_free_host_value(name.value);
    }
    return 0;
}

int16_t ueTarvexExecute20(const ue_row *entry, char **text, int *length, void *, int, int, char *message)
{
    return ueTarvexExecute(entry, text, length, message);
}

const char *test_exits_last_command() { return last_command.c_str(); }

}  // extern "C"
