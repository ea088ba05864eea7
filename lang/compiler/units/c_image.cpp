// The C image of a compiled unit: every part of the unit as a constant C array or scalar and
// one exported table of eight pointers that the engine's built-in unit table takes as a unit
// descriptor (tree version, code version, character set, kind, spec position, root, part
// pointers, part sizes). Parts of pointers keep the engine's in-memory records (qrostd.h,
// scmpgc.h); byte parts keep the bytes of the unit image, big-endian; paged parts get a table
// of page pointers, one per 256 bytes, because the engine reads paged parts through one.
//
// Entry point: plipcf.
#include "lurvick.h"
#include "units/units.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

enum : uint32_t { DVN, CVN, CHS, ODID, ROOT, RDIA, BUF, LEN, HEADER_ITEMS };

struct Item {
    const char *name;
    const char *description;
    const char *type;
    bool array, pointer_typed, paged, page_array;
};

const Item kHeader[HEADER_ITEMS] = {
    {"dvn", "diana version", "byte4", false, false, false, false},
    {"cvn", "code version", "byte4", false, false, false, false},
    {"chs", "character set", "byte4", false, false, false, false},
    {"odid", "libunit type", "byte4", false, false, false, false},
    {"root", "compilation root", "byte4", false, false, false, false},
    {"rdia", "root diana rft", "byte4", false, false, false, false},
    {"buf", "buffer pointers", "ptr_t", true, true, false, false},
    {"len", "buffer lengths", "size_t", true, false, false, false},
};

const Item kSegments[BUILTIN_PARTS] = {
    {"don", "depends-on list", "scmudef", true, true, false, false},
    {"ucp", "code stream", "ub1", true, false, false, false},
    {"ukp", "constant pool", "ub1", true, false, false, false},
    {"uep", "entry point", "scmedef", true, true, false, true},
    {"uxp", "external ref", "word", true, false, false, false},
    {"cxp", "external call", "scmxdef", true, false, false, true},
    {"sym", "symbol table", "ub1", true, false, true, false},
    {"nts", "node type", "ub1", true, false, true, true},
    {"at1", "1st attr", "ub1", true, false, true, true},
    {"sco", "src column", "ub1", true, false, true, true},
    {"sln", "src line", "ub1", true, false, true, true},
    {"lis", "list", "ub1", true, false, true, false},
    {"str", "string", "text*", true, true, true, true},
    {"num", "number", "ub1", true, false, true, false},
    {"att", "attribute", "ub1", true, false, true, true},
    {"xat", "external attribute", "ub1", true, false, true, false},
    {"dkp", "diana constant", "ub1", true, false, true, true},
};

constexpr uint32_t kCodeSegments = 6;
// Entries of the string part on one page of the engine's paged parts.
constexpr uint32_t kTextsPerPage = static_cast<uint32_t>(BPH_PAGE) / static_cast<uint32_t>(QRO_PTR);

struct Writer {
    std::string out;
    bool decorate;

    void put(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        out.append(buffer, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
    }

    // A text as a C string literal. Names and texts come from the unit's source, so every
    // byte that could end the literal, start an escape, form a trigraph or leave the line is
    // written as an octal escape: no text can change the program the image is part of.
    void literal(const char *text)
    {
        if (!text) {
            out += "(text *)0,\n";
            return;
        }
        out += "(text *)\"";
        for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
            if (*c < 0x20 || *c >= 0x7F || *c == '"' || *c == '\\' || *c == '?')
                put("\\%03o", *c);
            else
                out += static_cast<char>(*c);
        }
        out += "\",\n";
    }

    const char *decoration(bool pointer) const { return decorate && pointer ? "_PTR" : ""; }

    void open(const Item &item, char prefix, bool page_array = false)
    {
        put("  /* %s  */\n", item.description);
        put("static CONST%s_DATA %s ", decoration(item.pointer_typed || page_array), item.type);
        if (page_array)
            out += "*";
        put("PGC%c_%s", page_array ? 'P' : prefix, item.name);
        out += item.array || page_array ? "[] = {\n\n" : " = ";
    }
    void close_array() { out += "\n};\n\n"; }

