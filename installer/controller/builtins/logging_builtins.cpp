// The logging built-ins: the log file named once, logging suspended and resumed, and three
// state reports (the installer's settings, the process environment, the machine). A value whose
// variable name marks a secret is written as "..." so that no password reaches the log.
// Entries: create_log, log_state, dos_log_state, win32_log_state (also nt_log_state),
// suspend_logging, resume_logging.
#include "builtin_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

extern char **environ;

namespace {

using vantrel::Call;
using vantrel::log_line;

bool has_log_name(const Call &call)
{
    yvinrecord *record = call.record();
    if (!record || !record->log_name)
        return false;
    const char *name = yvsgrd(call.context, record->log_name);
    return name && *name;
}

bool logging_on(const Call &call) { return call.session() && call.session()->logging; }

VANTREL_ENTRY(create_log)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    if (!record || has_log_name(call))
        return nullptr;
    std::string path = vantrel::normalised_path(call, 0);
    if (record->log_name)
        yvsgds(context, record->log_name);
    record->log_name = yvsgmk(context, path.c_str());
    if (!record->log_name)
        return yvvlmf(context);
    if (int32_t status = yvlgof(context, record, call.truth(1) ? 1 : 0)) {
        yvsgds(context, record->log_name);
        record->log_name = nullptr;
        return call.fail(status, 2365, path);
    }
    yvflstream *log = record->log;
    yvflpt(log, "$s$>>>>> Quendal Installer Log File ,");
    yvflpt(log, path.c_str());
    yvflpt(log, ",Opened,");
    void *now = yvdamk(context);
    yvdawr(context, log, now, 0, 1);
    yvdads(context, now);
    yvflpt(log, ", Logging ");
    yvflpt(log, logging_on(call) ? "On" : "Off");
    yvflpn(log);
    yvflfl(log);
    if (!logging_on(call))
        yvlgel(context, record);
    return nullptr;
}

// One report line of a label and a STRING value of the interpreter record, quoted.
void value_line(const Call &call, const char *label, void *value, const char *when_empty = nullptr)
{
    yvinrecord *record = call.record();
    const char *text = value ? yvsgrd(call.context, value) : nullptr;
    int32_t digits = int32_t(yvubde(uint32_t(call.line < 0 ? 0 : call.line)) & 0xFFFF);
    yvlgwi(call.context, record, digits + 5);
    yvflpt(record->log, label);
    if ((!text || !*text) && when_empty)
        yvflpt(record->log, when_empty);
    else if (value)
        yvsgwr(call.context, record->log, value, 0, 1);
    else
        yvflpt(record->log, "\"\"");
    yvflpn(record->log);
}

VANTREL_ENTRY(log_state)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    if (!record || !record->log || !logging_on(call))
        return nullptr;
    log_line(call, "Installer version number = 3.2.2.0.0");
    value_line(call, "Products Directory: ", yvingd(context, record));
    value_line(call, "Alternate Products Directory: ", yvingl(context, record));
    value_line(call, "Registry Directory: ", yvings(context, record));
    value_line(call, "Current Working Directory: ", yvingx(context, record));
    value_line(call, "Quendal Home Directory: ", yvingz(context, record), " Not yet defined");
    value_line(call, "Orignal Working Directory: ", yvingo(context, record));
    value_line(call, "Installer Subdirectory: ", yvingq(context, record));
    value_line(call, "Operating System Name: ", yvinge(context, record));
    std::string own_name;
    if (const char *name = yvflgn(record->log))
        own_name = name;
    if (const char *extension = yvflge(record->log); extension && *extension)
        own_name += std::string(".") + extension;
    log_line(call, "Logging File: \"" + own_name + "\"");
    return nullptr;
}

// "NAME=value" with the value hidden when the name marks a secret.
std::string shown(const std::string &name, const std::string &value)
{
    return name + "=" + (vantrel::secret_name(name) ? "..." : value);
}

void environment_lines(const Call &call)
{
    for (char **entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        log_line(call, equals == std::string::npos ? text : shown(text.substr(0, equals), text.substr(equals + 1)));
    }
}

VANTREL_ENTRY(dos_log_state)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    if (!record || !record->log || !logging_on(call))
        return nullptr;
    char version[260];
    if (yvsddvr(version) == 0)
        log_line(call, std::string("O/S Version Number = ") + version);
    log_line(call, "-- Environment --");
    environment_lines(call);
    log_line(call, "");
    return nullptr;
}

