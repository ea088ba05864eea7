// Helpers the editors share: the toolkit context of the common area, a text view's text,
// character positions in the session's texts, controls, message texts and the connected
// database's owners.
#include "editors_internal.h"

namespace deue {

// Returns null when the attribute query fails, so a caller must test the result before using it,
// as deupwmsgshow and deupwmatch do.
ut_context *toolkit_of(ca_context *c)
{
    ca_context_attributes a{};
    a.mask = CAX_ATTR_REM_CONTEXT;
    if (caxget(c, &a) != 0)
        return nullptr;
    return static_cast<ut_context *>(a.rem_context);
}

bool view_text(ca_context *c, ut_context *t, ui_view *view, std::string *text)
{
    ui_tedit_attrs a{};
    a.mask = 0x20;
    // On a toolkit error the status is pushed on the context's error stack and *text keeps its old
    // value.
    if (int status = uiteg(t, view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    // A negative length marks a terminated string, which is measured here; a null text gives an
    // empty string. The copy has to be taken before uitef releases what uiteg returned.
    if (a.value.text)
        text->assign(a.value.text, a.value.length < 0 ? std::char_traits<char>::length(a.value.text)
                                                      : size_t(a.value.length));
    else
        text->clear();
    uitef(t, &a);
    return true;
}

// A failed query counts as a single-byte toolkit.
bool multibyte(ut_context *t)
{
    ui_application_attrs a{};
    a.mask = 0x40;
    return uiapg(t, &a) == 0 && (a.charset == 870 || a.charset == 871);
}

int32_t locate(bool utf8, const std::string &s, int32_t line, int32_t column)
{
    size_t k = 0;
    int32_t chars = 0;
    for (int32_t l = 1; l < line && k < s.size(); ++l) {
        while (k < s.size() && s[k] != '\n') {
            k = next_char(utf8, s, k);
            ++chars;
        }
        if (k < s.size()) {
            ++k;
            ++chars;
        }
    }
    for (int32_t n = 1; n < column && k < s.size(); ++n) {
        k = next_char(utf8, s, k);
        ++chars;
    }
    return chars;
}

uint32_t enable(ca_context *c, ut_context *t, ui_view *v, bool on)
{
    // A missing view counts as success, so callers can pass optional subviews without testing
    // them.
    if (!v)
        return 0;
    ui_view_attrs a{};
    a.mask = UIVA_ENABLED;
    a.enabled = on ? 1 : 0;
    if (int status = uivws(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

uint32_t show_label(ca_context *c, ut_context *t, ui_view *v, const char *text)
{
    if (!v)
        return 0;
    ui_label_attrs a{};
    a.mask = 0x2;
    // Null is shown as an empty label, and length -1 marks the text as terminated.
    a.label = ui_string{const_cast<char *>(text ? text : ""), -1, 0};
    if (int status = uilbs(t, v, &a))
        return toolkit_failed(c, status);
    return 0;
}

std::string plain(deu_context *ui, uint32_t id, uint32_t room)
{
    char *text = nullptr;
    uint32_t length = 0;
    // A text that cannot be found is not an error for the caller: the stack is cleared and an
    // empty string returned.
    if (depstfind(ui->context, ui->session, 0, id, &text, &length) != 0) {
        caxerclear(ui->context);
        return {};
    }
    // The text is cut to room bytes: length 40 with room 30 keeps the first 30. It is copied
    // before depcxtfree releases it.
    std::string s(text, length < room ? length : room);
    depcxtfree(ui->context, 0, text);
    return s;
}

dep_connection_object *connection_object(deu_context *ui)
{
    depcx_request s{};
    s.mask0 = DEPCX_MASK1_PRESENT;
    s.mask1 = 1u << 8;
    return depcxget(ui->session, &s) == 0 ? static_cast<dep_connection_object *>(s.connection_object) : nullptr;
}

std::string owner_name(ca_context *c, dep_owner *o)
{
    char name[263] = {};
    if (o) {
        depow_request r{};
        r.mask = 0x1 | 0x2;
        r.name = name;
        // One byte is held back so that the zeroed buffer stays terminated. A null owner skips the
        // query and gives an empty name.
        r.name_length = sizeof name - 1;
        depowget(c, o, &r);
    }
    return name;
}

std::string sql_name(ca_context *c, const std::string &name)
{
    const bool plain_name = dexstissql(c, name.c_str()) == 1;
    // Clears whatever the name check pushed, because a name that needs quotes is an ordinary
    // answer here.
    caxerclear(c);
    return plain_name ? name : "\"" + name + "\"";
}

uint32_t fill_owners(ca_context *c, deu_context *ui, ca_list *items)
{
    uiwsbs(ui->toolkit, -1);
    dep_connection_object *db = connection_object(ui);
    // Without a connection the list stays as it was and the call succeeds.
    if (!db)
        return 0;
    depdb_request r{};
    r.mask = 0x8;
    if (uint32_t status = depdbget(c, db, &r))
        return status;
    return r.owners ? calpconcat(c, items, r.owners) : 0;
}

char *owner_label(ca_context *c, uintptr_t owner)
{
    const std::string name = owner_name(c, reinterpret_cast<dep_owner *>(owner));
    // The label is an allocated copy, since the local string ends with this function.
    return deu::copy_text(c, name.c_str(), name.size());
}

}  // namespace deue
