// The walk over a resource file's resources during EXTRACT: each resource's node tree read,
// the strings a translator must see chosen by the object type and attribute tables, converted
// into the data file's character set and written as items: a group per resource that has
// such strings, a group per heading inside it, a string item per string.
//
// Each resource is walked twice: a count pass finds whether it holds any string to extract
// (and numbers the strings it passes over), a write pass writes them.
//
// A string's item index is its number among all the strings of the resource, in the order
// the resource manager numbers them in its string tables (every string node once, empty
// ones too), so that INSERT puts each translation back in the place of its own text; and
// an object's "type" string is counted but never extracted, since a translated type would
// make the object another one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "extract_internal.h"

namespace nxpt {

// Picks out the texts of each resource and writes them to the data file as nested groups of coded
// items. walk() lists the resources in batches and loads them one at a time under c.root;
// walk_resource() counts first and opens the resource's group only when there is something to
// write; handle() and children() recurse together, carrying the table row of the object they are
// inside. The rows decide both what is text and which code it gets. The running index is passed
// down the tree by reference, so both passes must number strings alike. A false from handle() ends
// the whole walk.
struct AttributeRow {
    const char *name;   // null: the terminator, for every name no row lists
    const char *code;
    int kind;           // 0 plain, 1 translatable, 2 heading only, 3 object-type link
};

namespace {

// A table is searched up to its null name, so that row must stay last. Its kind and code apply to
// any name not listed: with kind 0 such strings are passed over, with kind 1 they are extracted
// under that code.
#define ROWS(name) const AttributeRow name[]
ROWS(kAlert) = {{"cancellabel", "ALC", 1}, {"nolabel", "ALN", 1}, {"message", "ALM", 1}, {"title", "ALT", 1},
                {"type", nullptr, 0},      {"yeslabel", "ALY", 1}, {nullptr, nullptr, 0}};
ROWS(kBox) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"bgpattern", nullptr, 0}, {"subviews", nullptr, 0},
              {"type", nullptr, 0},  {nullptr, nullptr, 0}};
ROWS(kCheckbox) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"label", "CBL", 1}, {"mnemonic", "NNV", 1},
                   {"type", nullptr, 0},  {nullptr, nullptr, 0}};
ROWS(kColordlg) = {{"message", "CDM", 1}, {"title", "CDT", 1}, {"type", nullptr, 0}, {nullptr, nullptr, 0}};
ROWS(kDrawn) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"type", nullptr, 0}, {"subviews", nullptr, 0}, {nullptr, nullptr, 0}};
ROWS(kField) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"mnemonic", "NNV", 1}, {"type", nullptr, 0},
                {"value", "FLV", 1},   {nullptr, nullptr, 0}};
ROWS(kFiledlg) = {{"message", "FDM", 1}, {"title", "FDT", 1}, {"type", nullptr, 0}, {nullptr, nullptr, 0}};
ROWS(kLabel) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"label", "LAL", 1}, {"mnemonic", "NNV", 1}, {nullptr, nullptr, 0}};
ROWS(kMenu) = {{"items", nullptr, 0},  {"label", "MNL", 1},   {"mnemonic", "NNV", 1},
               {"help", "MNH", 1},     {"submenu", "MNS", 2}, {nullptr, nullptr, 0}};
ROWS(kMlabel) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"label", "MLT", 1}, {"delimiters", "MLD", 1}, {nullptr, nullptr, 0}};
ROWS(kPalette) = {{"attrs", nullptr, 0}, {"type", nullptr, 0}, {"icon", nullptr, 0}, {"name", nullptr, 0}, {nullptr, nullptr, 0}};
// The entries of the items list have names no row holds, so the last row catches them and gives
// them the code PLS.
ROWS(kPoplist) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"items", nullptr, 0}, {"useritem", "PLU", 1},
                  {"mnemonic", "NNV", 1}, {nullptr, "PLS", 1}};
