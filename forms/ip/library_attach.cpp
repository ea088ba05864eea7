// Attaching a module's libraries to its code namespace: each library file the module names is
// found through the module search (its run-only form first outside debug mode, then the one
// with source) and attached; a library the application-libraries variable names goes into the
// session's root namespace instead, so that every module shares the one attachment.
//
// Entry points: imzlts_attach_library, imzlts_report_library_errors, iprl_attach_libraries.
#include <cstring>
#include <string>

#include "ca_context.h"
#include "ca_element.h"
#include "dep.h"
#include "ip.h"
#include "sif.h"

namespace {

ca_context *area_of(ipgch c) { return static_cast<ca_context *>(c->common_area); }
dep_session *session_of(ipgch c) { return static_cast<dep_session *>(c->session_context); }

// The library's name: the file's base name in capitals.
std::string library_name(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    for (char &ch : base)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return base;
}

// The formatted errors of the common area's stack in a new text of at most 512 bytes.
char *error_text(ipgch c)
{
    if (caxernerrors(area_of(c)) <= 0) return nullptr;
    auto *text = static_cast<char *>(sif_alloc(IPRL_ERROR_TEXT));
    if (!text) return nullptr;
    imzlts_report_library_errors(area_of(c), session_of(c), 0, text, IPRL_ERROR_TEXT);
    return text;
}

} // namespace

void imzlts_report_library_errors(ca_context *ca, runtime_session *session, int32_t clear, char *buffer, size_t size)
{
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    size_t used = 0;
    // The oldest error first, one a line, as much as the buffer holds.
    for (int32_t i = caxernerrors(ca) - 1; i >= 0 && used + 1 < size; --i) {
        ca_error_entry *e = caxerget(ca, i);
        char line[IPRL_ERROR_TEXT];
        int32_t length = int32_t(sizeof line) - 1, truncated = 0;
        if (!e || deperformat(ca, session, e, line, &length, &truncated) || length <= 0) continue;
        if (used) buffer[used++] = '\n';
        if (used + 1 >= size) {
            buffer[size - 1] = '\0';
            break;
        }
        const size_t room = size - 1 - used;
        const size_t take = size_t(length) < room ? size_t(length) : room;
        std::memcpy(buffer + used, line, take);
        used += take;
        buffer[used] = '\0';
    }
    if (clear) caxerclear(ca);
}

dep_attached *imzlts_attach_library(ipgch c, int32_t kind, const char *file_name, dep_namespace *ns,
                                    int32_t run_only_first, char **error)
{
    if (error) *error = nullptr;
    if (!c || kind != 1 || !file_name || !*file_name || !ns || !session_of(c)) return nullptr;
    char path[1024];
    bool found = false;
    if (run_only_first)
        found = sif_find_file(c->services, file_name, SIF_LIBRARY, SIF_RUNTIME, path, sizeof path, nullptr) == 0;
    if (!found) found = sif_find_file(c->services, file_name, SIF_LIBRARY, SIF_SOURCE, path, sizeof path, nullptr) == 0;
    if (!found) return nullptr;
    const std::string name = library_name(path);
    ca_context *ca = area_of(c);
    if (dep_attached *kept = depns00allfind(ca, ns, name.c_str())) return kept;
    caxerclear(ca);
    cael_attributes where{};
    where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
    where.kind = CAELD_DIRECTORY;
    where.element_class = 1;
    where.text = path;
    where.length = uint32_t(std::strlen(path));
    ca_element *location = caelcreate(ca, &where);
    dep_attached *attached = nullptr;
    if (location) {
        depal_request r{};
        r.mask = 0x1 | 0x40 | 0x200;
        r.ns = ns;
        r.location = location;
        r.name = const_cast<char *>(name.c_str());
        attached = depalcreate(session_of(c), &r);
        caeldestroy(ca, location);
    }
    if (!attached) {
        if (error) *error = error_text(c);
        caxerclear(ca);
    }
    return attached;
}

int32_t iprl_attach_libraries(ipgch c, const iprl_library *chain, dep_namespace *ns, char *error)
{
    dep_namespace *root = nullptr;
    if (c->application_libraries) {
        depcx_request r{};
        r.mask0 = DEPCX_MASK1_PRESENT;
        r.mask1 = 1u << 3;
        if (depcxget(session_of(c), &r) == 0) root = r.root_namespace;
        caxerclear(area_of(c));
    }
    if (error) *error = '\0';
    const int32_t run_only = (c->flags & IPGC_DEBUG) ? 0 : 1;
    for (const iprl_library *l = chain; l; l = l->next) {
        dep_namespace *target = root && iprl_is_shared_library(c, l->library_name) ? root : ns;
        char *text = nullptr;
        if (!imzlts_attach_library(c, 1, l->file_name, target, run_only, &text)) {
            if (text && error) {
                std::strncpy(error, text, IPRL_ERROR_TEXT - 1);
                error[IPRL_ERROR_TEXT - 1] = '\0';
            }
            sif_free(text);
            return IPRL_ATTACH_FAILED;
        }
    }
    return 0;
}
