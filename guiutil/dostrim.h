// dostrim, the GUI utility controls: the tab control (tab_control.cpp).
#pragma once

#include <stdint.h>

#include "kolvane.h"

#ifdef __cplusplus
extern "C" {
#endif

// A tab control's attributes: the tab labels (0x1), the current tab (0x2) and the names of
// the views shown for each tab (0x4), looked up among the views below the control's parent.
typedef struct uc_tab_attrs {
    uint32_t mask;
    uint16_t item_count;
    ui_string *items;          // 0x1
    uint16_t value_index;      // 0x2
    uint16_t page_count;
    ui_string *pages;          // 0x4
} uc_tab_attrs;

// The derived event a click on the tab row hands to the control's owner.
enum { UC_TAB_CLICKED = 36602 };

// The "tabcontrol" class, registered with the application on first use; null on failure.
ui_view_class *uctcvc(ut_context *context);
// 0 when the class is available, 1 otherwise.
int uctcsu(ut_context *context);
ui_view *uctcc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const uc_tab_attrs *attrs);
// 0, 13 when a copy of a text cannot be made, 17 for a view that is no tab control.
int uctcs(ut_context *context, ui_view *view, const uc_tab_attrs *attrs);
// Fresh copies of the fields asked for, freed with uctcf.
int uctcg(ut_context *context, ui_view *view, uc_tab_attrs *attrs);
void uctcf(ut_context *context, uc_tab_attrs *attrs);
void uctcu(ut_context *context, uc_tab_attrs *attrs);
int uctcsi(ut_context *context, ui_view *view, uint16_t index);
// The current tab, 0 for a view without a tab control's record.
uint16_t uctcgi(ut_context *context, ui_view *view);
// Selects the tab whose label names the page view among the views below the control's
// parent: uctcsi's result, or 1 when no label does.
int uctcnp(ut_context *context, ui_view *view, ui_view *page);

#ifdef __cplusplus
}
#endif