// Kind 3 makes a "menu" node without a type child read as a menu object, as if it said so itself.
ROWS(kMenuLink) = {{"menu", "MNU", 3}, {nullptr, nullptr, 0}};
ROWS(kPushb) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"label", "PBL", 1}, {"mnemonic", "NNV", 1}, {nullptr, nullptr, 0}};
ROWS(kRadio) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"label", "RDL", 1}, {"mnemonic", "NNV", 1}, {nullptr, nullptr, 0}};
ROWS(kRadiog) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"items", nullptr, 0}, {"mnemonic", "NNV", 1}, {nullptr, "RGS", 1}};
ROWS(kScrollbar) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {nullptr, nullptr, 0}};
ROWS(kScrollbox) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"content", nullptr, 0}, {"hlabel", "SBH", 1},
                    {"type", nullptr, 0},  {"vlabel", "SBL", 1},    {"mnemonic", "NNV", 1},   {nullptr, nullptr, 0}};
ROWS(kString) = {{"string", "STT", 1}, {nullptr, nullptr, 0}};
ROWS(kTlist) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"items", nullptr, 0}, {"mnemonic", "NNV", 1}, {nullptr, "TLI", 1}};
ROWS(kTedit) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"value", "TEV", 1}, {"mnemonic", "NNV", 1}, {nullptr, nullptr, 0}};
ROWS(kWindow) = {{"attrs", nullptr, 0}, {"content", nullptr, 0}, {"iconname", "WNI", 1}, {"menu", "MNU", 3},
                 {"title", "WNT", 1},   {"vha", nullptr, 0},     {"hsa", nullptr, 0},      {nullptr, nullptr, 0}};
ROWS(kDefault) = {{"attrs", nullptr, 0}, {"genattrs", nullptr, 0}, {"content", nullptr, 0}, {"items", "CVI", 1},
                  {"label", "CVL", 1},   {"string", "CVS", 1},     {"type", nullptr, 0},    {"mnemonic", "NNV", 1},
                  {nullptr, "CVS", 1}};
#undef ROWS

#define TYPE(name, code, table) {name, static_cast<int>(sizeof(name) - 1), code, table}
const ObjectType kTypes[] = {
    TYPE("alert", "ALR", kAlert),        TYPE("box", "DRW", kBox),           TYPE("checkbox", "CBX", kCheckbox),
    TYPE("colordlg", "CDG", kColordlg),  TYPE("drawn", "DRW", kDrawn),       TYPE("field", "FLD", kField),
    TYPE("filedlg", "FDG", kFiledlg),    TYPE("label", "LAB", kLabel),       TYPE("menu", "MNU", kMenu),
    TYPE("mlabel", "MLL", kMlabel),      TYPE("palette", "PLT", kPalette),   TYPE("poplist", "POP", kPoplist),
    TYPE("popupmenu", "WIN", kMenuLink), TYPE("pushb", "PBN", kPushb),       TYPE("radio", "RDO", kRadio),
    TYPE("radiog", "RGP", kRadiog),      TYPE("scrollbar", "SBR", kScrollbar), TYPE("scrollbox", "SBX", kScrollbox),
    TYPE("string", "LAB", kString),      TYPE("toolbar", "WIN", kMenuLink),  TYPE("tlist", "TLS", kTlist),
    TYPE("tedit", "TED", kTedit),        TYPE("window", "WIN", kWindow),     TYPE("ws", "WIN", kMenuLink),
};
#undef TYPE
// Kept outside kTypes so that the search in type_row never compares with its null name.
const ObjectType kDefaultType = {nullptr, 0, "CRE", kDefault};

enum class Pass { count, write };

// Both lengths must agree before the bytes are compared, so "menus" (5) does not match "menu" (4).
// An unknown or empty name gives kDefaultType, never null.
const ObjectType *type_row(const char *name, size_t length) {
    for (const ObjectType &t : kTypes)
        if (static_cast<size_t>(t.name_length) == length && std::strncmp(t.name, name, length) == 0) return &t;
    return &kDefaultType;
}

