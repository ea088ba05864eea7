// The report object tree's vocabulary: the node kinds with their navigator class tags and the
// headings they are shown under, and the node kind of a definition object. The runner has no
// navigator, so it holds no tree; the designer's navigator builds its outline from these.
//
// Entry points (object_kinds.cpp): objtree_node_kind, objtree_kind_tag, objtree_kind_heading,
// objtree_trigger_state_code; (navigator_follow.cpp) nav_follow_display_selection,
// nav_param_form_selection_listener.
#pragma once

#include <stdint.h>

#include "run_context.h"

struct defhandle;

// Node kinds: 24 to 58 stand for a definition object, 59 to 105 are headings; 31 and 67 are
// no kind.
enum : uint8_t {
    OBJTREE_FIRST_OBJECT = 24, OBJTREE_LAST_OBJECT = 58, OBJTREE_FIRST_HEADING = 59, OBJTREE_LAST_HEADING = 105,
    OBJTREE_USER_PARAMETER = 37, OBJTREE_LINK = 38,
};

// The node kind and tag of a locked definition object (view: the navigator view, unused by
// the mapping). *kind is changed only where the object's own fields decide it, and *tag is
// the tag of the kind that results ("" for a code that is no kind). With a pending error in
// the run context only that error is reported (once).
void objtree_node_kind(run_context *rc, void *view, defhandle *object, uint8_t *kind, const char **tag);
// The tag of a kind ("" for none); the heading a kind is shown under (for a heading its
// parent), with that heading's tag: code 0 and "" for none.
void objtree_kind_tag(run_context *rc, void *view, uint8_t kind, const char **tag);
void objtree_kind_heading(run_context *rc, void *view, uint8_t kind, const char **heading_tag, uint8_t *heading);
// The label message of a heading kind (0 for an object kind or no kind).
int32_t objtree_heading_label(uint8_t kind);
// The kind a report trigger's node takes when its unit is added (38) or removed (37).
uint8_t objtree_trigger_state_code(run_context *rc, int32_t present);

struct dlg_drawing_display;
struct vg_object;

// One object navigator bound to the shell (shell_record::navigators): its tree view and its
// state bits.
enum : uint32_t { OBJTREE_NAVIGATOR_BUSY = 0x40000 };
struct objtree_navigator {
    uint32_t flags;
    void *view;
};

// Looks up the navigator nodes of the objects selected under a graphic object of a display
// (the report's node when none is, the parameter form's heading when none has a node), for
// the first navigator of the shell; a call while that navigator is busy, or without one, does
// nothing. The number of lookups made; a graphics failure is pending error kind 8, reported.
int32_t nav_follow_display_selection(run_context *rc, const dlg_drawing_display *display, vg_object *object,
                                     int32_t display_number);
// The selection listener of a parameter-form display: events 1 and 2 come back unchanged;
// any other follows the selection of the current document's parameter-form display (0).
int32_t nav_param_form_selection_listener(int32_t event, run_context *rc);
