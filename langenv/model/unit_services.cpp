// Small services around program units: finding them by name and kind in the session's current
// namespace, checking a line against a unit's code, its entry points by name, handing it to
// another owner library, and finding source and library files along the session's search path.
// Entry points: deppumtch, deppufind, deppuverifyline, deppuentryfind, deppuchown, deppanresolve,
// deppalibrary.
#include "model_internal.h"

#include "ca_element.h"
#include "quarro_engine.h"

#include <unistd.h>

#include <cstring>

ca_list *deppumtch(dep_session *session, const char *name, uint32_t kinds)
{
    return depns03pumtch(session, dep_cx(session)->current, name, kinds);
}

dep_progunit *deppufind(dep_session *session, const char *name, uint32_t kinds)
{
    return depns05pufind(session, dep_cx(session)->current, name, kinds);
}

uint32_t deppuverifyline(ca_context *c, dep_progunit *unit, uint32_t line)
{
    const library_unit *compiled = unit ? unit->fields.compiled : nullptr;
    if (!compiled || !compiled->code.data) {
        caxer0push(c, DEPPU_ERR_NO_CODE);
        return DEPPU_ERR_NO_CODE;
    }
    const dep_code code = {compiled->code.data, static_cast<uint32_t>(compiled->code.length)};
    int32_t executable = 0;
    if (uint32_t status = depluexecutable(c, &code, line, &executable))
        return status;
    if (!executable) {
        caxer0push(c, DEPPU_ERR_NOT_EXECUTABLE);
        return DEPPU_ERR_NOT_EXECUTABLE;
    }
    return 0;
}

uint32_t deppuentryfind(ca_context *c, dep_progunit *unit, const char *name, int32_t *entry)
{
    library_unit *compiled = unit ? unit->fields.compiled : nullptr;
    if (!compiled) {
        caxer0push(c, DEPPU_ERR_NO_CODE);
        return DEPPU_ERR_NO_CODE;
    }
    const int32_t found =
        pliuep(dep_cx(unit->session)->handle, compiled, name, static_cast<uint32_t>(*entry < 0 ? 0 : *entry));
    if (found > 0) {
        *entry = found;
        return 0;
    }
    *entry = 0;
    caxer0push(c, DEPPU_ERR_NO_ENTRY);
    return DEPPU_ERR_NO_ENTRY;
}

void deppuchown(ca_context *, dep_progunit *unit, uintptr_t old_owner, uintptr_t new_owner)
{
    if (!unit)
        return;
    deppu_request &f = unit->fields;
    if (f.host_user_data && f.host_user_data != old_owner)
        return;
    f.host_user_data = new_owner;
    f.mask2 |= 0x2000000;
}

uint32_t deppanresolve(ca_context *c, dep_session *session, const char *name, char *buffer, uint32_t capacity,
                       ca_list *extensions)
{
    ca_list *path = dep_cx(session)->search_path;
    if (!path) {
        caxer0push(c, DEPPA_ERR_NO_PATH);
        return DEPPA_ERR_NO_PATH;
    }
    uint32_t length = capacity;
    // The common area answers the name itself when nothing matches: only a file that is
    // there counts as found.
    if (caepnresolve(c, path, name, buffer, &length, extensions) || access(buffer, F_OK) != 0) {
        caxer1push(c, DEPPA_ERR_NOT_FOUND, name);
        return DEPPA_ERR_NOT_FOUND;
    }
    return 0;
}

uint32_t deppalibrary(ca_context *c, dep_session *session, const char *name, char *buffer, uint32_t capacity,
                      int32_t prefer)
{
    dep_session_context *cx = dep_cx(session);
    const char *order[3] = {"qrl", "", nullptr};
    if (prefer && (cx->flags & DEPCX_RUN_ONLY)) {
        if (cx->compiler_entry) {
            order[0] = "qrl";
            order[1] = "qrx";
        } else {
            order[0] = "qrx";
            order[1] = "qrl";
        }
        order[2] = "";
    }
    ca_list *extensions = calpcreate(c, 0, nullptr);
    if (!extensions)
        return caxercode(c);
    for (const char *e : order)
        if (e && calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(e))) {
            calpdestroy(c, extensions);
            return caxercode(c);
        }
    const uint32_t status = deppanresolve(c, session, name, buffer, capacity, extensions);
    calpdestroy(c, extensions);
    return status;
}
