// Opens an arbitrary file as a resource file and loads every resource in it through the
// UI-object serializers, as a program would: as a window, as a menu and as a view tree under
// a dialog's content (the hierarchical tree, the table, the tree diagram, the outliner and the
// tab control among the classes it knows), then as the application root and as an alert and a file dialog.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dostrim.h"
#include "fuzz_scratch.h"
#include "quorvel_controls.h"
#include "rem_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) return 0;
    setenv("WIN_DISPLAY", "headless", 1);
    ut_context *ctx = utcnc();
    ssuiapst(0x400000, 0, 1);
    ui_ws_attrs ws{};
    rem_startup s{};
    s.mask = 0x08;
    s.name_mode = 0;
    if (uiapst(ctx, nullptr) != 0 || uiwsst(ctx, &ws) != 0 || remsu(ctx, &s) != 0 || remusu(ctx) != 0 ||
        remucsi(ctx) != 0 || uchtsu(ctx) != 0 || uchtreg(ctx) != 0 || uctbsu(ctx) != 0 || uctbreg(ctx) != 0 ||
        uctrsu(ctx) != 0 || uctrrr(ctx) != 0 || vuskrr(ctx) != 0 || !uctcvc(ctx))
        return 0;
    ui_window *dialog = uiwnzCreateDialog(ctx, "fuzz", 200, 200);

    FuzzScratch dir(true);
    const std::string path = dir.file("input.res");
    rem_node *root = remncr(ctx);
    if (std::FILE *out = std::fopen(path.c_str(), "wb")) {
        bool written = std::fwrite(data, 1, size, out) == size;
        written = std::fclose(out) == 0 && written;
        rem_file_request q{0x03, path.c_str(), 0, nullptr, nullptr, 0};
        rem_resource_file *f = written ? remfop(ctx, &q) : nullptr;
        if (f) {
            const int32_t n = remrno(ctx, f);
            rem_listing l;
            for (int32_t i = 0; i < n && i < 32; ++i) {
                if (remrlh(ctx, f, i, &l, 1) != 1 || remrgc(ctx, f, l.name, l.type, root, "r") != 0) continue;
                ui_window *window = nullptr;
                if (remuwld(ctx, &window, nullptr, root, "r") == 0) {
                    remuwdp(ctx, window);
                    uiwnd(ctx, window);
                }
                ui_menu_description menu{};
                if (remuml(ctx, &menu, root, "r") == 0) remumfr(ctx, &menu);
                ui_view *view = nullptr;
                if (dialog && remuvld(ctx, &view, uiwngc(ctx, dialog), root, "r") == 0) {
                    remuvdp(ctx, view);
                    uivwd(ctx, view);
                }
                ui_ws_attrs app{};
                if (remuwsl(ctx, &app, root, "r") == 0) remuwsfr(ctx, &app);
                ui_alert_attrs alert{};
                if (remuala(ctx, &alert, root, "r") == 0) remuafr(ctx, &alert);
                ui_file_dialog_attrs file{};
                if (remufdl(ctx, &file, root, "r") == 0) remufdfr(ctx, &file);
                remndy(ctx, root, "r");
                while (uiezDispatchFirst(ctx, UIEQ_DESTROY)) {
                }
            }
            remfcl(ctx, f);
        }
    }
    remndy(ctx, root, nullptr);
    if (dialog) uiwnd(ctx, dialog);
    remusd(ctx);
    remsd(ctx);
    uiwssh(ctx);
    uiapsh(ctx);
    utcnd(ctx);
    return 0;
}
