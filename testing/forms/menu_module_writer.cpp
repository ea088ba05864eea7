// Menu module files for tests, laid out as menu_module_writer.h says.
#include "forms/menu_module_writer.h"

#include <algorithm>
#include <map>

module_writer menu_module(const menu_module_desc &desc)
{
    module_writer w;
    const uint32_t root = w.add_piece(), rec = w.add_piece(), txt = w.add_piece();
    auto ref = [](uint32_t piece, uint32_t offset) { return module_writer::reference(piece, offset); };
    auto text = [&](const std::string &t) { return t.empty() ? 0u : ref(txt, w.append_text(txt, t)); };
    w.append_zeros(txt, 4);  // no text at offset 0
    w.append_zeros(root, 64);
    w.append_zeros(rec, 4);  // no record at offset 0
    const uint32_t module = w.append_zeros(rec, 60);
    const uint32_t counts = w.append_zeros(rec, 8);
    const uint32_t start = w.append_zeros(rec, 12);
    uint32_t nodes = 0;
    for (const menu_desc &m : desc.menus) nodes += uint32_t(m.entries.size());
    w.put_word(rec, counts, uint32_t(desc.menus.size()));
    w.put_word(rec, counts + 4, nodes);
    w.put_word(rec, start + 8, text(desc.start_menu));
    const uint32_t roles = w.append_zeros(rec, desc.roles.size() * 31 + 1);
    for (size_t i = 0; i < desc.roles.size(); ++i)
        for (size_t k = 0; k < desc.roles[i].size() && k < 30; ++k) w.pieces[rec][roles + i * 31 + k] = uint8_t(desc.roles[i][k]);
    const uint32_t elements = w.append_zeros(rec, (desc.menus.size() + 1) * 84);
    const uint32_t node_base = w.append_zeros(rec, (nodes + 1) * 236);
    w.put_word(rec, module + 4, ref(rec, elements));
    w.put_word(rec, module + 8, ref(rec, node_base));
    w.put_word(rec, module + 12, desc.roles.empty() ? 0 : ref(rec, roles));
    w.put_word(rec, module + 16, uint32_t(desc.roles.size()));
    std::map<std::string, uint32_t> element_of;
    for (size_t k = 0; k < desc.menus.size(); ++k) element_of[desc.menus[k].name] = elements + uint32_t(k) * 84;

    // Command menus and their entries.
    uint32_t previous_menu = 0, first_menu = 0, node = 0;
    for (size_t k = 0; k < desc.menus.size(); ++k) {
        const menu_desc &m = desc.menus[k];
        const uint32_t cm = w.append_zeros(rec, 40);
        if (previous_menu) w.put_word(rec, previous_menu, ref(rec, cm));
        else first_menu = cm;
        previous_menu = cm;
        w.put_word(rec, cm + 8, text(m.name));
        w.put_word(rec, cm + 12, text(m.title));
        w.put_word(rec, cm + 24, text(m.params));
        w.put_word(rec, cm + 28, uint32_t(m.entries.size()));
        const uint32_t element = elements + uint32_t(k) * 84;
        if (k + 1 < desc.menus.size()) w.put_word(rec, element + 4, ref(rec, element + 84));
        if (!m.entries.empty()) w.put_word(rec, element + 8, ref(rec, node_base + node * 236));
        w.put_word(rec, element + 12, ref(rec, cm));
        for (size_t c = 0; c < m.name.size() && c < 60; ++c) w.pieces[rec][element + 16 + c] = uint8_t(m.name[c]);
        uint32_t previous_entry = 0;
        for (size_t e = 0; e < m.entries.size(); ++e, ++node) {
            const menu_entry_desc &s = m.entries[e];
            const uint32_t ce = w.append_zeros(rec, 48);
            w.put_word(rec, previous_entry ? previous_entry + 4 : cm + 4, ref(rec, ce));
            previous_entry = ce;
            w.put_word(rec, ce + 8, text(s.label));
            w.put_word(rec, ce + 12, text(s.command));
            w.put_word(rec, ce + 36, uint32_t(s.command_kind));
            if (!s.code.empty()) w.put_word(rec, ce + 24, ref(txt, w.append(txt, s.code.data(), s.code.size())));
            if (!s.help.empty()) {
                w.put_word(rec, ce + 16, text(s.help));
                w.put_word(rec, ce + 40, 1);
            }
            const uint32_t n = node_base + node * 236;
            if (s.shown_without_privilege) {
                const uint32_t cell = w.append_zeros(rec, 8);
                w.put_word(rec, cell + 4, 1);
                w.put_word(rec, n, ref(rec, cell));
            }
            if (e + 1 < m.entries.size()) w.put_word(rec, n + 4, ref(rec, n + 236));
            if (e > 0) w.put_word(rec, n + 8, ref(rec, n - 236));
            w.put_word(rec, n + 12, ref(rec, element));
            if (!s.submenu.empty()) w.put_word(rec, n + 16, ref(rec, element_of.at(s.submenu)));
            w.put_word(rec, n + 20, ref(rec, ce));
            if (s.kind == 2) w.put_word(rec, n + 28, text(s.group));
            if (!s.roles.empty()) w.put_word(rec, n + 36, text(std::string(s.roles.begin(), s.roles.end())));
            for (size_t c = 0; c < s.name.size() && c < 50; ++c) w.pieces[rec][n + 40 + c] = uint8_t(s.name[c]);
            for (size_t c = 0; c < s.label.size() && c < 50; ++c) w.pieces[rec][n + 91 + c] = uint8_t(s.label[c]);
            w.put_word(rec, n + 216, uint32_t(e + 1));
            w.put_word(rec, n + 220, node + 1);
            w.put_word(rec, n + 228, s.kind);
            w.put_word(rec, n + 232, s.access_key);
        }
    }
    // Parameters.
    uint32_t previous_param = 0, first_param = 0;
    for (const menu_param_desc &p : desc.params) {
        const uint32_t pr = w.append_zeros(rec, 32);
        const uint32_t cell = w.append_zeros(rec, 12);
        if (previous_param) w.put_word(rec, previous_param + 4, ref(rec, pr));
        else first_param = pr;
        previous_param = pr;
        w.put_word(rec, cell, text(p.value));
        w.put_word(rec, pr, ref(rec, cell));
        w.put_word(rec, pr + 8, text(p.name));
        w.put_word(rec, pr + 12, text(p.hint));
        w.put_word(rec, pr + 16, text(p.prompt));
        for (size_t i = 0; i < 5 && i < p.flags.size(); ++i) w.pieces[rec][pr + 20 + i] = uint8_t(p.flags[i]);
        w.put_word(rec, pr + 28, p.length);
    }
    w.put_word(root, 0, ref(rec, module));
    w.put_word(root, 4, first_menu ? ref(rec, first_menu) : 0);
    w.put_word(root, 8, first_param ? ref(rec, first_param) : 0);
    w.put_word(root, 20, ref(rec, counts));
    w.put_word(root, 24, ref(rec, start));
    if (!desc.startup.empty()) w.put_word(root, 32, ref(txt, w.append(txt, desc.startup.data(), desc.startup.size())));
    w.put_word(root, 48, desc.sharing);
    w.put_word(root, 52, desc.role_security);
    // The bind table from root word 3: one block of seven-word rows {target, kind, datatype,
    // maximum, access, number, value record}.
    if (!desc.binds.empty()) {
        const uint32_t rows = w.append_zeros(rec, 28 * desc.binds.size());
        int32_t highest = 0;
        for (size_t k = 0; k < desc.binds.size(); ++k) {
            const form_bind_desc &b = desc.binds[k];
            const uint32_t at = rows + 28 * uint32_t(k);
            w.put_word(rec, at, b.kind == 2 ? uint32_t(std::stoul(b.target)) : text(b.target));
            w.put_word(rec, at + 4, uint32_t(b.kind));
            w.put_word(rec, at + 8, b.datatype);
            w.put_word(rec, at + 12, b.maximum);
            w.put_word(rec, at + 16, b.access);
            w.put_word(rec, at + 20, uint32_t(b.number));
            highest = std::max(highest, b.number);
        }
        const uint32_t block = w.append_zeros(rec, 16);
        w.put_word(rec, block, uint32_t(desc.binds.size()));
        w.put_word(rec, block + 4, ref(rec, rows));
        w.put_word(rec, block + 8, uint32_t(highest));
        w.put_word(root, 12, ref(rec, block));
    }
    // Program units: four-word records {next, name, spare, information} from root word 4,
    // the information {spare, encoded image, unit}.
    uint32_t previous_unit = 0;
    for (const form_unit_desc &u : desc.units) {
        const uint32_t image = w.append(txt, u.code.data(), u.code.size());
        const uint32_t info = w.append_zeros(rec, 12);
        w.put_word(rec, info + 4, ref(txt, image));
        const uint32_t at = w.append_zeros(rec, 16);
        w.put_word(rec, at + 4, text(u.name));
        w.put_word(rec, at + 12, ref(rec, info));
        if (previous_unit)
            w.put_word(rec, previous_unit, ref(rec, at));
        else
            w.put_word(root, 16, ref(rec, at));
        previous_unit = at;
    }
    return w;
}
