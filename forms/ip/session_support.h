// What the form's and the menu's language sessions share inside this library: the run's common
// area and session, the session's root namespace, and a code namespace made under a parent.
#pragma once

#include "ca_context.h"
#include "dep.h"
#include "ifgc.h"

namespace ip_session_support {

inline ca_context *area(ipgch c) { return static_cast<ca_context *>(c->common_area); }
inline dep_session *session_of(ipgch c) { return static_cast<dep_session *>(c->session_context); }

inline dep_namespace *root_namespace(dep_session *s)
{
    depcx_request r{};
    r.mask0 = DEPCX_MASK1_PRESENT;
    r.mask1 = 1u << 3;
    return depcxget(s, &r) == 0 ? r.root_namespace : nullptr;
}

inline dep_namespace *new_namespace(ipgch c, const char *name, dep_namespace *parent)
{
    depns_request r{};
    r.mask = 0x1 | 0x4;
    r.name = const_cast<char *>(name);
    r.parent = parent;
    dep_namespace *ns = depnscreate(area(c), session_of(c), &r);
    if (!ns)
        caxerclear(area(c));
    return ns;
}

}  // namespace ip_session_support
