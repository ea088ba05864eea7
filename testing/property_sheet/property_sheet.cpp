// property_sheet: a property inspector in a window of its own, for a person or a test to edit.
// The rows come from a row description file, or are the host's own when none is named; every
// value the inspector's owner hears edited is written as a line, flushed at once, to standard
// output or to the file after -o. Closing the window ends the program (status 0).
//
//   property_sheet [-o FILE] [ROWS]
//
// A row description file has one row a line, its fields separated by tabs; blank lines and
// lines beginning with "#" are passed over:
//   category NAME                 a category; the rows after it are its properties
//   text     NAME VALUE           a property edited in a text field
//   list     NAME VALUE CHOICES   a property chosen from a pop list (CHOICES separated by "|";
//                                 VALUE is one of them)
//   combo    NAME VALUE CHOICES   a property chosen from a combo box or typed into it
// An edited text row gives "NAME<tab>TEXT", a list or combo row "NAME<tab>TEXT<tab>INDEX"
// (the chosen entry's index, -1 for a typed text).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dostrim.h"

namespace {

struct row {
    uint8_t kind = 2;     // 1 category, 2 property
    uint8_t editor = 1;   // 1 text field, 2 pop list, 3 combo box
    std::string name, value;
    std::vector<std::string> choices;
    std::vector<ui_string> strings;   // the choices as the inspector takes them
};

const char *const built_in[] = {
    "category\tGeneral",
    "text\tName\tEMP",
    "text\tWidth\t80",
    "list\tAlignment\tLeft\tLeft|Center|Right",
    "category\tFont",
    "combo\tFace\tCourier\tArial|Courier|Times",
    "text\tSize\t10",
};

std::vector<std::string> split(const std::string &line, char at)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t to; (to = line.find(at, from)) != std::string::npos; from = to + 1)
        parts.push_back(line.substr(from, to - from));
    parts.push_back(line.substr(from));
    return parts;
}

// One row from a line of the description; false (with the reason) for a line it cannot take.
bool parse(const std::string &line, row &r, std::string &why)
{
    const std::vector<std::string> f = split(line, '\t');
    const std::string &kind = f[0];
    if (kind == "category" && f.size() == 2) {
        r.kind = 1;
        r.editor = 0;
        r.name = f[1];
        return true;
    }
    if (kind == "text" && f.size() == 3) {
        r.name = f[1];
        r.value = f[2];
        return true;
    }
    if ((kind == "list" || kind == "combo") && f.size() == 4) {
        r.editor = kind == "list" ? 2 : 3;
        r.name = f[1];
        r.value = f[2];
        r.choices = split(f[3], '|');
        bool known = false;
        for (const std::string &c : r.choices)
            known = known || c == r.value;
        if (!known && r.editor == 2) {
            why = "the value is none of the choices";
            return false;
        }
        return true;
    }
    why = "not a row (category NAME, text NAME VALUE, list or combo NAME VALUE CHOICES)";
    return false;
}

struct host {
    ut_context *ctx = utcnc();
    ui_window *window = nullptr;
    ui_view *outliner = nullptr;
    ucpi_inspector *inspector = nullptr;
    std::vector<std::unique_ptr<row>> rows;   // a row's key is its place here plus one
    FILE *out = stdout;

    static int owner(ut_context *context, ucpi_note *note, intptr_t data)
    {
        auto *h = reinterpret_cast<host *>(data);
        if (note->reason != 6)
            return 0;
        vusk_node *node = static_cast<vusk_node **>(note->data)[0];
        const int32_t key = ucpirgn(context, h->inspector, node);
        if (key < 1 || size_t(key) > h->rows.size())
            return 0;
        const row &r = *h->rows[size_t(key) - 1];
        const char *text = reinterpret_cast<const char *>(note->second);
        if (r.editor == 1)
            std::fprintf(h->out, "%s\t%s\n", r.name.c_str(), text ? text : "");
        else
            std::fprintf(h->out, "%s\t%s\t%ld\n", r.name.c_str(), text ? text : "", long(note->third));
        std::fflush(h->out);
        // The sheet shows what was taken.
        ucpirsv(context, h->inspector, node, text);
        return 0;
    }

