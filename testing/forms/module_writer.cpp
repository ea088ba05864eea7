// The test module writer: pieces in memory, the header through the runtime's header writer.
#include "module_writer.h"

#include <cstdio>
#include <cstring>

#include "sif.h"

module_writer::module_writer() { pieces.resize(1); }

uint32_t module_writer::add_piece()
{
    pieces.emplace_back();
    return uint32_t(pieces.size() - 1);
}

uint32_t module_writer::append(uint32_t piece, const void *bytes, size_t count)
{
    auto &p = pieces.at(piece);
    const uint32_t offset = uint32_t(p.size());
    const auto *b = static_cast<const unsigned char *>(bytes);
    p.insert(p.end(), b, b + count);
    return offset;
}

uint32_t module_writer::append_zeros(uint32_t piece, size_t count)
{
    std::vector<unsigned char> zeros(count);
    return append(piece, zeros.data(), count);
}

uint32_t module_writer::append_text(uint32_t piece, const std::string &text)
{
    return append(piece, text.c_str(), text.size() + 1);
}

void module_writer::put_word(uint32_t piece, uint32_t offset, uint32_t value)
{
    auto &p = pieces.at(piece);
    for (int i = 0; i < 4; ++i) p.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
}

module_writer &module_writer::form(const form_spec &spec)
{
    while (pieces.size() < 3) add_piece();
    const uint32_t record = append_zeros(1, 0xB0);
    const uint32_t instance = append_zeros(1, 0x40);
    put_word(1, record + 0x00, reference(1, instance));
    put_word(1, record + 0x04, reference(2, append_text(2, spec.name)));
    put_word(1, record + 0x5C, spec.validation_unit);
    put_word(1, instance + 0x08, 2);
    if (!spec.user_triggers.empty()) {
        uint32_t first = 0;
        for (size_t i = 0; i < spec.user_triggers.size(); ++i) {
            char slot[31] = {};
            std::snprintf(slot, sizeof slot, "%s", spec.user_triggers[i].c_str());
            const uint32_t at = append(2, slot, sizeof slot);
            if (i == 0) first = at;
        }
        put_word(1, record + 0x74, reference(2, first));
        put_word(1, record + 0x78, uint32_t(spec.user_triggers.size()));
    }
    if (!spec.charset.empty()) put_word(1, record + 0x9C, reference(2, append_text(2, spec.charset)));
    // Trigger lists: a ring of seven-word holders in piece 1, trigger records of seven words.
    std::vector<uint32_t> holders;
    for (const form_trigger_list_spec &list : spec.trigger_lists) {
        std::vector<uint32_t> triggers;
        for (const form_trigger_spec &t : list.triggers) {
            const uint32_t at = append_zeros(1, 28);
            put_word(1, at, reference(2, append_text(2, "trigger")));
            put_word(1, at + 4, reference(2, append_text(2, t.body)));
            put_word(1, at + 12, uint32_t(t.kind));
            put_word(1, at + 16, t.flags);
            triggers.push_back(at);
        }
        const uint32_t array = append_zeros(1, 4 * triggers.size());
        for (size_t i = 0; i < triggers.size(); ++i) put_word(1, array + 4 * uint32_t(i), reference(1, triggers[i]));
        const uint32_t holder = append_zeros(1, 28);
        if (!list.block.empty()) put_word(1, holder + 4, reference(2, append_text(2, list.block)));
        if (!list.item.empty()) put_word(1, holder + 8, reference(2, append_text(2, list.item)));
        put_word(1, holder + 16, reference(1, array));
        put_word(1, holder + 20, uint32_t(triggers.size()));
        holders.push_back(holder);
    }
    for (size_t i = 0; i < holders.size(); ++i)
        put_word(1, holders[i], reference(1, holders[(i + 1) % holders.size()]));
    if (!holders.empty()) put_word(1, record + 0xA4, reference(1, holders[0]));
    // Parameters: name, name length, datatype, maximum, default value, next, set cell.
    uint32_t link_piece = 1, link_offset = record + 0x50;
    for (const form_parameter_spec &p : spec.parameters) {
        const uint32_t name = append(2, p.name.data(), p.name.size());
        const uint32_t set = append_zeros(1, 4);
        const uint32_t at = append_zeros(1, 28);
        put_word(1, at, reference(2, name));
        put_word(1, at + 4, uint32_t(p.name.size()));
        put_word(1, at + 8, p.datatype);
        put_word(1, at + 12, p.maximum);
        put_word(1, at + 24, reference(1, set));
        put_word(link_piece, link_offset, reference(1, at));
        link_offset = at + 20;
    }
    return *this;
}

std::vector<unsigned char> module_writer::bytes(uint32_t type, uint32_t version) const
{
    sif_header header;
    sif_header_init(&header, type, version);
    sif_header_set_word(&header, 7, piece_count_word >= 0 ? uint32_t(piece_count_word) : uint32_t(pieces.size() - 1));
    for (size_t i = 0; i < pieces.size() && i < SIF_MAX_PIECES; ++i)
        sif_header_set_piece_size(&header, uint32_t(i), uint32_t(pieces[i].size()));
    for (auto [piece, size] : size_overrides) sif_header_set_piece_size(&header, piece, size);
    FILE *memory = std::tmpfile();
    std::vector<unsigned char> out;
    if (!memory) return out;
    sif_header_write(&header, memory);
    for (const auto &p : pieces)
        if (!p.empty()) std::fwrite(p.data(), 1, p.size(), memory);
    out.resize(size_t(std::ftell(memory)));
    std::rewind(memory);
    if (std::fread(out.data(), 1, out.size(), memory) != out.size()) out.clear();
    std::fclose(memory);
    return out;
}

std::string module_writer::write(const std::string &path, uint32_t type, uint32_t version) const
{
    const auto data = bytes(type, version);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return path;
}
