// A stand-in of the graphics batch program that runs in the report's process: it takes the
// keyword arguments of the call (a quoted value ends at a quote that is not doubled), reads the
// rows of every query the call names through the run's data callbacks, and draws one bar per
// row, its height in proportion to the row's last column, in the run's graphics context. A document named
// "warn" hands back its drawing with a warning; one named "none" hands back nothing.
#include "graphics_batch.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cstdio>

#include "display_service.h"
#include "hfk_objects.h"
#include "jorvane.h"

namespace {

zb20_call last;

bool failed(vg_status s)
{
    return s >= 0xC0000000u;
}

// "NAME=value" or "NAME='value'" with doubled quotes inside.
std::pair<std::string, std::string> keyword(const char *text)
{
    const char *eq = std::strchr(text, '=');
    if (!eq)
        return {text, ""};
    std::string name(text, eq), value;
    const char *v = eq + 1;
    if (*v != '\'')
        return {name, v};
    for (++v; *v; ++v) {
        if (*v == '\'') {
            if (v[1] != '\'')
                break;
            ++v;
        }
        value += *v;
    }
    return {name, value};
}

// The query names of "(name1,value1,name2,value2)".
std::vector<std::string> queries(const std::string &list)
{
    std::vector<std::string> names;
    std::string inner = list.size() >= 2 ? list.substr(1, list.size() - 2) : "";
    size_t at = 0;
    for (int i = 0; at <= inner.size(); ++i) {
        size_t comma = inner.find(',', at);
        std::string part = inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (i % 2 == 0 && !part.empty())
            names.push_back(part);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return names;
}

// Every row of one query, as texts.
void read_rows(const nnip_provider *cb, const std::string &query, std::vector<std::vector<std::string>> &rows)
{
    uint16_t columns = 0;
    for (uint16_t c = 1; c <= 16; ++c) {
        uint32_t length = 0;
        uint8_t type = 0, first = 0, second = 0;
        char name[64];
        uint32_t name_length = sizeof name;
        const uint32_t r = uint32_t(cb->describe_one(cb->user, query.c_str(), c, &length, &type, name, &name_length,
                                                     &first, &second));
        last.answers.push_back(r);
        if (r)
            break;
        columns = c;
    }
    if (!columns)
        return;
    std::vector<std::vector<char>> storage(columns, std::vector<char>(256));
    std::vector<void *> buffers(columns);
    std::vector<uint32_t> sizes(columns, 256), lengths(columns);
    std::vector<int8_t> nulls(columns);
    for (uint16_t c = 0; c < columns; ++c)
        buffers[c] = storage[c].data();
    for (;;) {
        const uint32_t r = uint32_t(cb->fetch_one(cb->user, query.c_str(), 0, columns, sizes.data(), nullptr,
                                                  buffers.data(), lengths.data(), nulls.data()));
        if (r) {
            last.answers.push_back(r);
            return;
        }
        std::vector<std::string> row;
        for (uint16_t c = 0; c < columns; ++c)
            row.push_back(nulls[c] ? std::string() : std::string(storage[c].data(), lengths[c]));
        rows.push_back(row);
    }
}

vg_object *bars(vg_context *ctx, const std::vector<std::vector<std::string>> &rows)
{
    vgob_record g{};
    g.mask = 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
    g.cls = VG_CLASS_GROUP;
    g.flag[3] = g.flag[4] = 1;
    vg_object *group = nullptr;
    if (failed(vgobcr(ctx, &group, &g)) || !group)
        return nullptr;
    // The tallest bar is ZB20_TALLEST high, the others in proportion to their values.
    double highest = 0;
    for (const auto &row : rows)
        highest = std::max(highest, row.empty() ? 0.0 : std::atof(row.back().c_str()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const double v = std::atof(rows[i].back().c_str());
        const int32_t h = highest > 0 ? std::max(1, int32_t(v / highest * ZB20_TALLEST + 0.5)) : 1;
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        r.header.mask = 0x1 | 0x10 | 0x20 | 0x80;
        r.header.line_width = 0;
        r.header.edge_pattern = 255;
        r.header.fill_colour = 2;  // red in the report's colours
        r.header.fill_pattern = 1;
        r.mask = 0x1;
        // Side by side, a bar's width apart, standing on one base line.
        r.box = {int32_t(i) * 2 * ZB20_BAR_WIDTH, ZB20_TALLEST - h, ZB20_BAR_WIDTH, h};
        vg_object *rect = nullptr;
        if (failed(ctx->util.classes[VG_CLASS_RECTANGLE].cr(ctx, &rect, &r)) || !rect ||
            failed(vgogsa(ctx, group, &rect, 1, 0))) {
            vg_destroy(ctx, group);
            return nullptr;
        }
    }
    return group;
}

}  // namespace

const zb20_call &zb20_last_call()
{
    return last;
}

extern "C" int32_t zb20batchinit(int32_t argc, char **argv, const nnip_provider *callbacks,
                                 svc_display_state *state)
{
    last = zb20_call{};
    std::string document;
    std::vector<std::string> names;
    for (int32_t i = 0; i < argc; ++i) {
        auto kv = keyword(argv[i]);
        if (kv.first == "OPENFILE" || kv.first == "OPENSTORED")
            document = kv.second;
        if (kv.first == "QUERIES")
            names = queries(kv.second);
        last.arguments.push_back(kv);
    }
    for (const std::string &q : names)
        read_rows(callbacks, q, last.rows);
    if (!state)
        return 0;
    if (document == "none")
        return 0;
    if (document == "warn") {
        state->warning = 1;
        std::snprintf(state->text, sizeof state->text, "%s", "some rows were left out");
    }
    state->drawing = state->graphics ? bars(state->graphics, last.rows) : nullptr;
    return 0;
}