    static int window_events(ut_context *context, ui_event *event, void *)
    {
        if (event->word[0] == UIEV_WIN_CLOSED) {
            uiwsqu(context);
            return 1;
        }
        return 0;
    }

    bool open()
    {
        if (ssuiapst(0x400000, 0, 1) != 0 || uiapst(ctx, nullptr) != 0 || uiwsst(ctx, nullptr) != 0)
            return false;
        window = uiwnzCreateDialog(ctx, "Properties", 360, 260);
        if (!window)
            return false;
        uiwnzSetCallback(window, window_events, this);
        ui_view_attrs base{};
        base.mask = UIVA_POSITION | UIVA_SIZE;
        base.width = 360;
        base.height = 260;
        outliner = vuskc(ctx, uiwngc(ctx, window), &base, nullptr);
        if (!outliner)
            return false;
        uivwmp(ctx, outliner);
        ucpi_attrs a{};
        a.mask = 0x8 | 0x10;
        a.owner = owner;
        a.owner_data = reinterpret_cast<intptr_t>(this);
        inspector = ucpic(ctx, outliner, &a);
        if (!inspector)
            return false;
        std::vector<ucpi_row_desc> sheet;
        for (size_t i = 0; i < rows.size(); ++i) {
            row &r = *rows[i];
            ucpi_row_desc d{};
            d.mask = 0x1 | 0x4 | 0x8;
            d.kind = r.kind;
            d.name = r.name.c_str();
            d.key = int32_t(i + 1);
            if (r.kind == 2) {
                d.mask |= 0x10 | 0x40;
                d.editor = r.editor;
                d.value = r.value.c_str();
            }
            if (!r.choices.empty()) {
                for (std::string &c : r.choices)
                    r.strings.push_back(ui_string{c.data(), int32_t(c.size()), 0});
                d.mask |= 0x200 | 0x400;
                d.values = r.strings.data();
                d.value_count = int32_t(r.strings.size());
                d.value_index = -1;
                for (size_t c = 0; c < r.choices.size(); ++c)
                    if (r.choices[c] == r.value)
                        d.value_index = int32_t(c);
            }
            sheet.push_back(d);
        }
        vusk_node *root = ucpirct(ctx, inspector, sheet.data(), int32_t(sheet.size()), 1);
        if (!root || ucpisr(ctx, inspector, root) != 0)
            return false;
        for (vusk_node *c = ucpirgr(ctx, inspector, root, 0, 0); c; c = ucpirgr(ctx, inspector, c, 3, 0))
            ucpirse(ctx, inspector, c, 1);
        return uiwnsh(ctx, window) == 0;
    }

    ~host()
    {
        if (window) {
            uiwnd(ctx, window);
            int quit = 0;
            uiwsrnb(ctx, &quit);
        }
        uiwssh(ctx);
        uiapsh(ctx);
        utcnd(ctx);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    const char *output = nullptr, *description = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (argv[i][0] != '-' && !description)
            description = argv[i];
        else {
            std::fprintf(stderr, "usage: property_sheet [-o FILE] [ROWS]\n");
            return 2;
        }
    }
    std::vector<std::string> lines;
    if (description) {
        std::ifstream in(description);
        if (!in) {
            std::fprintf(stderr, "property_sheet: cannot read %s\n", description);
            return 1;
        }
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    } else {
        lines.assign(std::begin(built_in), std::end(built_in));
    }
    host h;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string &line = lines[n];
        if (line.empty() || line[0] == '#')
            continue;
        auto r = std::make_unique<row>();
        std::string why;
        if (!parse(line, *r, why)) {
            std::fprintf(stderr, "property_sheet: %s:%zu: %s\n", description, n + 1, why.c_str());
            return 1;
        }
        h.rows.push_back(std::move(r));
    }
    if (h.rows.empty()) {
        std::fprintf(stderr, "property_sheet: %s holds no rows\n", description ? description : "the sheet");
        return 1;
    }
    if (output && !(h.out = std::fopen(output, "w"))) {
        std::fprintf(stderr, "property_sheet: cannot write %s\n", output);
        return 1;
    }
    if (!h.open()) {
        std::fprintf(stderr, "property_sheet: the window cannot be made\n");
        return 1;
    }
    uiwsru(h.ctx);
    if (h.out != stdout)
        std::fclose(h.out);
    return 0;
}
