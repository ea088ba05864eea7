// Helpers the editors share: the toolkit context of the common area, a text view's text, and
// character positions in the session's texts.
#include "editors_internal.h"

namespace deue {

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
    if (int status = uiteg(t, view, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return false;
    }
    if (a.value.text)
        text->assign(a.value.text, a.value.length < 0 ? std::char_traits<char>::length(a.value.text)
                                                      : size_t(a.value.length));
    else
        text->clear();
    uitef(t, &a);
    return true;
}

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

}  // namespace deue
