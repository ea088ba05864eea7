// Mail output: the run's mail session over the mail library, loaded when a session opens
// (the platform profile may name another one), the recipients resolved from DESNAME, the
// report file sent as the one attachment, and the mail library's result codes turned into
// the run's messages.
//
// A send that fails is a failure of the run: its report file stays where it is, so that
// nothing is lost. Temporary attachment names are taken by creating the file exclusively.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "mail.h"
#include "runctl.h"
#include "win_printer.h"
#include "k25_messages.h"

// The mail library's entry points, as mail.h declares them.
struct mail_entry_points {
    decltype(&mail_logon) logon;
    decltype(&mail_logoff) logoff;
    decltype(&mail_free_buffer) free_buffer;
    decltype(&mail_resolve_name) resolve_name;
    decltype(&mail_send) send;
};

struct mail_session {
    void *library;
    mail_entry_points entry;
    uintptr_t session;
    uint32_t flags;                 // 0 in batch runs
    uint32_t count;
    mail_recipient *recipients;     // copies of the resolved descriptors
    std::vector<mail_recipient *> *resolved;
};

namespace {

bool batch_run(run_context *rc)
{
    return rc->options && rc->options->batch != 0;
}

void free_recipients(mail_session *m)
{
    if (m->resolved) {
        for (mail_recipient *r : *m->resolved)
            m->entry.free_buffer(r);
        delete m->resolved;
        m->resolved = nullptr;
    }
    std::free(m->recipients);
    m->recipients = nullptr;
    m->count = 0;
}

int32_t detail_message(int32_t result)
{
    switch (result) {
    case 3: return 4224;
    case 4: return 4223;
    case 5: return 4222;
    case 9: return 4231;
    case 10: case 14: case 21: return 4232;
    case 11: case 12: case 13: return 4221;
    case 18: return 4230;
    case 20: case 26: return 4228;
    default: return 4220;
    }
}

// A bare library name the loader did not find, looked for in the folders the program's own
// search path names (its run path first, where its build or install puts the platform's
// libraries): a dlopen that a sanitizer's interceptor makes on the program's behalf is
// searched as if it came from the sanitizer's library, which has no run path.
void *open_on_program_path(const char *name)
{
    if (std::strchr(name, '/'))
        return nullptr;
    void *self = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo))
        return nullptr;
    std::vector<char> buffer(size.dls_size);
    auto *paths = reinterpret_cast<Dl_serinfo *>(buffer.data());
    *paths = size;
    if (dlinfo(self, RTLD_DI_SERINFO, paths) != 0)
        return nullptr;
    for (unsigned int i = 0; i < paths->dls_cnt; ++i) {
        const std::string file = std::string(paths->dls_serpath[i].dls_name) + "/" + name;
        if (void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
            return library;
    }
    return nullptr;
}

} // namespace

int32_t mail_report_error(run_context *rc, int32_t result, int32_t operation)
{
    if (result == 0)
        return 0;
    if (result == MAIL_USER_ABORT)
        return operation;
    err_report_message(rc, detail_message(result), nullptr);
    err_report_message(rc, operation, nullptr);
    return operation;
}

int32_t mail_load_library(run_context *rc, mail_session *m)
{
    char name[32];
    win_profile_string("Mail", "CMCDLLNAME32", "libmail.so", name, sizeof name);
    m->library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    std::string not_found;
    if (!m->library) {
        if (const char *said = dlerror())
            not_found = said;
        m->library = open_on_program_path(name);
    }
    const char *reason = nullptr;
    if (!m->library) {
        reason = not_found.empty() ? nullptr : not_found.c_str();
    } else {
        const struct {
            const char *symbol;
            void **slot;
        } entries[] = {
            {"mail_logon", reinterpret_cast<void **>(&m->entry.logon)},
            {"mail_logoff", reinterpret_cast<void **>(&m->entry.logoff)},
            {"mail_free_buffer", reinterpret_cast<void **>(&m->entry.free_buffer)},
            {"mail_resolve_name", reinterpret_cast<void **>(&m->entry.resolve_name)},
            {"mail_send", reinterpret_cast<void **>(&m->entry.send)},
        };
        for (const auto &e : entries) {
            dlerror();
            *e.slot = dlsym(m->library, e.symbol);
            if (!*e.slot) {
                reason = dlerror();
                break;
            }
        }
    }
    if (!reason && m->library)
        return 0;
    err_report_message(rc, K25_MAIL_SYSTEM_REPORTED_FAILURE, reason ? reason : name);
    err_report_message(rc, K25_MAIL_LIBRARY_COULD_NOT_BE_LOADED, nullptr);
    if (m->library)
        dlclose(m->library);
    m->library = nullptr;
    m->entry = mail_entry_points{};
    return 4201;
}

