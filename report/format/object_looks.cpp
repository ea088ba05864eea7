// The formatter's receiver of the report package's SET_ATTR in format triggers: the fields a
// trigger gives change the object being formatted. Colours and fill patterns are named; a
// name the report's graphics context does not know drops its attribute, as does one the
// object's kind does not take. Fonts, text colours, spacing and justification are for
// fields and text; a format mask for fields only. A value a trigger gives a field through the
// field procedures is shown instead of its column's. A printer code the trigger names by a
// field ("&F_CODE") is the number that field holds for the record being formatted.
//
//   fmt_set_attributes      the receiver (qro_bridge::set_attributes)
//   fmt_set_field_value     the field procedures' receiver (qro_bridge::set_field)
//   fmt_lookup_name         a name's index in a name table
#include <cstring>
#include <string>
#include <strings.h>

#include "bridge.h"
#include "format.h"
#include "format_internal.h"
#include "run_model.h"

int32_t fmt_lookup_name(const char *const *names, uint32_t count, const std::string &name)
{
    for (uint32_t i = 0; names && i < count && names[i]; ++i)
        if (std::strlen(names[i]) == name.size() && strcasecmp(names[i], name.c_str()) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

namespace {

// A printer-code text's field references ("&F_CODE") as the numbers their fields hold while the
// trigger runs: the codes are read when the page is written, when the fields show other
// records. A name that is not a field ends the codes there.
uint32_t resolve_code_fields(run_context *rc, const std::string &text, std::string *out)
{
    out->clear();
    const fmt_name_table names = fmt_run_names(rc);
    uint32_t from = 0;
    for (;;) {
        bpref_scan_result found{};
        bpref_scan_reference(rc, text.c_str(), from, &found);
        if (!found.found) {
            out->append(text, from, std::string::npos);
            return 0;
        }
        out->append(text, from, found.amp - from);
        if (found.kind == 1) {
            out->append(text, found.amp, found.next - found.amp);
        } else {
            char name[64];
            bpref_copy_name(rc, name, text.c_str() + found.name, found.name_bytes, sizeof name);
            const fmt_lobj *field = bpref_find_field(rc, name, &names);
            if (!field || field->kind != LOBJ_FIELD)
                return 0;
            int16_t code = 0;
            if (uint32_t status = fmt_number_from_column(rc, field, &code))
                return status;
            *out += "&" + std::to_string(static_cast<uint16_t>(code));
        }
        from = found.next;
    }
}

} // namespace

int32_t fmt_set_attributes(run_context *rc, const guq_attributes &a, void *)
{
    fmt_state *state = fmt_current_state(rc);
    fmt_trigger_attributes *t = fmt_current_attributes(rc);
    if (!state || !t)
        return 1;
    const fmt_lobj *object = state->current_object;
    if (a.report_level) {
        // The report level's escapes go to the object's instance; a null value clears one.
        if (!t->escapes && inst_create(rc, object, LOBJ_TEXT, &t->escapes) != 0)
            return 1;
        for (int32_t i = 0; i < 6; ++i)
            if (a.mask & (1u << i)) {
                const guq_attributes::escape &e = a.escapes[i];
                if (inst_set_escape(rc, t->escapes, i, e.kind ? e.value.c_str() : nullptr,
                                    static_cast<uint8_t>(e.kind)) != 0)
                    return 1;
            }
        return 0;
    }
    const bool character = rc->bridge && rc->bridge->character_mode;
    const bool text = object && (object->kind == LOBJ_FIELD || object->kind == LOBJ_TEXT);
    const bool field = object && object->kind == LOBJ_FIELD;
    fmt_look &look = t->look;
    uint32_t mask = a.mask;
    auto colour = [&](uint32_t bit, const std::string &name, uint8_t *index) {
        if (!(mask & bit))
            return;
        const int32_t i = fmt_lookup_name(state->colour_names, state->colour_count, name);
        if (i < 0)
            mask &= ~bit;
        else
            *index = static_cast<uint8_t>(i);
    };
    auto pattern = [&](uint32_t bit, const std::string &name, uint8_t *index) {
        if (!(mask & bit))
            return;
        const int32_t i = fmt_lookup_name(state->pattern_names, state->pattern_count, name);
        if (i < 0)
            mask &= ~bit;
        else
            *index = static_cast<uint8_t>(i);
    };
    colour(LOOK_EDGE_COLOUR, a.fb_colour, &look.edge_colour);
    colour(LOOK_EDGE_BACKGROUND, a.bb_colour, &look.edge_background);
    colour(LOOK_FILL_COLOUR, a.ff_colour, &look.fill_colour);
    colour(LOOK_FILL_BACKGROUND, a.bf_colour, &look.fill_background);
    if (character)
        mask &= ~(LOOK_EDGE_PATTERN | LOOK_SPACING | LOOK_STYLE | LOOK_WEIGHT);
    pattern(LOOK_EDGE_PATTERN, a.border_pattern, &look.edge_pattern);
    if (character)
        look.fill = (mask & LOOK_FILL_PATTERN) ? a.fill : look.fill;
    else
        pattern(LOOK_FILL_PATTERN, a.fill_pattern, &look.fill_pattern);
    // Fonts change for fields in bitmap output, the character attribute for fields in
    // character mode; text colours, spacing and justification for fields and text.
    if (!field || character)
        mask &= ~(LOOK_FACE | LOOK_SIZE | LOOK_STYLE | LOOK_WEIGHT);
    if (!field || !character)
        mask &= ~LOOK_TEXT;
    if (!text)
        mask &= ~(LOOK_TEXT_COLOUR | LOOK_SPACING | LOOK_JUSTIFICATION);
    if (!field)
        mask &= ~LOOK_FORMAT_MASK;
    colour(LOOK_TEXT_COLOUR, a.g_colour, &look.text_colour);
    if (mask & LOOK_BORDER_WIDTH)
        look.border_width = a.border_width;
    if (mask & LOOK_TEXT)
        look.text_attribute = a.text_attribute;
    if (mask & LOOK_FACE)
        std::snprintf(look.face, sizeof look.face, "%s", a.face.c_str());
    if (mask & LOOK_SIZE)
        look.size = a.size;
    if (mask & LOOK_STYLE)
        look.style = a.style;
    if (mask & LOOK_WEIGHT)
        look.weight = a.weight;
    if (mask & LOOK_SPACING) {
        look.spacing = a.spacing;
        look.custom_spacing = a.custom_spacing;
    }
    if (mask & LOOK_JUSTIFICATION)
        look.justification = a.justification;
    if ((mask & LOOK_BEFORE_CODE) && resolve_code_fields(rc, a.before_code, &look.before_code))
        return 1;
    if ((mask & LOOK_AFTER_CODE) && resolve_code_fields(rc, a.after_code, &look.after_code))
        return 1;
    if (mask & LOOK_FORMAT_MASK)
        t->format_mask = a.format_mask;
    const std::string *links[4] = {&a.link_tag, &a.bookmark, &a.action, &a.hyperlink};
    for (int32_t i = 0; i < 4; ++i)
        if (mask & (0x40000u << i))
            t->links[i] = *links[i];
    look.mask |= mask & ~LOOK_LINKS;
    return 0;
}

void fmt_free_attributes(run_context *rc, fmt_trigger_attributes *attributes)
{
    if (!attributes)
        return;
    inst_release_all(rc, attributes->escapes);
    delete attributes;
}

int32_t fmt_set_field_value(run_context *rc, int32_t type, const uint8_t *bytes, uint32_t length)
{
    fmt_state *state = fmt_current_state(rc);
    const fmt_lobj *field = state ? state->current_object : nullptr;
    if (!field || field->kind != LOBJ_FIELD || !field->source || (field->source_kind & SRC_COMPUTED_HERE))
        return 0;
    const uint16_t column = field->source->value_type;
    const bool matches = type == 1 ? column == 1 || column == 8 || column == 23 || column == 24 : column == type;
    if (!matches)
        return 0;
    if (state->supplied_capacity < length + 1) {
        auto *grown = static_cast<uint8_t *>(fmt_realloc(rc, state->supplied_value, length + 1));
        if (!grown)
            return 1;
        state->supplied_value = grown;
        state->supplied_capacity = length + 1;
    }
    std::memcpy(state->supplied_value, bytes, length);
    state->supplied_value[length] = 0;
    state->supplied_length = length;
    state->supplied_set = 1;
    return 0;
}
