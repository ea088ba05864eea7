// hasquel_resources FILE: puts the editor's messages and the import and export dialog windows
// into the library's resource file "vgi" (made first when missing). The windows are built
// with the toolkit, headless, and saved through the resource manager, so that vgibsh loads
// them by name as the resource manager wrote them.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kolvane.h"
#include "rem.h"
#include "rem_ui.h"
#include "ut_context.h"

namespace {

struct message {
    const char *name, *text;
};

const message kMessages[] = {
    {"ok", "OK"},
    {"cancel", "Cancel"},
    {"db", "Database"},
    {"vgianodb", "Type the name of the drawing in the database."},
    {"vgianofl", "Type the name of the file."},
    {"vgiasv", "A drawing of that name is already stored. Replace it?"},
    {"vgiadf", "The file already exists. Replace it?"},
    {"vgiaextn", "The drawing lies beyond the drawing limits and cannot be used."},
    {"vgiaexty", "The drawing lies beyond the drawing limits. Use it anyway?"},
    {"vgiaquit", "Leave the graphics editor?"},
    {"vgiazero", "The value must not be 0."},
    {"vgianonu", "Type a number."},
    {"vgiadaly", "The active layer cannot be deleted."},
    {"vgiadsly", "The only layer cannot be deleted."},
    {"vgianobj", "No object of that name is in the active layer."},
};

enum kind { LABEL, RADIO, POP, FIELD, BUTTON, CHECK, LIST };

struct control {
    kind k;
    const char *name, *text;
    int16_t x, y, w;
};

// One layout serves both dialogs: the destination, the file part, the database part, the
// options of the one or the other and the two buttons.
const control kImportExport[] = {
    {RADIO, "df", "File", 10, 10, 120},       {RADIO, "dd", "Database", 10, 130, 120},
    {LABEL, "flb", "Format:", 30, 40, 60},    {POP, "fd", "Drawing|Metafile", 95, 38, 160},
    {FIELD, "nf", nullptr, 30, 70, 225},      {BUTTON, "bf", "Browse...", 265, 68, 90},
    {RADIO, "c16", "16-bit", 30, 100, 90},    {RADIO, "c32", "32-bit", 130, 100, 90},
    {FIELD, "nd", nullptr, 30, 160, 225},     {BUTTON, "bd", "Browse...", 265, 158, 90},
    {CHECK, "ial", "Into the active layer", 10, 195, 200},
    {CHECK, "ncp", "Use the drawing's colours", 10, 220, 200},
    {CHECK, "fen", "Embed fonts", 220, 195, 140}, {CHECK, "clb", "Keep colours", 220, 220, 140},
    {POP, "icomp", "", 220, 245, 140},
    {BUTTON, "ok", "OK", 170, 280, 90},       {BUTTON, "cancel", "Cancel", 265, 280, 90},
};

const control kListSelection[] = {
    {LIST, "t", nullptr, 10, 10, 250},
    {BUTTON, "ok", "OK", 270, 10, 90},
    {BUTTON, "cancel", "Cancel", 270, 40, 90},
    {BUTTON, "help", "Help", 270, 70, 90},
};

const control kNameQuery[] = {
    {LABEL, "nlb", "Name:", 10, 12, 50},
    {FIELD, "name", nullptr, 65, 10, 200},
    {BUTTON, "select", "Select", 275, 10, 90},
    {BUTTON, "deselect", "Deselect", 275, 40, 90},
    {BUTTON, "help", "Help", 275, 70, 90},
};

ui_string text(const char *t) { return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0}; }

