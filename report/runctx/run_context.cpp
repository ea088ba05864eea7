// The run context made and released, the run's memory with its emergency reserve, and the
// run-control services the run context's routines call: the message choice match, the split
// of a connect string and the list-of-values check of a parameter. Run control stands above
// this library, so these stay here, below their callers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ca_alloc_filled.h"
#include "core.h"
#include "db.h"
#include "esv.h"
#include "run_context.h"

namespace {

constexpr size_t kReserveBytes = 4096;

// The run's memory context keeps its emergency reserve in its client word; the first
// exhaustion releases it, so that the run can still report the failure and end.
void release_reserve(ca_context *ca)
{
    if (!ca->client)
        return;
    rmem_reserve_free(reinterpret_cast<void *>(ca->client));
    ca->client = 0;
}

// A block the run's memory could not give releases the reserve and says so on the stack.
void *checked(ca_context *ca, void *block)
{
    if (!block) {
        release_reserve(ca);
        caxer0push(ca, RMEM_ERR_EXHAUSTED);
    }
    return block;
}

}  // namespace

void *rmem_reserve_create()
{
    // Nothing reads the reserve (it is only ever freed), so it need not be cleared; it is
    // taken straight from the allocator that frees it, without a memory context of its own.
    return core_alloc(kReserveBytes);
}

void rmem_reserve_free(void *reserve)
{
    caxdnfree(nullptr, reserve);
}

void *rmem_ca_alloc(ca_context *ca, size_t size)
{
    return checked(ca, caxnmblock(ca, rmem_ca_alloc, size ? size : 4));
}

void *rmem_ca_free(ca_context *, void *block)
{
    core_free(block);
    return nullptr;
}

void *rmem_ca_realloc(ca_context *ca, void *block, size_t size)
{
    return checked(ca, std::realloc(block, size ? size : 4));
}

namespace {

// An exhausted run says how much it could not have; 201 marks a request of no bytes, which
// the memory context serves as any other while it has memory.
void report_exhausted(run_context *rc, size_t size)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lu bytes", static_cast<unsigned long>(size));
    err_report_message(rc, size ? 200 : 201, text);
    caxerclear(rc->ca);
}

}  // namespace

void *rmem_alloc(run_context *rc, size_t size)
{
    ca_context *ca = rc->ca;
    // The run's own entry is taken straight, its block cleared once as it is made: the graphics
    // objects, the formatter's records and the run's lists take and drop thousands of blocks a
    // page, and the way through the context's entry cost more than the block itself. Another
    // entry is asked for an uncleared block, which is cleared here whatever that entry is.
    void *block;
    if (ca->allocate == rmem_ca_alloc) {
        block = checked(ca, core_alloc_zeroed(size ? size : 4));
    } else {
        block = caxnmalloc_filled(ca, size);
        if (block)
            std::memset(block, 0, size);
    }
    if (!block)
        report_exhausted(rc, size);
    return block;
}

void *rmem_realloc(run_context *rc, void *block, size_t size)
{
    void *grown = rc->ca->reallocate(rc->ca, block, size);
    if (!grown)
        report_exhausted(rc, size);
    return grown;
}

void rmem_free(run_context *rc, void *block)
{
    if (!block)
        return;
    if (rc->ca->free == rmem_ca_free)
        core_free(block);
    else
        rc->ca->free(rc->ca, block);
}

void rtlist_free_with_items(run_context *rc, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = calpnitems(rc->ca, list) - 1; i >= 0; --i) {
        void *item = reinterpret_cast<void *>(calpitem(rc->ca, list, i));
        calpdelete(rc->ca, list, i);
        rmem_free(rc, item);
    }
    calpdestroy(rc->ca, list);
}

char *rmem_strdup(run_context *rc, const char *text)
{
    if (!text)
        return nullptr;
    char *copy = static_cast<char *>(rmem_alloc(rc, std::strlen(text) + 1));
    if (copy)
        esv_str_copy(copy, text, rc->ca->langp, &rc->ca->global);
    return copy;
}

int32_t fe_match_message_choice(run_context *rc, const char *value, const int32_t *numbers, int32_t count)
{
    std::string wanted(value ? value : "");
    std::string trimmed;
    {
        size_t b = wanted.find_first_not_of(" \t");
        size_t e = wanted.find_last_not_of(" \t");
        trimmed = b == std::string::npos ? "" : wanted.substr(b, e - b + 1);
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string word = msg_text(rc, numbers[i]);
        size_t b = word.find_first_not_of(" \t");
        size_t e = word.find_last_not_of(" \t");
        word = b == std::string::npos ? "" : word.substr(b, e - b + 1);
        if (word.size() == trimmed.size() &&
            esv_bytes_compare_nocase(word.data(), trimmed.data(), word.size(), rc->ca->langp,
                                     &rc->ca->global) == 0)
            return i;
    }
    return -1;
}

