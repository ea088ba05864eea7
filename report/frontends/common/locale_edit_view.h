// A date or time edit control drawn in a toolkit view: the view shows the control's text with
// its current field marked and hands the control its keys and clicks (frontends_edit_views).
#pragma once

#include <string>

#include "locale_edits.h"

struct ut_context;
struct ui_view;
struct ui_event;

class locale_edit_view : public locale_edit_host {
public:
    // The view, placed in the parent; it takes the keyboard focus on a click.
    locale_edit_view(ut_context *tk, ui_view *parent, int x, int y, int width, int height);
    ui_view *view() const { return view_; }
    void set_enabled(bool on);
    // An event of the view for the control: true when it was the control's.
    bool on_event(CLocaleDateEdit &edit, ui_event *event);
    bool on_event(CLocaleTimeEdit &edit, ui_event *event);

    void set_text(const std::string &text) override;
    void select(int from, int to) override;
    void set_focus() override;
    int text_width(const std::string &text) const override;
    void next_control(bool) override {}

private:
    template <class Edit>
    bool handle(Edit &edit, ui_event *event);
    void draw();

    ut_context *tk_;
    ui_view *view_ = nullptr;
    std::string shown_;
    int from_ = 0, to_ = 0;
    bool enabled_ = true;
    int white_ = 0, black_ = 0, grey_ = 0, highlight_ = 0;
    void *font_ = nullptr;
};