// Never returns null: an unlisted name gets the last row, whose name is null. Callers may read
// kind and code at once, but the name only for kind 3, which just listed rows have.
const AttributeRow *attribute_row(const ObjectType *type, const char *name) {
    const AttributeRow *r = type->attributes;
    for (; r->name != nullptr; ++r)
        if (std::strcmp(r->name, name) == 0) return r;
    return r;
}

// A string node's text in the target set: text/length, nothing (empty) or a failure.
struct Text {
    // Texts up to 1999 bytes and their closing zero fit here; longer ones go to block. text points
    // into one of the two, so a Text is passed by reference: a copy would point into the first one
    // and free its block again.
    char fixed[2000];
    char *block = nullptr;
    char *text = nullptr;
    int32_t length = 0;
    ~Text() { std::free(block); }
};

// False is a failure; an empty string returns true with text null and length 0, so callers test
// the length before they use the text. The source set found is left in c.source_set.
bool read_text(Context &c, rem_node *node, Text &t) {
    int32_t length = 0;
    if (remngsl(c.util, node, nullptr, &length) != 0) return false;
    if (length <= 0) return true;
    char *room = t.fixed;
    if (length >= 2000) {
        t.block = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (t.block == nullptr) {
            show(c, 23);
            return false;
        }
        room = t.block;
    }
    ut_tkstring s{room, 0, 0};
    if (remnls(c.util, node, nullptr, length, &s) != 0) return false;
    room[length] = '\0';
    const ls_handle *source = ls_handle_of_charset(s.charset & 0xFFFF, c.env);
    if (source == nullptr) {
        show(c, 30, {c.parameters[kDataFile]});
        return false;
    }
    c.source_set = *source;
    t.text = room;
    t.length = length;
    if (source->charset == c.target_set.charset) return true;
    c.ratio = ls_conversion_ratio(&c.target_set, source, c.env);
    if (c.ratio <= 0) {
        show(c, 32);
        return false;
    }
    // The ratio is taken as the most bytes one source byte can become: 10 bytes at ratio 3 get
    // room for 30, and one more for the zero.
    const size_t capacity = static_cast<size_t>(length) * static_cast<size_t>(c.ratio);
    char *converted = static_cast<char *>(std::malloc(capacity + 1));
    if (converted == nullptr) {
        show(c, 23);
        return false;
    }
    size_t n = ls_convert(converted, &c.target_set, capacity, room, source, static_cast<size_t>(length), c.env);
    if (n == 0) {
        std::free(converted);
        show(c, 32);
        return false;
    }
    converted[n] = '\0';
    // The converted text goes into fixed if the source was read there and the result fits with its
    // zero; otherwise the new block replaces the old one and t owns it. Either way the source text
    // in room is gone afterwards.
    if (t.block == nullptr && n < 2000) {
        std::memcpy(t.fixed, converted, n + 1);
        std::free(converted);
        t.text = t.fixed;
    } else {
        std::free(t.block);
        t.block = converted;
        t.text = converted;
    }
    t.length = static_cast<int32_t>(n);
    return true;
}

bool write_string(Context &c, const Text &t, const AttributeRow *row, int32_t resource, int32_t index) {
    static char marker[] = "XXX";
    char scratch[12] = {};
    mrv_string_item record{row->code, marker, scratch, resource, index, 0, t.text, t.length, static_cast<int16_t>(c.env_charset_id)};
    mrv_item item{2, &record};
    if (mrv_begin_item(c.data, &item) != 0) {
        show(c, 107);
        return false;
    }
    // CVS is the code for strings of types without a table, so the item carries a type name as
    // well. c.object_type is the resource's type as walk_resource set it, not that of an object
    // nested inside.
    if (std::strcmp(row->code, "CVS") == 0) {
        mrv_attribute attribute{{'C', 'R', 'N', '\0'}, c.object_type};
        mrv_item_attribute(c.data, 1, &attribute);
    }
    if (mrv_end_item(c.data) != 0) {
        show(c, 108);
        return false;
    }
    return true;
}

