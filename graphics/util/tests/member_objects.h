// Test objects that hold a member list, and the get and free slots of a group class over them:
// the members come back as a new array that the free slot gives back.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hasquel.h"

struct member_object {
    vg_object h{};
    std::vector<void *> members;
};

inline vg_status get_members(vg_context *, vg_object *object, void *record, uint8_t) {
    auto *o = reinterpret_cast<member_object *>(object);
    auto *r = static_cast<vgog_record *>(record);
    r->count = static_cast<int32_t>(o->members.size());
    r->members = static_cast<vg_object **>(std::malloc(sizeof(void *) * (o->members.size() + 1)));
    std::memcpy(r->members, o->members.data(), sizeof(void *) * o->members.size());
    return 0;
}

inline vg_status free_members(vg_context *, void *record) {
    std::free(static_cast<vgog_record *>(record)->members);
    return 0;
}
