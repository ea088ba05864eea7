// What the dialogs' tests share: the UI shell's test host with the built resource file "bm"
// on a stand-alone session (so that connect and disconnect are commands), the interpreter's
// output as it would reach the console, the errors the dialogs report, and a person's steps on
// a dialog (typing into a field, checking a box, pressing a button) with the events run after
// each.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db.h"
#include "dei.h"
#include "deud.h"
#include "kolvane_controls.h"
#include "../../ui/tests/ui_host.h"

struct DialogHost {
    static depcx_request *stand_alone()
    {
        static depcx_request r{};
        r.mask0 = 1u << 26;
        r.host_lookup = 1;
        return &r;
    }
    static const deucx_request *hooks(DialogHost *self)
    {
        static deucx_request r{};
        r.mask = 0x800 | 0x1000;
        r.perrors = keep_errors;
        r.perrors_data = reinterpret_cast<uintptr_t>(self);
        r.message = keep_output;
        r.message_data = reinterpret_cast<uintptr_t>(self);
        return &r;
    }
    static uint32_t keep_errors(ca_context *c, deu_context *, uintptr_t data, int32_t)
    {
        auto *self = reinterpret_cast<DialogHost *>(data);
        for (int32_t i = 0, n = caxernerrors(c); i < n; ++i) {
            self->reported.push_back(caxerget(c, i)->code);
            const ca_error_entry *e = caxerget(c, i);
            char code[16];
            std::snprintf(code, sizeof code, "%08x", unsigned(e->code));
            self->error_texts += code;
            for (int32_t k = 0; k < e->nparams && e->params; ++k)
                if (e->params[k])
                    self->error_texts.append(" ").append(e->params[k]);
            self->error_texts += "\n";
        }
        caxerclear(c);
        return 0;
    }
    static uint32_t keep_output(ca_context *, deu_context *, uintptr_t data, const char *text)
    {
        reinterpret_cast<DialogHost *>(data)->output += std::string(text ? text : "") + "\n";
        return 0;
    }
    // Kept before the host, which reports errors while it takes its windows down.
    std::vector<uint32_t> reported;
    std::string error_texts;
    std::string output;
    bool directory_set = (setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1), true);
    UiHost host{stand_alone(), hooks(this)};
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;
    dep_session *session = host.model->session;

    ~DialogHost() { unsetenv("ZQNDERESDIR"); }

    void pump()
    {
        int quit = 0;
        for (int i = 0; i < 3; ++i)
            uiwsrnb(t, &quit);
    }
    dei_instance *interpreter()
    {
        depcx_request s{};
        s.mask0 = 1u << 12;
        depcxget(session, &s);
        return static_cast<dei_instance *>(s.interpreter);
    }
    // A line typed at the console: echoed and run as the UI context runs every line.
    uint32_t type_line(const std::string &line) { return deucxinterpret(ui, (line + "\n").c_str()); }
    bool quiet()
    {
        deiin_request r{};
        r.mask = 0x40000;
        deiinget(c, interpreter(), &r);
        return r.quiet != 0;
    }
    void set_quiet(bool on)
    {
        deiin_request r{};
        r.mask = 0x40000;
        r.quiet = on ? 1 : 0;
        deiinset(c, interpreter(), &r);
    }
    ui_view *V(ui_window *w, uint32_t i) { return deuwngview(t, w, i); }
    void put(ui_window *w, uint32_t i, const std::string &text)
    {
        ui_field_attrs a{};
        a.mask = 0x20;
        a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
        uifis(t, V(w, i), &a);
    }
    std::string text(ui_window *w, uint32_t i)
    {
        ui_field_attrs a{};
        a.mask = 0x20;
        uifig(t, V(w, i), &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text && a.value.length > 0 ? size_t(a.value.length) : 0);
        uifif(t, &a);
        return s;
    }
    void check(ui_window *w, uint32_t i, bool on)
    {
        ui_checkbox_attrs a{};
        a.mask = 0x2;
        a.value = on ? 1 : 0;
        uicbs(t, V(w, i), &a);
    }
    bool checked(ui_window *w, uint32_t i)
    {
        ui_checkbox_attrs a{};
        a.mask = 0x2;
        uicbg(t, V(w, i), &a);
        return a.value == 1;
    }
    bool enabled(ui_window *w, uint32_t i)
    {
        ui_view_attrs a{};
        a.mask = 0x1000;
        uivwg(t, V(w, i), &a);
        return a.enabled != 0;
    }
    std::string label(ui_window *w, uint32_t i)
    {
        ui_label_attrs a{};
        a.mask = 0x2;
        uilbg(t, V(w, i), &a);
        std::string s(a.label.text ? a.label.text : "", a.label.text && a.label.length > 0 ? size_t(a.label.length) : 0);
        uilbf(t, &a);
        return s;
    }
    // Delivers an event of a subview to the dialog as the toolkit would.
    void send(ui_window *w, uint32_t i, uint32_t code, uintptr_t third = 0)
    {
        ui_event e{};
        e.word[0] = code;
        ui_view *v = V(w, i);
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        e.word[2] = third;
        uivrce(t, v, &e);
        pump();
    }
    void press(ui_window *w, uint32_t i) { send(w, i, UIEV_BUTTON_PRESSED); }
    bool shown(ui_window *w)
    {
        deuwn_descriptor *d = deuwnearg(t, w);
        return d && (d->flags & DEUWN_SHOWN);
    }
    bool reported_code(uint32_t code)
    {
        for (uint32_t r : reported)
            if (r == code)
                return true;
        return false;
    }
    // The connect text of the session's connection (without its password), empty for none.
    std::string connected_to()
    {
        depcx_request s{};
        s.mask0 = 1u << 10;
        depcxget(session, &s);
        if (!s.connection)
            return "";
        char text[512] = {};
        upicst(static_cast<upi_logon_area *>(s.connection), text, sizeof text);
        return text;
    }
};
