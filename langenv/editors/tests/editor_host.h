// What the editor window's tests share: the UI shell's test host with the built resource file
// "bm", program units in namespaces, and a person's steps on the window (typing into the
// source pane, pressing a button, choosing from the unit list) with the events run after
// each; the errors the window reports are kept for the test to read.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "deue.h"
#include "win.h"
#include "../../ui/tests/ui_host.h"

// The application's texts in UTF-8 for the life of the object (the language setting a
// toolkit application takes at its start), so that carets and selections count characters of
// more than one byte.
struct Utf8Language {
    std::string before;
    bool had = false;
    Utf8Language()
    {
        if (const char *v = std::getenv("NLS_LANG")) {
            before = v;
            had = true;
        }
        setenv("NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
    }
    ~Utf8Language()
    {
        if (had)
            setenv("NLS_LANG", before.c_str(), 1);
        else
            unsetenv("NLS_LANG");
    }
};

struct EditorHost {
    static const deucx_request *hooks(EditorHost *self)
    {
        static deucx_request r{};
        // Questions asked, compiles not applied: the editor's own steps are what is tested.
        r.mask = 0x800 | 0x8000000 | 0x10000000;
        r.apply_after_compile = 0;
        r.apply_without_asking = 0;
        r.perrors = keep_errors;
        r.perrors_data = reinterpret_cast<uintptr_t>(self);
        return &r;
    }
    static uint32_t keep_errors(ca_context *c, deu_context *, uintptr_t data, int32_t)
    {
        auto *self = reinterpret_cast<EditorHost *>(data);
        for (int32_t i = 0, n = caxernerrors(c); i < n; ++i)
            self->reported.push_back(caxerget(c, i)->code);
        caxerclear(c);
        return 0;
    }
    bool directory_set = (setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1), true);
    Utf8Language utf8;
    // Before the host, so that what its windows report as they go is kept somewhere alive.
    std::vector<uint32_t> reported;
    UiHost host{nullptr, hooks(this)};
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;
    ui_window *last = nullptr;

    ~EditorHost() { unsetenv("ZQNDERESDIR"); }

    void pump()
    {
        int quit = 0;
        for (int i = 0; i < 3; ++i)
            uiwsrnb(t, &quit);
    }
    dep_namespace *current_namespace()
    {
        depcx_request s{};
        s.mask0 = DEPCX_MASK1_PRESENT;
        s.mask1 = 1u << 1;
        depcxget(host.model->session, &s);
        return s.current_namespace;
    }
    dep_namespace *child_namespace(const char *name)
    {
        depns_request r{};
        r.mask = 0x1 | 0x4;
        r.name = const_cast<char *>(name);
        r.name_length = uint32_t(std::strlen(name));
        r.parent = current_namespace();
        return depnscreate(c, host.model->session, &r);
    }
    dep_progunit *unit_in(dep_namespace *ns, const std::string &text, dep_placement *placement = nullptr)
    {
        deppu_request r{};
        r.mask1 = 0x1 | 0x80000000u;
        r.main_text = const_cast<char *>(text.c_str());
        r.main_length = uint32_t(text.size());
        r.mask2 = (ns ? 0x800000u : 0u) | (placement ? 0x4u : 0u);
        r.target_namespace = ns;
        r.placement = placement;
        return deppucreate(c, host.model->session, &r);
    }
    dep_progunit *unit(const std::string &text, dep_placement *placement = nullptr)
    {
        return unit_in(nullptr, text, placement);
    }
    std::string source(dep_progunit *u)
    {
        deppu_request r{};
        r.mask1 = 0x1;
        deppuget(c, u, &r);
        std::string s = r.main_text ? r.main_text : "";
        deppufreerequest(c, &r);
        return s;
    }
    ui_window *open(dep_progunit *u)
    {
        deupw_request r{};
        r.mask = 0x80;
        r.set_unit = u;
        last = deupwopen(ui, &r);
        if (!last)
            for (int32_t i = 0, n = caxernerrors(c); i < n; ++i)
                reported.push_back(caxerget(c, i)->code);
        pump();
        return last;
    }
    ui_view *V(uint32_t i) { return last ? deuwngview(t, last, i) : nullptr; }
    ui_view *pane(ui_window *w)
    {
        deupw_request r{};
        r.mask = 0x1;
        deupwget(t, w, &r);
        return r.source_pane;
    }
    std::string pane_text(ui_window *w)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, pane(w), &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    // Typed at the end of the text, as the text view reports a keystroke.
    void type(ui_window *w, const std::string &more)
    {
        ui_view *p = pane(w);
        const std::string now = pane_text(w);
        int32_t chars = 0;
        for (char ch : now)
            chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        ui_string s{const_cast<char *>(more.c_str()), -1, 0};
        uitere(t, p, chars, chars, &s);
        uiteno(t, p);
        pump();
    }
    uint32_t press(ui_window *w, uint32_t button)
    {
        ui_event e{};
        e.word[0] = UIEV_BUTTON_PRESSED;
        ui_view *v = deuwngview(t, w, button);
        e.word[1] = reinterpret_cast<uintptr_t>(v);
        uivrce(t, v, &e);
        pump();
        return 0;
    }
    // As the toolkit does for a user's pick: the list shows the row, then tells its handler.
    void choose(ui_view *list, int32_t index)
    {
        ui_poplist_attrs shown{};
        shown.mask = 0x2;
        shown.valueindex = index;
        uipls(t, list, &shown);
        ui_event e{};
        e.word[0] = UIEV_POPLIST_VALUE;
        e.word[1] = reinterpret_cast<uintptr_t>(list);
        e.word[2] = uintptr_t(intptr_t(index));
        uivrce(t, list, &e);
        pump();
    }
    std::string label(ui_view *v)
    {
        ui_label_attrs a{};
        a.mask = 0x2;
        uilbg(t, v, &a);
        std::string s(a.label.text ? a.label.text : "", a.label.text && a.label.length > 0 ? size_t(a.label.length) : 0);
        uilbf(t, &a);
        return s;
    }
    bool enabled(ui_view *v)
    {
        ui_view_attrs a{};
        a.mask = 0x1000;
        uivwg(t, v, &a);
        return a.enabled != 0;
    }
    std::vector<std::string> items(ui_view *list)
    {
        std::vector<std::string> out;
        for (int32_t k = 0, n = uiplgc(t, list); k < n; ++k) {
            ui_string s{};
            uiplgi(t, list, k, &s);
            out.emplace_back(s.text ? s.text : "", s.text && s.length > 0 ? size_t(s.length) : 0);
        }
        return out;
    }
    bool reported_code(uint32_t code)
    {
        for (uint32_t r : reported)
            if (r == code)
                return true;
        return false;
    }
};
