// What the navigator's sources share: allocation through the common area, the session of a
// UI context, node data access, item layouts and the observer records the nodes hang on the
// program model.
#pragma once

#include "deo.h"
#include "model_internal.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace deo {

enum { kFirstChild = 0, kLastChild = 1, kPrevious = 2, kNextSibling = 3 };

inline void *alloc(ca_context *c, size_t size) { return c->allocate(c, size); }
inline void release(ca_context *c, const void *block)
{
    if (block)
        c->free(c, const_cast<void *>(block));
}
inline char *strdup(ca_context *c, const char *text)
{
    const size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(alloc(c, n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

inline dep_session *session(deu_context *ui)
{
    deucx_request r{};
    r.mask = 0x1;
    deucxget(ui, &r);
    return r.session;
}

// Names compared as the session's language compares them, without regard to case.
inline bool same_name(ca_context *, dep_session *s, const char *a, const char *b)
{
    return dep_casecmp(s ? dep_cx(s) : nullptr, a, b) == 0;
}

// The first word of a node's user data: the model object it stands for.
inline uintptr_t object_of(ut_context *t, ui_view *outliner, vusk_node *node)
{
    if (!node)
        return 0;
    auto *data = reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, node));
    return data ? data[0] : 0;
}
template <typename T> inline T *data_of(ut_context *t, ui_view *outliner, vusk_node *node)
{
    return node ? reinterpret_cast<T *>(vuskngd(t, outliner, node)) : nullptr;
}

// The three item layouts: a heading (the class label in the second font), an object (icon of
// an image slot and its name), a text leaf.
void heading_items(vusk_node_attrs *attrs, const char *label);
void object_items(vusk_node_attrs *attrs, int32_t image_slot, const char *name);
void leaf_items(vusk_node_attrs *attrs, const char *text);
// The class label (mask 0x2), owned by the class.
const char *class_label(ut_context *t, ui_view *outliner, vusk_class *cls);

// A class creator's body: the class on first use, then the node.
vusk_node *create_node(deu_context *ui, ui_view *outliner, const char *name, vusk_init_fn accept,
                       vusk_handler_fn handler, vusk_node *relative, uint8_t position, deo_argument *a);

// An observer of a model object's list for a node: mask 15 with the events, the callback, the
// node as key and the outliner as client.
uint32_t observe(ca_context *c, ca_list *list, uint32_t events, caob_callback_fn callback, vusk_node *node,
                 ui_view *outliner);
inline void unobserve(ca_context *c, ca_list *list, vusk_node *node)
{
    if (list)
        caobremove(c, list, reinterpret_cast<uintptr_t>(node));
}

// A node handler's command that was carried out marks its event handled, so the outliner does
// not go on to the node's class.
inline void handled(vusk_event *e, bool done)
{
    if (done)
        e->flags |= 0x1;
}
// The end of a node handler's event: the errors its command left are shown, and the event is
// answered.
inline int event_done(deu_context *ui)
{
    deucxperrors(ui, 1);
    return 0;
}

// The outliner's toolkit context, inside an observer callback.
inline ut_context *toolkit_of(ca_context *c) { return static_cast<ut_context *>(c->rem_context); }

// The label of message deoXX-n of the session (kind 0), empty when there is none.
std::string message_text(deu_context *ui, uint32_t id);

// Interpreter command lines through the UI shell: a command word of the resource texts with
// one keyword and its value.
uint32_t run_command(deu_context *ui, uint32_t command, uint32_t keyword, const char *value,
                     uint32_t keyword2 = 0, const char *value2 = nullptr, bool first_as_is = false);

// A node's context menu (event 0x8048): the menu resource as a pop-up at the event's point in
// the event's view, each listed item made sensitive or not. The item chosen comes back to the
// outliner as its menu command, so it may free the node: the caller reads nothing of the node
// after this. 0 or the error code (deucx-9 for a toolkit failure).
uint32_t context_menu(deu_context *ui, ui_view *outliner, const vusk_event *e, const char *menu,
                      std::initializer_list<std::pair<uint16_t, bool>> sensitive = {});

} // namespace deo

// Removes the navigator from an outliner whose owner goes before it: its tree, its classes
// and the superclass, each finalised while the UI context is there.
void deo_forget(deu_context *ui, ui_view *outliner);

// The context menu a navigator window keeps: made from its resource the first time, shown
// again while the nodes ask for the same resource, so that the platform keeps the items' ids;
// it goes when another resource is asked for and with the window.
struct deo_kept_menu {
    ui_popup *popup;
    const char *name;
};
// The navigator window's kept menu for this outliner, or null for an outliner of another host.
deo_kept_menu *deo_kept_popup(deu_context *ui, ui_view *outliner);

// The clipboard's program units, each whole (common-area blocks), or none with the error.
uint32_t deo_read_items(ca_context *c, ut_context *t, std::vector<std::pair<uint8_t *, int32_t>> &items);