int32_t mail_open_session(run_context *rc)
{
    if (rc->mail)
        return 0;
    auto *m = static_cast<mail_session *>(rmem_alloc(rc, sizeof(mail_session)));
    if (!m)
        return mail_report_error(rc, MAIL_E_INSUFFICIENT_MEMORY, 4201);
    m->flags = batch_run(rc) ? 0u : 0xFFFFFFFFu;
    rc->mail = m;
    if (int32_t failed = mail_load_library(rc, m)) {
        mail_close_session(rc);
        return failed;
    }
    const uint32_t flags = ((m->flags & MAIL_LOGON_UI) ? uint32_t{MAIL_LOGON_UI} : 0u) | MAIL_NEW_SESSION;
    int result = m->entry.logon(nullptr, nullptr, flags, &m->session);
    if (result == MAIL_USER_ABORT) {
        mail_close_session(rc);
        return -1;
    }
    if (result != 0 && batch_run(rc))
        result = m->entry.logon(nullptr, nullptr, 0, &m->session);
    if (result != 0) {
        mail_close_session(rc);
        return mail_report_error(rc, result, 4202);
    }
    return 0;
}

void mail_close_session(run_context *rc)
{
    mail_session *m = rc->mail;
    if (!m)
        return;
    if (m->library) {
        free_recipients(m);
        if (m->session)
            m->entry.logoff(m->session);
        dlclose(m->library);
    }
    rmem_free(rc, m);
    rc->mail = nullptr;
}

int32_t mail_set_recipients(run_context *rc, const char *recipients)
{
    mail_session *m = rc->mail;
    if (!m || !recipients || !*recipients)
        return 0;
    free_recipients(m);
    size_t slots = 1;
    for (const char *p = recipients; *p; ++p)
        slots += *p == ',';
    m->recipients = static_cast<mail_recipient *>(std::calloc(slots, sizeof(mail_recipient)));
    m->resolved = new (std::nothrow) std::vector<mail_recipient *>;
    if (!m->recipients || !m->resolved) {
        free_recipients(m);
        return mail_report_error(rc, MAIL_E_INSUFFICIENT_MEMORY, 4204);
    }
    std::string list = recipients;
    int last = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (name.empty())
            continue;  // the tokenizer passes over empty names
        mail_recipient *r = nullptr;
        last = m->entry.resolve_name(m->session, name.c_str(), m->flags & MAIL_DIALOG, &r);
        if (last == MAIL_USER_ABORT)
            continue;
        if (last != 0) {
            free_recipients(m);
            return mail_report_error(rc, last, 4204);
        }
        m->resolved->push_back(r);
        m->recipients[m->count] = *r;
        m->recipients[m->count].recipient_class = MAIL_TO;
        ++m->count;
    }
    if (m->count == 0) {
        free_recipients(m);
        return mail_report_error(rc, last ? last : MAIL_E_UNKNOWN_RECIPIENT, 4204);
    }
    return 0;
}

int32_t mail_send_output(run_context *rc, const char *file_name, const char *recipients, int32_t delete_file)
{
    mail_session *m = rc->mail;
    if (!m)
        return 0;
    const bool batch = batch_run(rc);
    int32_t result = 0;
    if (batch) {
        if (!recipients || !*recipients)
            result = mail_report_error(rc, MAIL_E_UNKNOWN_RECIPIENT, 4204);
        else
            result = mail_set_recipients(rc, recipients);
    }
    std::string path, display;
    if (!result) {
        mail_attachment file{};
        if (file_name) {
            std::vector<char> directory(4096);
            if (file_name[0] == '/' || !getcwd(directory.data(), directory.size()))
                path = file_name;
            else
                path = std::string(directory.data()) + "/" + file_name;
            const char *dot = std::strrchr(file_name, '.');
            display = std::string(msg_text(rc, K25_REPORT_4300)) + (dot ? dot : "");
            file.position = -1;
            file.path_name = path.c_str();
            file.file_name = display.c_str();
        }
        // The message is named after its report: the report file's name without folder and
        // extension.
        std::string subject = rc->options && rc->options->report ? rc->options->report : "";
        subject = subject.substr(subject.find_last_of("/\\") == std::string::npos ? 0 : subject.find_last_of("/\\") + 1);
        subject = subject.substr(0, subject.rfind('.'));
        mail_message message{};
        message.subject = subject.empty() ? nullptr : subject.c_str();
        message.recipient_count = m->count;
        message.recipients = m->recipients;
        message.file_count = file_name ? 1 : 0;
        message.files = file_name ? &file : nullptr;
        const int sent = m->entry.send(m->session, &message, m->flags & MAIL_DIALOG);
        if (sent != 0 && sent != MAIL_USER_ABORT)
            result = mail_report_error(rc, sent, 4203);
    }
    free_recipients(m);
    if (file_name && delete_file && result == 0)
        std::remove(file_name);
    if (batch)
        mail_close_session(rc);
    return result;
}

char *mail_temp_file_name(run_context *rc, int32_t message)
{
    const std::string extension = msg_text(rc, message);
    std::random_device random;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "mp";
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters - 1)];
        name += extension;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        ::close(fd);
        return rmem_strdup(rc, name.c_str());
    }
    return nullptr;
}