void util_split_userid(const char *connect, char *user, char *password, char *database, size_t size)
{
    std::string text(connect ? connect : "");
    std::string u, p, d;
    size_t at = text.find('@');
    std::string left = at == std::string::npos ? text : text.substr(0, at);
    if (at != std::string::npos)
        d = text.substr(at + 1);
    size_t slash = left.find('/');
    u = slash == std::string::npos ? left : left.substr(0, slash);
    if (slash != std::string::npos)
        p = left.substr(slash + 1);
    auto put = [size](char *out, const std::string &s) {
        if (out && size)
            std::snprintf(out, size, "%s", s.c_str());
    };
    put(user, u);
    put(password, p);
    put(database, d);
}

FILE *util_open_own_output(const char *name, bool truncate, unsigned mode)
{
    // O_NONBLOCK keeps a FIFO planted at the name from stopping the run in open.
    const int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    if ((truncate && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *file = fdopen(fd, "a");
    if (!file)
        close(fd);
    return file;
}

int32_t rtparam_validate_value(run_context *rc, defhandle *parameter, const char *value)
{
    return rc->validate_parameter ? rc->validate_parameter(rc, parameter, value) : 1;
}

run_context *run_context_create(int32_t program_type)
{
    ca_context_attributes memory{};
    memory.mask = CAX_ATTR_ALLOC | CAX_ATTR_FREE | CAX_ATTR_REALLOC | CAX_ATTR_CLIENT;
    memory.allocate = rmem_ca_alloc;
    memory.free = rmem_ca_free;
    memory.reallocate = rmem_ca_realloc;
    memory.client = reinterpret_cast<uintptr_t>(rmem_reserve_create());
    ca_context *ca = caxcreate(&memory);
    if (!ca) {
        rmem_reserve_free(reinterpret_cast<void *>(memory.client));
        return nullptr;
    }
    auto *rc = static_cast<run_context *>(ca->allocate(ca, sizeof(run_context)));
    if (!rc) {
        release_reserve(ca);
        caxdestroy(ca);
        return nullptr;
    }
    std::memset(rc, 0, sizeof *rc);
    rc->ca = ca;
    rc->program_type = program_type;
    rc->product_name = "Tarvex";
    rc->product_version = 0x02507301;
    rc->saved_error.marker = ERR_SAVED_EMPTY;
    ca_context_attributes a{};
    a.mask = CAX_ATTR_FORMAT;
    a.format = err_format_common_area_entry;
    caxset(ca, &a);
    run_set_current(rc);
    rc->error_frame = errfr_create(rc);
    if (trc_settings_create(rc) != 0 || !msg_init(rc)) {
        run_context_destroy(rc);
        return nullptr;
    }
    return rc;
}

void run_param_free_set(run_context *rc, run_param_record *set)
{
    for (int32_t i = 0; set->entries && i < calpnitems(rc->ca, set->entries); ++i) {
        auto *e = reinterpret_cast<run_param_entry *>(calpitem(rc->ca, set->entries, i));
        rmem_free(rc, e->value);
        rmem_free(rc, e);
    }
    if (set->entries)
        calpdestroy(rc->ca, set->entries);
    rmem_free(rc, set);
}

void run_param_free_lists(run_context *rc)
{
    for (int32_t i = 0; rc->param_lists && i < calpnitems(rc->ca, rc->param_lists); ++i)
        run_param_free_set(rc, reinterpret_cast<run_param_record *>(calpitem(rc->ca, rc->param_lists, i)));
    if (rc->param_lists)
        calpdestroy(rc->ca, rc->param_lists);
    rc->param_lists = nullptr;
}

void run_context_destroy(run_context *rc)
{
    if (!rc)
        return;
    if (rc->release_logons)
        rc->release_logons(rc);
    trc_close(rc);
    ca_context *ca = rc->ca;
    // The process's exit takes back the run's lists, texts and the context itself at once;
    // freeing them block by block would only touch each block to give it back. The common
    // area still closes its streams.
    if (run_memory_left_to_exit(rc)) {
        if (run_current() == rc)
            run_set_current(nullptr);
        caxdestroy(ca);
        return;
    }
    trc_settings_free(rc);
    run_param_free_lists(rc);
    path_free_search_paths(rc);
    rmem_free(rc, rc->checked_temp_directory);
    errfr_destroy(rc, rc->error_frame);
    err_free_saved_stack(rc, &rc->saved_error);
    if (rc->message_args) {
        for (int i = 0; i < 10; ++i)
            err_set_message_arg(rc, i, nullptr, 0);
        rmem_free(rc, rc->message_args);
    }
    rtlist_free_with_items(rc, rc->message_list);
    rmem_free(rc, rc->last_message);
    rtlist_free_with_items(rc, rc->returned_texts);
    rtlist_free_with_items(rc, rc->debug_list);
    // The modules in it belong to their opener; only the list is the run's.
    if (rc->database_modules)
        calpdestroy(rc->ca, rc->database_modules);
    if (run_current() == rc)
        run_set_current(nullptr);
    ca->free(ca, rc);
    release_reserve(ca);
    caxdestroy(ca);
}