ui_window *dialog(ut_context *tk, const char *title, const control *controls, size_t n) {
    ui_window_attrs wa{};
    wa.mask = 0x1 | 0x4 | 0x20 | 0x200;
    wa.kind = 3;
    wa.modality = 2;
    wa.width = 370;
    wa.height = 320;
    wa.title = text(title);
    ui_window *w = uiwnc(tk, &wa);
    if (!w)
        return nullptr;
    ui_view *content = uiwngc(tk, w);
    for (size_t i = 0; i < n; ++i) {
        const control &c = controls[i];
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.x = c.x, va.y = c.y, va.width = c.w, va.height = c.k == LIST ? 200 : 24;
        ui_view *v = nullptr;
        switch (c.k) {
        case LABEL: {
            ui_label_attrs a{};
            a.mask = 0x2;
            a.label = text(c.text);
            v = uilbc(tk, content, &va, &a);
            break;
        }
        case RADIO: {
            ui_radio_attrs a{};
            a.mask = 0x1;
            a.label = text(c.text);
            v = uirdc(tk, content, &va, &a);
            break;
        }
        case POP: {
            ui_string items[4];
            int32_t count = 0;
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%s", c.text);
            for (char *p = buffer; *p && count < 4;) {
                char *bar = std::strchr(p, '|');
                if (bar)
                    *bar = '\0';
                items[count++] = text(p);
                p = bar ? bar + 1 : p + std::strlen(p);
            }
            ui_poplist_attrs a{};
            a.mask = count ? 0x1 : 0;
            a.itemcnt = count;
            a.items = items;
            v = uiplc(tk, content, &va, &a);
            break;
        }
        case FIELD: {
            ui_field_attrs a{};
            v = uific(tk, content, &va, &a);
            break;
        }
        case BUTTON: {
            ui_pushb_attrs a{};
            a.mask = 0x1;
            a.label = text(c.text);
            v = uipbc(tk, content, &va, &a);
            break;
        }
        case LIST: {
            ui_tlist_attrs a{};
            a.mask = 0x1;
            a.selectstyle = 1;
            v = uitlc(tk, content, &va, &a);
            break;
        }
        case CHECK: {
            ui_checkbox_attrs a{};
            a.mask = 0x1;
            a.label = text(c.text);
            v = uicbc(tk, content, &va, &a);
            break;
        }
        }
        if (!v) {
            uiwnd(tk, w);
            return nullptr;
        }
        remuvsn(tk, v, c.name);
    }
    return w;
}

bool put_window(ut_context *tk, rem_resource_file *f, const char *name, ui_window *w) {
    rem_node *node = remncr(tk);
    bool ok = node && w && remuwsv(tk, w, node, "box") == 0;
    if (ok) {
        remrcr(tk, f, name, "window");
        ok = remrsc(tk, f, name, "window", node, "box") == 0;
    }
    if (node)
        remndy(tk, node, nullptr);
    return ok;
}

bool put_string(ut_context *tk, rem_resource_file *f, const char *name, const char *t) {
    rem_node *node = remncr(tk);
    if (!node)
        return false;
    remnss(tk, node, "string", t, -1, 0);
    remrcr(tk, f, name, "string");
    const bool ok = remrsc(tk, f, name, "string", node, nullptr) == 0;
    remndy(tk, node, nullptr);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hasquel_resources FILE\n");
        return 2;
    }
    ut_context *tk = utcnc();
    if (!tk || ssuiapst(0x400000, 0, 1) != 0 || uiapst(tk, nullptr) != 0) {
        std::fprintf(stderr, "hasquel_resources: the toolkit cannot start\n");
        return 1;
    }
    ui_ws_attrs ws{};
    rem_startup start{};
    start.mask = 0x08;
    if (uiwsst(tk, &ws) != 0 || remsu(tk, &start) != 0 || remusu(tk) != 0 || remucsi(tk) != 0) {
        std::fprintf(stderr, "hasquel_resources: the resource manager cannot start\n");
        return 1;
    }
    const bool exists = std::filesystem::exists(argv[1]);
    const rem_file_request request{exists ? 0x3u : 0x11u, argv[1], 1, nullptr, nullptr, exists ? 0 : 1};
    rem_resource_file *f = exists ? remfop(tk, &request) : remfcr(tk, &request);
    bool ok = f != nullptr;
    for (const message &m : kMessages)
        ok = ok && put_string(tk, f, m.name, m.text);
    for (const char *name : {"vgibim", "vgibex"}) {
        ui_window *w = ok ? dialog(tk, std::strcmp(name, "vgibim") == 0 ? "Import" : "Export", kImportExport,
                                   sizeof kImportExport / sizeof kImportExport[0])
                          : nullptr;
        ok = ok && put_window(tk, f, name, w);
        if (w)
            uiwnd(tk, w);
    }
    ui_window *names = ok ? dialog(tk, "Select by Name", kNameQuery, sizeof kNameQuery / sizeof kNameQuery[0]) : nullptr;
    ok = ok && put_window(tk, f, "vgibqa", names);
    if (names)
        uiwnd(tk, names);
    ui_window *list = ok ? dialog(tk, "Select", kListSelection, sizeof kListSelection / sizeof kListSelection[0]) : nullptr;
    ok = ok && put_window(tk, f, "vgibsl", list);
    if (list)
        uiwnd(tk, list);
    if (f) {
        ok = remfco(tk, f) == 0 && ok;
        remfcl(tk, f);
    }
    remusd(tk);
    remsd(tk);
    uiwssh(tk);
    uiapsh(tk);
    utcnd(tk);
    if (!ok) {
        std::fprintf(stderr, "hasquel_resources: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
