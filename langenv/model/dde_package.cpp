// The package DDE on a machine without data-exchange servers. A program is started as a
// process of its own, its command line split into words and run without a shell; no window of
// another program can be found, so ending or focusing one does nothing; no conversation can be
// opened, so INITIATE raises DMLERR_NO_CONV_ESTABLISHED and a transaction on any conversation
// number raises DMLERR_INVALIDPARAMETER. Clipboard formats are the standard ones and the names
// the session registers, numbered from 0xC000 as registered formats are.
//
// Entry points: sdeddregistericds, sdeddinit, sdeddterminate, sdeoleinit, sdeoleterminate and the
// interface functions sdeddbebegin, sdeddenend, sdeddfofocus, sdeddininitiate, sdeddteterminate,
// sdeddxeexecute, sdeddpopoke, sdeddrerequest, sdeddnaname, sdeddststring.
#include "model_internal.h"

#include "ole.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

extern char **environ;

struct dep_dde_instance {
    uint32_t identifier;
    std::vector<std::string> formats;  // registered names; format 0xC000 + index
    std::vector<pid_t> started;        // programs started and not yet seen to end
};

namespace {

enum : int32_t {
    TOOL_ERROR = 302000, DDE_APP_FAILURE = 106500, DDE_FMT_NOT_FOUND = 106502, DDE_FMT_NOT_REG = 106503,
    DDE_PARAM_ERR = 106504, DDE_INIT_FAILED = 106505, DMLERR_INVALIDPARAMETER = 106553,
    DMLERR_NO_CONV_ESTABLISHED = 106556
};
constexpr uint32_t kFirstRegistered = 0xC000, kLastRegistered = 0xFFFF;
constexpr int32_t kDdeIndex = 18;

const struct {
    int32_t number;
    const char *name;
} kStandardFormats[] = {{1, "CF_TEXT"},         {2, "CF_BITMAP"},     {3, "CF_METAFILEPICT"}, {4, "CF_SYLK"},
                        {5, "CF_DIF"},          {6, "CF_TIFF"},       {7, "CF_OEMTEXT"},      {8, "CF_DIB"},
                        {9, "CF_PALETTE"},      {10, "CF_PENDATA"},   {11, "CF_RIFF"},        {12, "CF_WAVE"},
                        {128, "CF_OWNERDISPLAY"}, {129, "CF_DSPTEXT"}, {130, "CF_DSPBITMAP"},
                        {131, "CF_DSPMETAFILEPICT"}};

struct dde_call {
    void *call;
    ca_context *c = nullptr;
    dep_session_context *cx = nullptr;
};

// The call's session; raises DDE_INIT_FAILED when it has no instance (the arguments are
// still read by the caller, which then acts on nothing).
bool begin(void *call, dde_call *d)
{
    d->call = call;
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    d->c = r.context;
    d->cx = r.session ? dep_cx(r.session) : nullptr;
    if (!d->cx || !d->cx->dde) {
        depcrraise(call, DDE_INIT_FAILED);
        return false;
    }
    return true;
}

bool load(dde_call &d, uint32_t arguments, const depcr_param *params, int32_t count, dep_argword *w, uint32_t room)
{
    if (depcrload(d.call, arguments, params, count, w, room) != 0) {
        depcrraise(d.call, TOOL_ERROR);
        return false;
    }
    return true;
}

bool text_of(dde_call &d, dep_argword *w, uint32_t i, std::string *out) { return dep_text_argument(d.c, w, i, out); }

int32_t integer_of(dde_call &d, dep_argword *w, uint32_t i)
{
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    depbiget(d.c, w, i, DEP_MODE_IN, &r);
    return r.null_flag ? 0 : r.value;
}

void set_integer(dde_call &d, dep_argword *w, uint32_t i, int32_t value)
{
    depbi_request r{};
    r.mask = 0x2;
    r.value = value;
    depbiset(d.c, w, i, DEP_MODE_OUT, &r);
}

// Collects the programs the session started that have ended, so that none stays a zombie;
// only those, since the host's other children are waited for by their own callers.
void reap(dep_dde_instance *dde)
{
    std::vector<pid_t> &started = dde->started;
    for (size_t i = 0; i < started.size();) {
        int status = 0;
        if (waitpid(started[i], &status, WNOHANG) != 0)
            started.erase(started.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// The words of a command line: blanks part them, double quotes keep blanks inside one.
std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

} // namespace

void sdeddbebegin(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[3] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[5] = {};
    if (!load(d, arguments, params, 3, w, 5) || !ready)
        return;
    std::string line;
    if (!text_of(d, w, 0, &line)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    const int32_t mode = integer_of(d, w, 1);
    // The program is the command line's first word, run as given: never through a shell, so
    // that nothing in the text can start a second command.
    const std::vector<std::string> words = words_of(line);
    if (line.find('.') == std::string::npos || mode < 0 || mode > 2 || words.empty()) {
        depcrraise(call, DDE_APP_FAILURE);
        return;
    }
    std::vector<char *> argv;
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    reap(d.cx->dde);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        depcrraise(call, DDE_APP_FAILURE);
        return;
    }
    d.cx->dde->started.push_back(pid);
    set_integer(d, w, 3, static_cast<int32_t>(pid));
    depcrstore(call, arguments, params, 3, w);
}

// No window of another program can be found here: ending or focusing one does nothing.
void sdeddenend(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[2] = {};
    if (load(d, arguments, params, 1, w, 2) && ready)
        (void)integer_of(d, w, 0);
}

void sdeddfofocus(void *call, uint32_t arguments) { sdeddenend(call, arguments); }

void sdeddininitiate(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[3] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (!load(d, arguments, params, 3, w, 4) || !ready)
        return;
    std::string service, topic;
    if (!text_of(d, w, 0, &service) || !text_of(d, w, 1, &topic)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depcrraise(call, DMLERR_NO_CONV_ESTABLISHED);
}

void sdeddteterminate(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[2] = {};
    if (!load(d, arguments, params, 1, w, 2) || !ready)
        return;
    (void)integer_of(d, w, 0);
    depcrraise(call, DMLERR_INVALIDPARAMETER);
}

void sdeddxeexecute(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[3] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[5] = {};
    if (!load(d, arguments, params, 3, w, 5) || !ready)
        return;
    std::string command;
    if (!text_of(d, w, 2, &command)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depcrraise(call, integer_of(d, w, 0) == 0 || command.empty() ? DDE_PARAM_ERR : DMLERR_INVALIDPARAMETER);
}

void sdeddpopoke(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[5] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[8] = {};
    if (!load(d, arguments, params, 5, w, 8) || !ready)
        return;
    std::string item, data;
    if (!text_of(d, w, 2, &item) || !text_of(d, w, 3, &data)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depcrraise(call, integer_of(d, w, 0) == 0 || item.empty() || data.empty() ? DDE_PARAM_ERR : DMLERR_INVALIDPARAMETER);
}

void sdeddrerequest(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[5] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN},
                                   {DEP_ARG_CHAR, DEP_MODE_OUT}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN},
                                   {DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[9] = {};
    if (!load(d, arguments, params, 5, w, 9) || !ready)
        return;
    std::string item;
    if (!text_of(d, w, 2, &item)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    depcrraise(call, integer_of(d, w, 0) == 0 || item.empty() ? DDE_PARAM_ERR : DMLERR_INVALIDPARAMETER);
}

void sdeddnaname(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    if (!load(d, arguments, params, 2, w, 3) || !ready)
        return;
    std::string name;
    if (!text_of(d, w, 0, &name)) {
        depcrraise(call, TOOL_ERROR);
        return;
    }
    if (name.empty()) {
        depcrraise(call, DDE_PARAM_ERR);
        return;
    }
    int32_t number = 0;
    for (const auto &f : kStandardFormats)
        if (strcasecmp(f.name, name.c_str()) == 0)
            number = f.number;
    std::vector<std::string> &formats = d.cx->dde->formats;
    for (size_t i = 0; !number && i < formats.size(); ++i)
        if (strcasecmp(formats[i].c_str(), name.c_str()) == 0)
            number = static_cast<int32_t>(kFirstRegistered + i);
    if (!number) {
        if (kFirstRegistered + formats.size() > kLastRegistered) {
            depcrraise(call, DDE_FMT_NOT_REG);
            return;
        }
        formats.push_back(name);
        number = static_cast<int32_t>(kFirstRegistered + formats.size() - 1);
    }
    set_integer(d, w, 1, number);
    depcrstore(call, arguments, params, 2, w);
}

void sdeddststring(void *call, uint32_t arguments)
{
    dde_call d;
    const bool ready = begin(call, &d);
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_OUT}};
    dep_argword w[4] = {};
    if (!load(d, arguments, params, 2, w, 4) || !ready)
        return;
    const int32_t number = integer_of(d, w, 0);
    const char *name = nullptr;
    for (const auto &f : kStandardFormats)
        if (f.number == number)
            name = f.name;
    const std::vector<std::string> &formats = d.cx->dde->formats;
    const int64_t at = static_cast<int64_t>(static_cast<uint32_t>(number)) - kFirstRegistered;
    if (!name && at >= 0 && at < static_cast<int64_t>(formats.size()))
        name = formats[static_cast<size_t>(at)].c_str();
    if (!name) {
        depcrraise(call, DDE_FMT_NOT_FOUND);
        return;
    }
    depch_request r{};
    r.mask = 0x2 | 0x20;
    r.text = const_cast<char *>(name);
    r.frame = call;
    if (depchset(d.c, w, 2, DEP_MODE_OUT, &r) != 0)
        depcrraise(call, TOOL_ERROR);
}

namespace {

const depcd_row dde_table[10] = {{sdeddbebegin, 0},    {sdeddenend, 0},     {sdeddfofocus, 0}, {sdeddininitiate, 0},
                                 {sdeddteterminate, 0}, {sdeddxeexecute, 0}, {sdeddpopoke, 0},  {sdeddrerequest, 0},
                                 {sdeddnaname, 0},     {sdeddststring, 0}};

} // namespace

int32_t sdeddregistericds(dep_session *session)
{
    return dep_register_builtin_package(session, DEP_PACKAGE_DDE, kDdeIndex, dde_table, 10);
}

int32_t sdeddinit(dep_session *session)
{
    if (session) {
        dep_session_context *cx = dep_cx(session);
        cx->dde = new (std::nothrow) dep_dde_instance{1, {}, {}};
    }
    return OleInitialize(nullptr);
}

void sdeddterminate(dep_session *session)
{
    if (session) {
        dep_session_context *cx = dep_cx(session);
        if (cx->dde)
            reap(cx->dde);
        delete cx->dde;
        cx->dde = nullptr;
    }
    OleUninitialize();
}

// The OLE2 package's session operations: the platform's object library is started and ended
// with the data-exchange client above, so these have nothing left to do.
int32_t sdeoleinit(dep_session *) { return 0; }

void sdeoleterminate(dep_session *) {}
