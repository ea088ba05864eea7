// What the UI shell's tests host it on: a toolkit application (headless unless the test put
// DISPLAY on an X server), a program-model session whose texts come from the message files,
// and a UI context on both, made as a host makes it. A plain window stands in for a module's.
#pragma once

#include "deu.h"
#include "../../model/tests/model_fixture.h"

#include <cstring>

struct UiHost {
    ut_context *toolkit = nullptr;
    ModelSession *model = nullptr;
    ca_context *c = nullptr;
    deu_context *ui = nullptr;

    // `extra` goes into the UI context's create record after the session.
    // `single_document`: each document window is a top-level window of its own, as the
    // stand-alone program shows them.
    explicit UiHost(depcx_request *session_request = nullptr, const deucx_request *extra = nullptr,
                    bool single_document = false)
    {
        toolkit = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(toolkit, nullptr);
        ui_ws_attrs ws{};
        ws.mask = single_document ? 0x10 : 0;
        ws.single_document = 1;
        uiwsst(toolkit, single_document ? &ws : nullptr);
        model = new ModelSession(session_request, true);
        c = model->context;
        // The session was made without the toolkit, so its texts come from the message files;
        // only the UI context has a resource file.
        c->rem_context = toolkit;
        deucx_request r = extra ? *extra : deucx_request{};
        r.mask |= 0x1;
        r.session = model->session;
        ui = deucxcreate(c, &r);
    }
    ~UiHost()
    {
        deucxdestroy(ui);
        c->rem_context = nullptr;
        delete model;
        uiwssh(toolkit);
        uiapsh(toolkit);
        utcnd(toolkit);
    }
    UiHost(const UiHost &) = delete;
    UiHost &operator=(const UiHost &) = delete;

    ui_window *window(int16_t width, int16_t height)
    {
        ui_window_attrs w{};
        w.mask = UIWA_KIND | UIWA_SIZE;
        w.kind = 2;
        w.width = width;
        w.height = height;
        return uiwnc(toolkit, &w);
    }
};
