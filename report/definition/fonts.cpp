// Font resolution of display tags: the name of the font, or of the character-mode
// attribute, that the output uses for a tag. A bit-mapped report asks the toolkit for the
// nearest installed font; a character-mode report, or a batch run without a device, takes
// a named character attribute (plain, bold and the like) whose names are message texts.
#include <cstring>
#include <string>

#include "definition.h"
#include "k25_messages.h"

namespace {

rtm_font_lookup_fn g_lookup = nullptr;

int32_t layout_units(run_context *rc)
{
    if (!rc->current_module)
        return 0;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, rc->current_module));
    int32_t units = 0;
    if (m && m->layout) {
        auto *l = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
        units = l ? l->units : 0;
        defmem_unlock(rc, m->layout);
    }
    defmem_unlock(rc, rc->current_module);
    return units;
}

} // namespace

void rtm_set_font_lookup(rtm_font_lookup_fn lookup)
{
    g_lookup = lookup;
}

int32_t rtm_char_attribute_message(bool bold, bool reverse, bool underline, bool normal)
{
    if (reverse && underline && bold)
        return 11957;
    if (reverse && bold)
        return 11956;
    if (reverse && underline)
        return 11955;
    if (underline && bold)
        return 11954;
    if (reverse)
        return 11953;
    if (underline)
        return 11952;
    if (bold)
        return 11951;
    return normal ? 11958 : 11950;
}

char *rtm_char_attribute_name(run_context *rc, const defobj_display_tag *tag, char **name)
{
    const uint16_t style = tag->attributes[DEFTAG_FONTSTYLE];
    const uint16_t weight = tag->attributes[DEFTAG_FONTWEIGHT];
    const int32_t number =
        rtm_char_attribute_message(weight > 5 && weight != 0x8000, style & 0x20, style & 0x04, style & 0x80);
    *name = rmem_strdup(rc, msg_text(rc, number));
    return *name;
}

uint32_t rtm_resolve_font(run_context *rc, const defobj_display_tag *tag, int32_t device, char **name)
{
    *name = nullptr;
    bool has_text = false;
    const std::string cm_text = defmem_text(rc, tag->cm_text, &has_text);
    const std::string plain = msg_text(rc, K25_BITMAP);
    if ((has_text && defobj_compare_texts(rc, cm_text.c_str(), plain.c_str()) != 0) ||
        (!has_text && layout_units(rc) == DEFUNIT_CHAR)) {
        *name = rmem_strdup(rc, has_text ? cm_text.c_str() : msg_text(rc, K25_PLAIN_11950));
        return 0;
    }
    const bool batch = rc->options && rc->options->batch;
    if ((!batch || device) && g_lookup) {
        bool has_face = false;
        std::string face = defmem_text(rc, tag->cm_bord, &has_face);
        if (face.empty())
            face = "Courier New";
        rtm_font_request request{face.c_str(),
                                 tag->attributes[DEFTAG_FONTSIZE],
                                 tag->attributes[DEFTAG_FONTSTYLE],
                                 tag->attributes[DEFTAG_FONTWEIGHT],
                                 tag->attributes[DEFTAG_CHARWIDTH],
                                 tag->attributes[DEFTAG_CHARSET],
                                 device};
        char found[256] = {};
        int32_t unread = 0;
        int32_t status = g_lookup(rc, &request, found, sizeof found, &unread);
        if (status != 0 && !unread && rc->ca->langp) {
            request.charset = static_cast<uint16_t>(rc->ca->langp->charset_id);
            status = g_lookup(rc, &request, found, sizeof found, &unread);
        }
        // A font the toolkit found but cannot describe is the toolkit's failure, not a reason
        // to print the tag as a character attribute instead.
        if (unread) {
            err_set_pending(rc, ERR_KIND_TOOLKIT, static_cast<uint32_t>(unread));
            return static_cast<uint32_t>(unread);
        }
        if (status == 0) {
            *name = rmem_strdup(rc, found);
            return 0;
        }
    }
    rtm_char_attribute_name(rc, tag, name);
    return 0;
}
