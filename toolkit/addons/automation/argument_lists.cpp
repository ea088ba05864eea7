// Argument lists: positional values and named values (by dispatch identifier) that the
// caller builds up and hands to a method call; every value is a copy the list owns.
#include "automation_internal.h"

namespace {

// A value the list owns: texts duplicated, byte blocks copied, objects referenced, nested
// lists copied whole. Copies handed out take byte blocks from the caller's allocator.
int copy_value(ut_context *context, const ut_prop_value &from, ut_prop_value &to, bool for_client)
{
    to = from;
    switch (from.type) {
    case UAT_TEXT:
        to.v.text = nullptr;
        if (from.v.text) return utstdtt(context, nullptr, &to.v.text, nullptr, from.v.text, -1) ? 12 : 0;
        return 0;
    case UAT_STRING:
        to.v.string = ut_tkstring{nullptr, 0, from.v.string.charset};
        if (from.v.string.text) {
            ut_tkstring source = from.v.string;
            return utstdup(context, nullptr, &to.v.string, &source) ? 12 : 0;
        }
        return 0;
    case UAT_BYTES:
        to.v.bytes.data = nullptr;
        if (from.v.bytes.size) {
            void *copy = for_client ? uat_client_allocate(context, from.v.bytes.size)
                                    : uat_allocate(context, from.v.bytes.size);
            if (!copy) return 12;
            std::memcpy(copy, from.v.bytes.data, from.v.bytes.size);
            to.v.bytes.data = copy;
        }
        return 0;
    case UAT_OBJECT:
        if (from.v.object && from.v.object->add_reference) from.v.object->add_reference(from.v.object);
        return 0;
    case UAT_LIST:
        to.v.list = nullptr;
        if (from.v.list) return utplop(context, &to.v.list, from.v.list, UTPL_OP_END) ? 12 : 0;
        return 0;
    case UAT_EMPTY:
        to = ut_prop_value{};
        to.type = from.type;
        return 0;
    default:
        return 0;
    }
}

void release_value(ut_context *context, ut_prop_value &value, bool from_client)
{
    switch (value.type) {
    case UAT_TEXT: if (value.v.text) utsttfr(context, nullptr, value.v.text); break;
    case UAT_STRING: if (value.v.string.text) utstfre(context, nullptr, &value.v.string); break;
    case UAT_BYTES:
        if (from_client) uat_client_free(context, value.v.bytes.data);
        else uat_free(context, value.v.bytes.data);
        break;
    case UAT_OBJECT:
        if (value.v.object && value.v.object->release) value.v.object->release(value.v.object);
        break;
    case UAT_LIST: if (value.v.list) utpld(context, value.v.list); break;
    default: break;
    }
    value = ut_prop_value{};
}

int find_named(const uat_arglist *list, DISPID id)
{
    for (int32_t i = 0; i < list->named_count; ++i)
        if (list->named[i].id == id) return i;
    return -1;
}

} // namespace

extern "C" {

int uatalc(ut_context *context, void *, uat_arglist **out)
{
    if (!out) return 3;
    auto *list = static_cast<uat_arglist *>(uat_allocate(context, sizeof(uat_arglist)));
    if (!list) return 12;
    *list = uat_arglist{};
    *out = list;
    return 0;
}

int uatald(ut_context *context, uat_arglist *list)
{
    if (!list) return 0;
    for (int32_t i = 0; i < list->count; ++i) release_value(context, list->values[i], false);
    for (int32_t i = 0; i < list->named_count; ++i) release_value(context, list->named[i].value, false);
    uat_free(context, list->values);
    uat_free(context, list->named);
    uat_free(context, list);
    return 0;
}

int uatalf(ut_context *context, ut_prop_value *value)
{
    if (value) release_value(context, *value, true);
    return 0;
}

int uatalpa(ut_context *context, uat_arglist *list, const ut_prop_value *value, int32_t index)
{
    if (!list || !value) return 3;
    auto *grown = static_cast<ut_prop_value *>(
        list->values ? sutmmrl(context, list->values, sizeof(ut_prop_value) * (list->count + 1))
                     : uat_allocate(context, sizeof(ut_prop_value)));
    if (!grown) return 12;
    list->values = grown;
    ut_prop_value copy;
    if (int status = copy_value(context, *value, copy, false); status) return status;
    if (index < 0 || index > list->count) index = list->count;
    std::memmove(&grown[index + 1], &grown[index], sizeof(ut_prop_value) * (list->count - index));
    grown[index] = copy;
    ++list->count;
    return 0;
}

int uatalpr(ut_context *context, uat_arglist *list, int32_t index, int32_t count)
{
    if (!list) return 3;
    if (index < 0 || count < 0 || index >= list->count || index + count > list->count) return 17;
    for (int32_t i = index; i < index + count; ++i) release_value(context, list->values[i], false);
    std::memmove(&list->values[index], &list->values[index + count],
                 sizeof(ut_prop_value) * (list->count - index - count));
    list->count -= count;
    return 0;
}

int uatalps(ut_context *context, uat_arglist *list, const ut_prop_value *value, int32_t index)
{
    if (!list || !value) return 3;
    if (index < 0 || index >= list->count) return 17;
    ut_prop_value copy;
    if (int status = copy_value(context, *value, copy, false); status) return status;
    release_value(context, list->values[index], false);
    list->values[index] = copy;
    return 0;
}

int uatalpg(ut_context *context, uat_arglist *list, ut_prop_value *out, int32_t index)
{
    if (!list) return 3;
    if (index < 0 || index >= list->count) return 17;
    if (!out) return 0;
    return copy_value(context, list->values[index], *out, true);
}

int uatalpc(ut_context *, uat_arglist *list)
{
    return list ? list->count : 0;
}

int uatalna(ut_context *context, uat_arglist *list, const ut_prop_value *value, DISPID id)
{
    if (!list || !value) return 3;
    if (find_named(list, id) >= 0) return 18;
    auto *grown = static_cast<uat_named *>(
        list->named ? sutmmrl(context, list->named, sizeof(uat_named) * (list->named_count + 1))
                    : uat_allocate(context, sizeof(uat_named)));
    if (!grown) return 12;
    list->named = grown;
    ut_prop_value copy;
    if (int status = copy_value(context, *value, copy, false); status) return status;
    grown[list->named_count].id = id;
    grown[list->named_count].value = copy;
    ++list->named_count;
    return 0;
}

int uatalnr(ut_context *context, uat_arglist *list, DISPID id)
{
    if (!list) return 3;
    const int at = find_named(list, id);
    if (at < 0) return 4117;
    release_value(context, list->named[at].value, false);
    std::memmove(&list->named[at], &list->named[at + 1], sizeof(uat_named) * (list->named_count - at - 1));
    --list->named_count;
    return 0;
}

int uatalns(ut_context *context, uat_arglist *list, const ut_prop_value *value, DISPID id)
{
    if (!list || !value) return 3;
    const int at = find_named(list, id);
    if (at < 0) return 4117;
    ut_prop_value copy;
    if (int status = copy_value(context, *value, copy, false); status) return status;
    release_value(context, list->named[at].value, false);
    list->named[at].value = copy;
    return 0;
}

int uatalng(ut_context *context, uat_arglist *list, ut_prop_value *out, DISPID id)
{
    if (!list) return 3;
    const int at = find_named(list, id);
    if (at < 0) return 4117;
    if (!out) return 0;
    return copy_value(context, list->named[at].value, *out, true);
}

} // extern "C"