    // Bytes as numbers, a line of sixteen at a time, padded with zeros to a multiple of 4.
    void bytes(const Item &item, const std::vector<uint8_t> &data)
    {
        open(item, 'B');
        put("     /* length = %10u */ \n\n", static_cast<unsigned>(data.size()));
        size_t padded = (data.size() + 3) & ~size_t{3};
        for (size_t i = 0; i < padded; ++i) {
            if (i % 16 == 0)
                out += "\n";
            put("%u,", i < data.size() ? data[i] : 0u);
        }
        close_array();
    }

    void page_pointers(const Item &item, size_t elements, size_t per_page)
    {
        open(item, 'P', true);
        for (size_t at = 0; at < elements; at += per_page)
            put("PGCB_%s+%u,\n", item.name, static_cast<unsigned>(at));
        close_array();
    }
};

std::vector<uint8_t> paged_bytes(const paged_part &p)
{
    std::vector<uint8_t> v(p.length);
    for (uint32_t at = 0; at < p.length; ++at)
        v[at] = *bphba(&p, at);
    return v;
}

std::vector<uint8_t> image_bytes(runtime_session *s, const std::function<void(bam_buffer *)> &write)
{
    bam_buffer b;
    bamini(s, &b);
    write(&b);
    std::vector<uint8_t> v(b.start, b.start + bam_offset(&b));
    bam_release(s, &b);
    return v;
}

// An attribute set back to its empty value, by the value type its id has.
void clear_attribute(runtime_session *s, uint32_t node, int32_t attribute)
{
    int32_t slot = ptaa2b(attribute);
    switch (ptatyp(attribute)) {
    case 1: tre_set_list(s, node, 0, slot, attribute); break;
    case 2: tre_set_node(s, node, 0, slot, attribute); break;
    case 3: tre_set_text(s, node, nullptr, slot, attribute); break;
    case 4: tre_set_number(s, node, 0, slot, attribute); break;
    case 5: tre_set_num32(s, node, 0, slot, attribute); break;
    case 6: tre_set_value32(s, node, 0, slot, attribute); break;
    case 7: tre_set_handle(s, node, 0, slot, attribute); break;
    default: break;
    }
}

// Clears the attributes that only the code generator of this compile may read: a unit
// linked into a program keeps none of them.
void clear_code_attributes(runtime_session *s, uint32_t root)
{
    if (!root)
        return;
    ptf_walk *walk = ptfcre(s);
    ptfbeg(s, root, walk, -1, 0, 0);
    for (uint32_t node = ptfnxt(s, root, walk); node; node = ptfnxt(s, node, walk))
        for (int32_t attribute : {static_cast<int32_t>(S_CANDIDATES), static_cast<int32_t>(C_SQL),
                                  static_cast<int32_t>(C_FIXUP)})
            // Only a mark that is there is cleared: a unit loaded from data keeps its tree in
            // read-only pages, which the writer must not touch.
            if (ptg_ot(s, node, attribute) && tregns(s, node, ptaa2b(attribute)) != 0)
                clear_attribute(s, node, attribute);
    ptffre(s, walk);
}

uint32_t position_of(const library_unit *u, int32_t slot)
{
    return slot >= 0 && slot < u->slot_map_length ? static_cast<uint32_t>(u->slot_map[slot]) : 255;
}

