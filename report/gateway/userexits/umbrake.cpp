// The user-exit table and its sample exits. An exit's failure message is kept per calling
// thread, so two runs calling exits at once each read their own.
#include "umbrake.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win.h"

namespace {

thread_local char g_message[256];

void set_message(const char *text)
{
    std::snprintf(g_message, sizeof g_message, "%s", text);
}

const ue_row kTable[] = {
    {"UE_OK", reinterpret_cast<void *>(&ue_ok), 2},
    {"UE_ERR", reinterpret_cast<void *>(&ue_err), 2},
    {"UE_MB", reinterpret_cast<void *>(&ue_mb), 2},
    {"UE_EMP_PLAN", reinterpret_cast<void *>(&ue_emp_plan), 2},
    {nullptr, nullptr, 0},
};

// The employee plans of the sample data.
const struct {
    int32_t employee;
    const char *plan;
} kPlans[] = {
    {7369, "Clerk training, second quarter"}, {7499, "Sales targets north"},   {7521, "Sales targets south"},
    {7566, "Department review"},             {7654, "Key accounts"},          {7698, "Sales management course"},
    {7782, "Budget planning"},               {7788, "Analysis project"},      {7839, "Company strategy"},
    {7844, "Trade fair"},                    {7876, "Clerk training, first quarter"}, {7900, "Office systems"},
};

// The field bridge of the sample's embedded statements: this library reaches no product's
// fields, so a read answers the empty text and a write is dropped.
bool field_command(const std::string &, std::string *reply)
{
    reply->clear();
    return true;
}
bool field_put(const std::string &, const std::string &) { return true; }

// A row of kind 2, as every sample exit of the table is, holds an exit that takes the command
// alone: each form of call hands it only its first argument, through the exit's own type.
typedef int (*exit_fn)(const char *);
typedef int (*exit_fn2)(void *, void *);

void copy_message(char *buffer)
{
    if (buffer && g_message[0]) {
        std::strncpy(buffer, g_message, 255);
        buffer[255] = '\0';
    }
}

} // namespace

extern "C" {

int ueLocateB(const char *name, ue_row *row, void *, void *)
{
    const ue_row *r = kTable;
    for (; r->name; ++r)
        if (name && std::strcmp(r->name, name) == 0)
            break;
    if (row)
        *row = *r;
    return r->name ? 1 : 0;
}

const ue_row *ueLocateP(const char *name)
{
    for (const ue_row *r = kTable; r->name; ++r)
        if (name && strcasecmp(r->name, name) == 0)
            return r;
    return nullptr;
}

int16_t ueTarvexExecute(const ue_row *row, char **a1, int *a2, char *a3)
{
    g_message[0] = '\0';
    int result;
    if (row->kind == 7)
        result = reinterpret_cast<exit_fn2>(row->entry)(&a1, &a2);
    else
        result = reinterpret_cast<exit_fn>(row->entry)(*a1);
    copy_message(a3);
    return static_cast<int16_t>(result);
}

int16_t ueTarvexExecute20(const ue_row *row, char **a1, int *a2, void *a3, int a4, int a5, char *a6)
{
    g_message[0] = '\0';
    int length = a2 ? *a2 : 0, c4 = a4, c5 = a5;
    int result;
    typedef int (*form)(const void *, int *, void *, int *, int *);
    if (row->kind == 7)
        result = reinterpret_cast<form>(row->entry)(a1, &length, &a3, &c4, &c5);
    else
        result = reinterpret_cast<exit_fn>(row->entry)(*a1);
    copy_message(a6);
    return static_cast<int16_t>(result);
}

int32_t ueOstrelExecute(const ue_row *row, void *a1, void *a2)
{
    typedef int (*form)(void *, void *);
    if (row->kind == 1)
        return reinterpret_cast<form>(row->entry)(a1, a2);
    if (row->kind == 7)
        return reinterpret_cast<form>(row->entry)(&a1, &a2);
    return reinterpret_cast<exit_fn>(row->entry)(static_cast<const char *>(a1));
}

int32_t ueMerrowExecute(const ue_row *row, void *a1, void *a2, void *a3, void *a4, void *a5, void *)
{
    typedef int (*form)(void *, void *, void *, void *, void *);
    void *c2 = a2, *c4 = a4, *c5 = a5;
    if (row->kind == 1)
        return reinterpret_cast<int (*)(void *, void *, void *)>(row->entry)(a1, a3, a2);
    if (row->kind == 7)
        return reinterpret_cast<form>(row->entry)(&a1, &c2, &a3, &c4, &c5);
    return reinterpret_cast<exit_fn>(row->entry)(static_cast<const char *>(a1));
}

int ue_ok(const char *)
{
    g_message[0] = '\0';
    return 0;
}

int ue_err(const char *)
{
    set_message("ERROR TEST");
    return 1;
}

int ue_mb(const char *command)
{
    g_message[0] = '\0';
    // Task-modal, no owner, the warning icon.
    win_message_box(nullptr, command ? command : "", "User Exit", WIN_MB_ICONWARNING | 0x2000);
    return 0;
}

int ue_emp_plan(const char *command)
{
    const std::string text = command ? command : "";
    const size_t first = text.find(' ');
    std::string field;
    if (first != std::string::npos) {
        const size_t start = text.find_first_not_of(' ', first);
        if (start != std::string::npos)
            field = text.substr(start, std::min<size_t>(text.find(' ', start) - start, 250));
    }
    std::string reply;
    field_command("GET EMPNO", &reply);
    const int32_t employee = static_cast<int32_t>(std::strtol(reply.c_str(), nullptr, 10));
    for (const auto &row : kPlans) {
        if (row.employee == employee) {
            field_put(field.substr(0, 60), row.plan);
            return 0;
        }
    }
    set_message("Error - No Plan found");
    return 1;
}
}