// A null code opens nothing and still succeeds. The buffer is zeroed and one longer than the copy,
// so a three-letter code still ends in a zero.
bool open_group(Context &c, const char *code) {
    if (code == nullptr) return true;
    char three[4] = {};
    std::strncpy(three, code, 3);
    mrv_item item{1, three};
    return mrv_begin_item(c.data, &item) == 0;
}

bool handle(Context &c, rem_node *parent, rem_node *node, const ObjectType *row, int32_t resource, int32_t &index, int32_t &found,
            Pass pass);

// Passes the parent's row on unchanged; handle() decides for each child whether a new one starts
// there.
bool children(Context &c, rem_node *node, const ObjectType *row, int32_t resource, int32_t &index, int32_t &found, Pass pass) {
    for (rem_node *child = remnfd(c.util, node, "@first"); child != nullptr; child = remnfd(c.util, child, "@next"))
        if (!handle(c, node, child, row, resource, index, found, pass)) return false;
    return true;
}

// Handles one node in one pass. A string is dealt with on the spot; an object or list finds its
// row, counts its subtree and, in the write pass, goes through it again to write. Each nested
// level counts anew, so a deep string is read several times.
bool handle(Context &c, rem_node *parent, rem_node *node, const ObjectType *row, int32_t resource, int32_t &index, int32_t &found,
            Pass pass) {
    char name[33];
    char *name_text = name;
    int32_t name_length = 0;
    if (remnnm(c.util, parent, node, sizeof name, &name_length, &name_text) != 0) return false;
    const int32_t type = remnty(c.util, node, nullptr);
    if (type == REM_TKSTRING) {
        // An object's "type" string names its type: it is never a translator's text.
        const bool names_type = std::strcmp(name, "type") == 0 && remnty(c.util, parent, nullptr) == REM_PLAIN;
        const AttributeRow *a = attribute_row(row, name);
        // names_type matters for tables that do not list "type": in a poplist the last row would
        // otherwise extract it as PLS. It still takes a number: children type, Red and Green get
        // 0, 1 and 2.
        if (a->kind != 1 || names_type) {
            ++index;
            return true;
        }
        Text t;
        if (!read_text(c, node, t)) return false;
        if (t.length > 0) ++found;
        if (pass == Pass::write && t.length > 0 && !write_string(c, t, a, resource, index)) return true;
        ++index;
        return true;
    }
    // Other kinds, C strings among them, get no number, so a "type" kept as a C string does not
    // shift the texts after it.
    if (type != REM_PLAIN && type != REM_LIST) return true;
    const ObjectType *inner = row;
    if (type == REM_PLAIN) {
        // The node's own type wins; without one, a kind 3 name supplies it. Failing both, and for
        // an empty REM_TKSTRING type, the surrounding row carries on.
        rem_node *type_child = remnfd(c.util, node, "type");
        const int32_t type_kind = type_child != nullptr ? remnty(c.util, type_child, nullptr) : 0;
        if (type_child != nullptr && type_kind == REM_TKSTRING) {
            Text t;
            if (!read_text(c, type_child, t)) return false;
            if (t.length > 0) inner = type_row(t.text, static_cast<size_t>(t.length));
        } else if (type_child != nullptr && type_kind == REM_CSTRING) {
            char value[2001];
            int32_t length = 0;
            if (remnlc(c.util, type_child, nullptr, 2000, &length, value) != 0 || length <= 0) return false;
            inner = type_row(value, static_cast<size_t>(length > 2000 ? 2000 : length));
        } else if (type_child == nullptr) {
            const AttributeRow *a = attribute_row(row, name);
            if (a->kind == 3) inner = type_row(a->name, std::strlen(a->name));
        }
    }
    // Counted before any group is opened, so a subtree without texts leaves no empty group behind.
    // inner_index is complete only when inner_found is 0, as a nested subtree with texts does not
    // add its numbers; it is used in that case alone.
    int32_t inner_index = 0, inner_found = 0;
    if (!children(c, node, inner, resource, inner_index, inner_found, Pass::count)) return false;
    if (pass == Pass::count) {
        found += inner_found;
        if (inner_found == 0) index += inner_index;
        return true;
    }
    if (inner_found == 0) {
        index += inner_index;
        return true;
    }
    const char *heading = nullptr;
    // A change of row opens the new type's group, so a window's menu gives MNU. With the row
    // unchanged the attribute decides: a submenu stays in the menu row and opens MNS, while its
    // items, kind 0, open nothing.
    if (inner != row) {
        heading = inner->code;
    } else {
        const AttributeRow *a = attribute_row(row, name);
        if (a->kind != 0) heading = a->code;
    }
    if (heading != nullptr && !open_group(c, heading)) return false;
    if (!children(c, node, inner, resource, index, found, Pass::write)) return false;
    if (heading != nullptr && mrv_end_item(c.data) != 0) {
        show(c, 108);
        return false;
    }
    return true;
}

}  // namespace

