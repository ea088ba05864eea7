// Logical attributes: named looks (font, colours, background pattern, terminal attribute)
// stored with a common part and device variants, resolved for the device of the terminal
// context; one per "logicalattr" resource or a named list of them in an "lalist" resource.
//
// Entry points: uttlal, uttlall, uttlali, uttlalf.
#include <cstring>
#include <string>
#include <vector>

#include "rem_internal.h"
#include "rem_values.h"
#include "utt.h"

namespace {

constexpr int32_t charmode_class = 5;

void free_pattern(ut_context *ctx, utt_logical_attr &a)
{
    remcfr(ctx, a.pattern.text);
    a.pattern = ut_tkstring{nullptr, 0, 0};
}

// Reads the keys of one level into the record; false when a value is there but cannot be had.
bool read_level(ut_context *ctx, ui_palette *display, rem_node *level, utt_logical_attr &a)
{
    if (utt_device_class(ctx) == charmode_class && remnfd(ctx, level, "devat")) {
        char name[33];
        int32_t len;
        uint16_t index;
        if (remnlc(ctx, level, "devat", 32, &len, name) == 0 && uttcpnd(ctx, name, &index) == 0) {
            a.terminal_attribute = index;
            a.mask |= 2;
        }
    }
    if (remnfd(ctx, level, "font")) {
        if (remunld(ctx, &a.font, level, "font") != 0) return false;
        a.mask |= 1;
    }
    struct Colour {
        const char *key;
        int32_t *field;
        uint32_t bit;
    } colours[] = {{"bgcolor", &a.background, 8}, {"fgcolor", &a.foreground, 4}};
    for (const Colour &c : colours)
        if (remnfd(ctx, level, c.key)) {
            if (remucld(ctx, display, c.field, level, c.key) != 0) return false;
            a.mask |= c.bit;
        }
    int32_t kind = remnty(ctx, level, "bgpattern");
    if (kind == REM_CSTRING || kind == REM_TKSTRING) {
        ut_tkstring t{};
        int32_t len;
        if (kind == REM_CSTRING ? remngch(ctx, level, "bgpattern", &len, &t.text) != 0
                                : remngsg(ctx, level, "bgpattern", &t) != 0)
            return false;
        if (kind == REM_CSTRING) t = ut_tkstring{t.text, static_cast<int32_t>(std::strlen(t.text)), 1};
        free_pattern(ctx, a);
        a.pattern = t;
        a.mask |= 16;
    }
    return true;
}

// The values of an attribute node for the current device: the general values overlaid, level
// by level, by those of the most specific variant the device name reaches. 0 or 1.
int32_t resolve(ut_context *ctx, ui_palette *display, rem_node *attr, utt_logical_attr &a)
{
    a = utt_logical_attr{};
    if (!attr) return 1;
    rem_node *device = nullptr;
    if (const char *name = utt_device_name(ctx)) {
        std::string path = std::string(name).substr(0, 31);
        for (;;) {
            if ((device = remnfd(ctx, attr, path.c_str()))) break;
            size_t dot = path.rfind('.');
            if (dot == std::string::npos) break;
            path.resize(dot);
        }
    }
    if (!device) device = attr;
    std::vector<rem_node *> chain;
    rem_node *at = device;
    for (; at && at != attr; at = at->parent) chain.push_back(at);
    if (!at) return 1;
    chain.push_back(attr);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->kind != REM_PLAIN) return 1;
        rem_node *common = remnfd(ctx, *it, "common");
        if (!read_level(ctx, display, common ? common : *it, a)) return 1;
    }
    return 0;
}

}  // namespace

int32_t uttlal(ut_context *ctx, ui_palette *display, rem_resource_file *file, const char *name,
               utt_logical_attr *attr)
{
    if (!attr) return 1;
    *attr = utt_logical_attr{};
    rem_node *scratch = utt_scratch(ctx);
    if (!scratch || remrgc(ctx, file, name, "logicalattr", scratch, "logicalattr") != 0) {
        if (scratch) remndy(ctx, scratch, "logicalattr");
        return 1;
    }
    int32_t r = resolve(ctx, display, remnfd(ctx, scratch, "logicalattr"), *attr);
    remndy(ctx, scratch, "logicalattr");
    if (r != 0) free_pattern(ctx, *attr);
    return r;
}

int32_t uttlall(ut_context *ctx, ui_palette *display, rem_resource_file *file, const char *name,
                utt_attr_list *list)
{
    if (!list) return 1;
    *list = utt_attr_list{0, nullptr, nullptr};
    rem_node *scratch = utt_scratch(ctx);
    if (!scratch || remrgc(ctx, file, name, "lalist", scratch, "lalist") != 0) {
        if (scratch) remndy(ctx, scratch, "lalist");
        return 1;
    }
    rem_node *items = remnfd(ctx, scratch, "lalist");
    int16_t n = remnnc(ctx, items, nullptr);
    int32_t result = 0;
    if (n > 0) {
        list->names = static_cast<char **>(remcal(ctx, sizeof(char *) * n));
        list->attrs = static_cast<utt_logical_attr *>(remcal(ctx, sizeof(utt_logical_attr) * n));
        if (!list->names || !list->attrs) result = 1;
        for (rem_node *item = remnfd(ctx, items, "@first"); item && result == 0; item = remnfd(ctx, item, "@next")) {
            int32_t len;
            char *text = nullptr;
            if (remngch(ctx, item, "name", &len, &text) != 0 || !text) {
                result = 1;
                break;
            }
            utt_logical_attr &a = list->attrs[list->count];
            a = utt_logical_attr{};
            // An attribute that cannot be resolved keeps what was read before the failure.
            if (rem_node *attribute = remnfd(ctx, item, "attribute")) resolve(ctx, display, attribute, a);
            list->names[list->count++] = text;
        }
    }
    remndy(ctx, scratch, "lalist");
    if (result) uttlalf(ctx, list);
    return result;
}

int32_t uttlali(ut_context *, const utt_attr_list *list, const char *name, utt_logical_attr *attr)
{
    for (int32_t i = 0; list && name && attr && i < list->count; ++i)
        if (std::strcmp(list->names[i], name) == 0) {
            *attr = list->attrs[i];
            return 0;
        }
    return 1;
}

int32_t uttlalf(ut_context *ctx, utt_attr_list *list)
{
    if (!list) return 0;
    for (int32_t i = 0; i < list->count; ++i) {
        free_pattern(ctx, list->attrs[i]);
        remcfr(ctx, list->names[i]);
    }
    remcfr(ctx, list->names);
    remcfr(ctx, list->attrs);
    *list = utt_attr_list{0, nullptr, nullptr};
    return 0;
}