void write_image(runtime_session *s, library_unit *u, Writer &w, const char *table_name, bool tree)
{
    auto own_specification = [](const library_unit *body, const library_unit *d) { return plp_own_specification(body, d); };
    clear_code_attributes(s, ptfudp(s, u));
    if (u->dep_count == 0)
        scmado(s, u->slot, u->slot);
    if (!u->slot_map)
        plpido(s, u);

    w.put("  /* %s  */\n", "Quarro unit image: data only, made by the compiler");
    w.out += "#ifndef  QROSTD\n#include <qrostd.h>\n#endif\n\n#ifndef  SCMPGC\n#include <scmpgc.h>\n#endif\n\n";

    bool present[BUILTIN_PARTS] = {};
    std::string extra[BUILTIN_PARTS];  // what the array holds beyond the part's own bytes
    const uint32_t scalars[] = {QRO_TREE_VERSION, QRO_CODE_VERSION, 0, static_cast<uint32_t>(u->kind)};
    for (uint32_t i = DVN; i <= ODID; ++i) {
        w.open(kHeader[i], 'V');
        w.put("%ld;\n\n", static_cast<long>(scalars[i]));
    }

    if (u->dep_count > 0) {
        w.open(kSegments[BUILTIN_DEPS], 'B');
        for (int32_t k = 0; k < u->dep_count; ++k) {
            library_unit *d = k == 0 ? u : qro_unit(s, u->deps[k]);
            const name_record *n = d ? d->name : nullptr;
            w.out += "{\n";
            w.literal(n ? n->name : nullptr);
            w.literal(n ? n->database : nullptr);
            w.literal(n ? n->owner : nullptr);
            // A dependency on a specification is recorded as a request for its body, as the
            // unit image records it, but a body's on its own specification as the request for
            // that specification.
            uint32_t type = n ? n->name_type : 4;
            if (k != 0 && type == 2)
                type = own_specification(u, d) ? 2 : 3;
            w.put("(ub4)%lu, (ub1)%u, (ub1)%u},\n", static_cast<unsigned long>(n ? n->identifier : 0), type,
                  n ? n->level : 0u);
        }
        w.close_array();
        present[BUILTIN_DEPS] = true;
    }

    w.open(kHeader[ROOT], 'V');
    w.put("%ld;\n\n", static_cast<long>(position_of(u, u->spec_slot ? u->spec_slot : u->slot)));

    const flat_part *flats[] = {&u->code, &u->constants};
    for (int i = 0; i < 2; ++i) {
        const flat_part &f = *flats[i];
        if (f.length <= 0 || !f.data)
            continue;
        std::vector<uint8_t> data(f.data, f.data + f.length);
        w.bytes(kSegments[BUILTIN_CODE + i], data);
        present[BUILTIN_CODE + i] = true;
        if (uint32_t pad = (4 - f.length % 4) % 4)
            extra[BUILTIN_CODE + i] = " - " + std::to_string(pad);
    }

    if (u->entry_count > 0) {
        const Item &item = kSegments[BUILTIN_ENTRIES];
        w.open(item, 'B');
        for (int32_t i = 0; i < u->entry_count; ++i) {
            unsigned long offset = u->entries[i] ? u->entries[i]->offset : 0;
            if (present[BUILTIN_CODE])
                w.put("{\n(byte4)%lu, &PGCB_ucp[%lu]},\n", offset, offset);
            else
                w.put("{\n(byte4)%lu, (ub1 *)0},\n", offset);
        }
        w.close_array();
        w.page_pointers(item, static_cast<size_t>(u->entry_count), 1);
        present[BUILTIN_ENTRIES] = true;
    }
    if (u->unit_ref_count > 0) {
        w.open(kSegments[BUILTIN_UNIT_REFS], 'B');
        for (int32_t i = 0; i < u->unit_ref_count; ++i)
            w.put("(word)%u,\n", static_cast<unsigned>(u->unit_refs[i]));
        w.close_array();
        present[BUILTIN_UNIT_REFS] = true;
    }
    if (u->external_count > 0) {
        const Item &item = kSegments[BUILTIN_EXTERNALS];
        w.open(item, 'B');
        for (int32_t i = 0; i < u->external_count; ++i)
            w.put("{(word)%u, (word)%u, (ub1*)0},\n", u->externals[i]->position, u->externals[i]->entry);
        w.close_array();
        w.page_pointers(item, static_cast<size_t>(u->external_count), 1);
        present[BUILTIN_EXTERNALS] = true;
    }

    bool with_tree = tree && u->root;
    w.open(kHeader[RDIA], 'V');
    w.put("%ld;\n\n", static_cast<long>(with_tree ? (u->root & 0xFFFF) : 0));
    if (with_tree) {
        auto byte_part = [&](int index, const std::vector<uint8_t> &data) {
            if (data.empty())
                return;
            const Item &item = kSegments[index];
            w.bytes(item, data);
            if (item.page_array)
                w.page_pointers(item, data.size(), BPH_PAGE);
            present[index] = true;
            if (size_t pad = (4 - data.size() % 4) % 4)
                extra[index] = " - " + std::to_string(pad);
        };
        byte_part(BUILTIN_SYMBOLS, image_bytes(s, [&](bam_buffer *b) { plp_write_symbols(s, b, u); }));
        byte_part(BUILTIN_KINDS, paged_bytes(u->tree[TREE_KINDS]));
        byte_part(BUILTIN_BASES, paged_bytes(u->tree[TREE_BASES]));
        byte_part(BUILTIN_COLUMNS, paged_bytes(u->tree[TREE_COLUMNS]));
        byte_part(BUILTIN_LINES, paged_bytes(u->tree[TREE_LINES]));
        byte_part(BUILTIN_LISTS, image_bytes(s, [&](bam_buffer *b) { plp_write_lists(s, b, u); }));

        const paged_part &texts = u->tree[TREE_TEXTS];
        uint32_t count = bpa_count(&texts);
        if (count > 0) {
            const Item &item = kSegments[BUILTIN_TEXTS];
            w.open(item, 'B');
            w.put("/*%5d */ (text *)0,\n", 0);
            for (uint32_t i = 1; i < count; ++i) {
                w.put("/*%5d */ ", static_cast<int>(i));
                w.literal(static_cast<const char *>(bpa_get_ptr(&texts, i)));
            }
            w.put("/*%5d */ (text *)0 \n", static_cast<int>(count));
            w.close_array();
            w.page_pointers(item, count, kTextsPerPage);
            present[BUILTIN_TEXTS] = true;
            extra[BUILTIN_TEXTS] = " - sizeof(text *)";
        }

        byte_part(BUILTIN_NUMBERS, image_bytes(s, [&](bam_buffer *b) { plp_write_strings(s, b, &u->numbers, true); }));
        byte_part(BUILTIN_VALUES, paged_bytes(u->tree[TREE_VALUES]));
        const paged_part &refs = u->tree[TREE_REFS];
        std::vector<uint8_t> words;
        for (uint32_t i = 0; i < refs.length / 4; ++i) {
            uint32_t v = plp_reference_word(u, i, bpa_get32(&refs, i));
            for (int shift = 24; shift >= 0; shift -= 8)
                words.push_back(static_cast<uint8_t>(v >> shift));
        }
        byte_part(BUILTIN_REFS, words);
        byte_part(BUILTIN_LARGE, paged_bytes(u->tree[TREE_LARGE]));
    }

    uint32_t considered = tree ? static_cast<uint32_t>(BUILTIN_PARTS) : kCodeSegments;
    w.open(kHeader[BUF], 'V');
    for (uint32_t i = 0; i < considered; ++i) {
        if (!present[i]) {
            w.out += "(ptr_t)0,\n";
            continue;
        }
        w.put("(ptr_t)%sPGC%c_%s,\n", kSegments[i].array ? "" : "&", kSegments[i].page_array ? 'P' : 'B',
              kSegments[i].name);
    }
    w.close_array();
    // The arrays of byte parts are padded to whole words and the string part ends in a null
    // entry; the lengths are those of the unit's own parts, which the engine takes as they come.
    w.open(kHeader[LEN], 'V');
    for (uint32_t i = 0; i < considered; ++i) {
        if (!present[i])
            w.out += "(size_t)0,\n";
        else
            w.put("sizeof(PGCB_%s)%s,\n", kSegments[i].name, extra[i].c_str());
    }
    w.close_array();

    w.put("externdef CONST_%sDATA ptr_t %s[] = {\n\n", w.decorate ? "PTR_" : "", table_name);
    for (uint32_t i = DVN; i <= RDIA; ++i)
        w.put("(ptr_t)&PGCV_%s,\n", kHeader[i].name);
    w.put("(ptr_t)PGCV_%s,\n", kHeader[BUF].name);
    w.put("(ptr_t)PGCV_%s,\n", kHeader[LEN].name);
    w.out += "\n};\n\n";
    w.put("  /* %s  */\n", "  eof  ");
}

// The table's name becomes a C identifier of the program; nothing else may pass.
bool is_identifier(const char *name)
{
    if (!name || !*name || (*name >= '0' && *name <= '9'))
        return false;
    for (const char *c = name; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

}  // namespace

int32_t plipcf(runtime_session *s, void *, library_unit *u, FILE *file, const char *table_name, int32_t flags)
{
    if (!file || !is_identifier(table_name))
        return 1;
    Writer w;
    w.decorate = !(flags & PLIPCF_PLAIN);
    int32_t r = qro_guarded(s, 1, [&]() -> int32_t {
        if (!u)
            pppjmp(s, PCI_CHECK_NO_UNIT);
        write_image(s, u, w, table_name, flags & PLIPCF_TREE);
        return 0;
    });
    if (r == 0)
        std::fwrite(w.out.data(), 1, w.out.size(), file);
    return r;
}