// Returns true with nothing written when the resource has no texts. A failure deeper down may have
// shown its own box already, and 105 follows it. c.object_type must be set before the write pass,
// as write_string reads it.
bool walk_resource(Context &c, rem_node *root, rem_node *content, const char *type_name, int32_t resource, int32_t mark) {
    const ObjectType *row = type_row(type_name, std::strlen(type_name));
    std::snprintf(c.object_type, sizeof c.object_type, "%s", type_name);
    int32_t index = 0, found = 0;
    if (!handle(c, root, content, row, resource, index, found, Pass::count)) {
        show(c, 105);
        return false;
    }
    if (found == 0) return true;
    // The count pass may have moved both, and the write pass must number from 0.
    index = 0;
    found = 0;
    if (!open_group(c, row->code)) {
        show(c, 106);
        return false;
    }
    if (!handle(c, root, content, row, resource, index, found, Pass::write)) {
        show(c, 105);
        return false;
    }
    if (mrv_close_to(c.data, mark) != 0) {
        show(c, 110);
        return false;
    }
    return true;
}

// The mark is taken before any group is opened, so the same one serves to close the groups of each
// resource in turn.
bool walk(Context &c) {
    c.types = kTypes;
    int32_t mark = 0;
    if (mrv_mark(c.data, &mark) != 0) {
        show(c, 109);
        return false;
    }
    const int32_t total = remrno(c.util, c.file);
    // Room for one batch; it goes with the limit of 100 given to remrlh, so change both together.
    auto *entries = static_cast<rem_listing *>(remcal(c.util, 15200));
    if (entries == nullptr) {
        show(c, 23);
        return false;
    }
    bool ok = true;
    for (int32_t start = 0; ok && start < total;) {
        const int32_t n = remrlh(c.util, c.file, start, entries, 100);
        // Without this an empty batch would leave start where it is and the loop would not end.
        if (n <= 0) break;
        for (int32_t i = 0; ok && i < n; ++i) {
            const rem_listing &e = entries[i];
            char resource_name[33] = {}, type_name[33] = {};
            std::memcpy(resource_name, e.name, 32);
            std::memcpy(type_name, e.type, 32);
            if (remrgc(c.util, c.file, resource_name, type_name, c.root, "content") != 0) {
                show(c, 104, {resource_name});
                ok = false;
                break;
            }
            rem_node *content = remnfd(c.util, c.root, "content");
            if (content == nullptr) continue;
            ok = walk_resource(c, c.root, content, type_name, e.string_group, mark);
            // Taken away even after a failed walk, so that c.root is clear for the next resource's
            // content.
            if (remndy(c.util, c.root, "content") != 0) ok = false;
        }
        start += n;
    }
    remcfr(c.util, entries);
    return ok;
}

}  // namespace nxpt
