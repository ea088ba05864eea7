// Hooks to the toolkit's add-on libraries: the OLE container library kestrum is bound at run
// time, and only when the host program has loaded it, so that the resource manager works the
// same with and without it; each forwarded call has a fixed answer when its entry is missing.
// VBX controls have no library on this platform: their hooks answer as for an absent one.
//
// Entry points: rem_ole_bind / rem_ole_release and the rem_ole_* forwarders; rem_vbx_*.
#include "rem_internal.h"
#include "win_module.h"

// The library's own records, which this side only passes on: each entry is called through
// its own type.
struct ui_view_class;
struct ui_view;
struct ui_view_attrs;
struct uidc_attrs;
struct uidc_group_attrs;
struct kestrum_group;

namespace {

constexpr const char *ole_module = "kestrum";

template <typename Fn>
Fn entry(uintptr_t library, const char *name)
{
    return reinterpret_cast<Fn>(win_module_entry(reinterpret_cast<win_module *>(library), name));
}

}  // namespace

uintptr_t rem_ole_bind(ut_context *ctx)
{
    rem_record *rec = rem_get(ctx);
    if (!rec) return 0;
    if (rec->ole_library) return rec->ole_library;
    // The library is used only when the host program has loaded it; the resource manager then
    // takes a reference of its own.
    if (!win_module_loaded(ole_module)) return 0;
    rec->ole_library = reinterpret_cast<uintptr_t>(win_module_load(ole_module));
    if (rec->ole_library) rec->release_addons = rem_ole_release;
    return rec->ole_library;
}

void rem_ole_release(ut_context *ctx)
{
    rem_record *rec = rem_get(ctx);
    if (!rec || !rec->ole_library) return;
    win_module_free(reinterpret_cast<win_module *>(rec->ole_library));
    rec->ole_library = 0;
}

void *rem_ole_create(ut_context *ctx, void *a, void *b, void *c, uintptr_t library)
{
    auto fn = entry<ui_view *(*)(ut_context *, ui_view *, const ui_view_attrs *, const uidc_attrs *)>(library, "uidcc");
    return fn ? fn(ctx, static_cast<ui_view *>(a), static_cast<const ui_view_attrs *>(b),
                   static_cast<const uidc_attrs *>(c))
              : nullptr;
}

int32_t rem_ole_get(ut_context *ctx, void *view, void *record, uintptr_t library)
{
    auto fn = entry<int (*)(ut_context *, ui_view *, uidc_attrs *)>(library, "uidcg");
    return fn ? fn(ctx, static_cast<ui_view *>(view), static_cast<uidc_attrs *>(record)) : 1;
}

void rem_ole_free(ut_context *ctx, void *record, uintptr_t library)
{
    if (auto fn = entry<int (*)(ut_context *, uidc_attrs *)>(library, "uidcf")) fn(ctx, static_cast<uidc_attrs *>(record));
}

void rem_ole_prepare(ut_context *ctx, void *record, uintptr_t library)
{
    if (auto fn = entry<int (*)(ut_context *, uidc_attrs *)>(library, "uidcu")) fn(ctx, static_cast<uidc_attrs *>(record));
}

int32_t rem_ole_properties_create(ut_context *ctx, void *source, void **record, uintptr_t library)
{
    auto fn = entry<int (*)(ut_context *, const uidc_group_attrs *, kestrum_group **)>(library, "uidcpc");
    return fn ? fn(ctx, static_cast<const uidc_group_attrs *>(source), reinterpret_cast<kestrum_group **>(record)) : 1;
}

int32_t rem_ole_properties_get(ut_context *ctx, void *object, void *record, uintptr_t library)
{
    auto fn = entry<int (*)(ut_context *, kestrum_group *, uidc_group_attrs *)>(library, "uidcpg");
    return fn ? fn(ctx, static_cast<kestrum_group *>(object), static_cast<uidc_group_attrs *>(record)) : 1;
}

void rem_ole_properties_free(ut_context *ctx, void *record, uintptr_t library)
{
    if (auto fn = entry<int (*)(ut_context *, uidc_group_attrs *)>(library, "uidcpf")) fn(ctx, static_cast<uidc_group_attrs *>(record));
}

void *rem_ole_view_class(ut_context *ctx, uintptr_t library)
{
    auto fn = entry<ui_view_class *(*)(ut_context *)>(library, "uidcvc");
    return fn ? static_cast<void *>(fn(ctx)) : nullptr;
}

uintptr_t rem_vbx_library(ut_context *) { return 1; }
void *rem_vbx_view_class(ut_context *) { return nullptr; }
int32_t rem_vbx_save(ut_context *, void *, rem_node *, const char *) { return 1; }
int32_t rem_vbx_load(ut_context *, void *, rem_node *, const char *) { return 0; }
void rem_vbx_prepare(ut_context *) {}
void rem_vbx_finish(ut_context *) {}
void rem_vbx_shut_down(ut_context *) {}