// A registry text with its %name% references expanded from the environment.
bool registry_text(const char *root, const char *key, const char *name, std::string &out)
{
    char buffer[1024 + 2] = {}, expanded[1024] = {};
    int32_t kind = 0, expand = 0;
    uint16_t size = 0;
    if (yvsdtgvr(nullptr, root, key, name, buffer, &kind, &size, &expand) || kind != 0)
        return false;
    out = yvsdep(buffer, expanded) == 0 ? expanded : buffer;
    return true;
}

void key_values(const Call &call, const char *root, const char *key)
{
    char **names = nullptr;
    uint16_t count = 0;
    if (yvsdtevr(nullptr, root, key, &names, &count))
        return;
    for (uint16_t i = 0; i < count; ++i) {
        std::string value;
        if (names[i] && registry_text(root, key, names[i], value))
            log_line(call, shown(names[i], value));
    }
    yvtxfsa(names, count);
}

// The time zone of the registry, else the one the system names.
bool time_zone(std::string &out)
{
    if (registry_text("HKEY_LOCAL_MACHINE", "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation", "StandardName",
                      out))
        return true;
    std::ifstream file("/etc/timezone");
    return std::getline(file, out) && !out.empty();
}

// The processor family as the system information numbers it (386, 486, 586), 0 when unknown.
uint32_t processor_type()
{
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("cpu family", 0) == 0) {
            size_t colon = line.find(':');
            int family = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
            return family >= 5 ? 586 : family == 4 ? 486 : family == 3 ? 386 : 0;
        }
    return 0;
}

VANTREL_ENTRY(win32_log_state)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    yvinrecord *record = call.record();
    if (!record || !record->log || !logging_on(call))
        return nullptr;
    const char *machine = "HKEY_LOCAL_MACHINE";
    const char *os = yvsdgos();
    std::string value;
    log_line(call, "-- Local Machine Environment --");
    if (!(os && yvtxsm(os, "win95", 6))) {
        key_values(call, machine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
        if (registry_text(machine, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
                          "ComputerName", value))
            log_line(call, "Active Computer Name=" + value);
    }
    if (registry_text(machine, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName",
                      value))
        log_line(call, "Computer Name=" + value);
    char directory[260];
    if (yvsdwdr(directory) == 0)
        log_line(call, std::string("Windows Directory=") + directory);
    if (yvsdwsd(directory) == 0)
        log_line(call, std::string("Windows System Directory=") + directory);
    if (time_zone(value))
        log_line(call, "Time Zone=" + value);
    log_line(call, "");
    log_line(call, "-- Current User Environment --");
    key_values(call, "HKEY_CURRENT_USER", "Environment");
    log_line(call, "");
    log_line(call, "-- Environment --");
    environment_lines(call);
    log_line(call, "");
    log_line(call, "-- Hardware Information --");
    // The figures of a 32-bit process: the OEM identifier of a PC, the usable address range.
    log_line(call, "OEM ID=0");
    log_line(call, "Number of Processors=" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    log_line(call, "Page Size=" + std::to_string(sysconf(_SC_PAGESIZE)) + " Bytes");
    log_line(call, "Minimum Application Address=65536");
    log_line(call, "Maximum Application Address=2147418111");
    switch (processor_type()) {
    case 386: log_line(call, "Processor Type=Intel 386"); break;
    case 486: log_line(call, "Processor Type=Intel 486"); break;
    case 586: log_line(call, "Processor Type=Intel Pentium"); break;
    default: break;
    }
    return nullptr;
}

VANTREL_ENTRY(resume_logging)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!has_log_name(call))
        return call.raise("NO_LOG_FILE", 2360);
    if (logging_on(call))
        return call.raise("LOGGING_ALREADY_ON", 2361);
    yvlgbl(context, call.record());
    return nullptr;
}

VANTREL_ENTRY(suspend_logging)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!has_log_name(call))
        return call.raise("NO_LOG_FILE", 2360);
    if (!logging_on(call))
        return call.raise("LOGGING_ALREADY_OFF", 2362);
    yvlgel(context, call.record());
    return nullptr;
}

// The second name of the machine report: its own function object, the same entry.
constexpr yvfn_entry nt_log_state = win32_log_state;

}  // namespace

namespace vantrel {

void add_logging_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "create_log", create_log, {t.string, t.boolean});
    add(context, table, "log_state", log_state, {});
    add(context, table, "suspend_logging", suspend_logging, {});
    add(context, table, "resume_logging", resume_logging, {});
    add(context, table, "dos_log_state", dos_log_state, {});
    add(context, table, "win32_log_state", win32_log_state, {});
    add(context, table, "nt_log_state", nt_log_state, {});
}

}  // namespace vantrel
