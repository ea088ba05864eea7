// The object navigator: the language environment's objects as node classes on the outliner
// (program units, namespaces' unit lists, attached libraries, built-in and extension packages,
// references, debug actions, the stack of a stopped run, the database heading), the navigator's
// superclass "DE" with its image set, and the navigator's clipboard format "vusk_object".
// Part of elverash, beside the declaration formatter and the UI shell.
//
// Entry points: deoscclasscreate, deogn* (node_classes.cpp); deocx*, deobs*, deobu*, deoex*,
// deobh*, deofh*, deofn* (session_nodes.cpp); deops*, deopu* (unit_nodes.cpp); deoal*, deoli*,
// deols* (heading_nodes.cpp); deodb*, deoow*, deolh*, deolb* (database_nodes.cpp); deoss*, deoth*, deovh*, deorh*, deoch*,
// deoco*, deoso*, deota*, deovw*, deotr* (schema_nodes.cpp); deosh*, deosb*, deorb* (subprogram_nodes.cpp); deoda*,
// deoac*, deoms*, deofr*, deovs* (debugger_nodes.cpp); deocl* (clipboard.cpp); deuow*
// (navigator_window.cpp); deons*, deona*, deool operations, deopustore (namespace_nodes.cpp).
// Navigator calls take the UI context (or the common-area context) first and answer 0 or the
// code on top of the common area's error stack; class creators answer the new node or null.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "deu.h"
#include "dostrim.h"

// ---- Identifiers

enum : uint32_t {
    DEOPU_KIND = 0x191EFA00u,     // deppu-0: the tag of program units on the clipboard
};

// deoXX-n of a class's two letters.
uint32_t deoid(const char *letters, uint32_t number);

// ---- The node-class framework

// The creation argument a class creator hands to its accept callback: bit 0x1 the model
// object, bit 0x2 a class-specific pair (a second object, or a filter and its datum).
typedef struct deo_argument {
    uint32_t mask;
    uintptr_t object;
    uintptr_t second;
    uintptr_t third;
} deo_argument;

// A subprogram of a unit: its declaration's tree node, its unit and its name.
typedef struct deo_subprogram {
    uint32_t node;
    dep_progunit *unit;
    std::string name;
} deo_subprogram;
// A filter of gathered subprograms: (unit name, declaration name, designator mark 48 operator
// or function, 192 procedure, else 1, datum); nonzero takes the declaration.
typedef int32_t (*deo_subprogram_filter_fn)(ca_context *c, const char *unit, const char *name, int32_t mark,
                                           uintptr_t data);
// Appends the unit's subprograms to a list sorted by name (overloads: every declaration, else
// one a name).
uint32_t deosbappend(ca_context *c, dep_session *s, std::vector<deo_subprogram> &list, dep_progunit *unit,
                     int32_t overloads, deo_subprogram_filter_fn filter, uintptr_t filter_data);

// A filter of listed program units: nonzero lists the unit.
typedef int32_t (*deo_filter_fn)(ca_context *c, dep_progunit *unit, uintptr_t data);

// Positions of a class creator (the outliner's): first child, last child, before, after.
enum : uint8_t { DEO_FIRST = 0, DEO_LAST = 1, DEO_BEFORE = 2, DEO_AFTER = 3 };

// The superclass "DE" of every navigator class on the outliner, with its image set.
vusk_superclass *deoscclasscreate(deu_context *ui, ui_view *outliner);

// A navigator class on first use: its label is message deoXX-1 (label_message) as looked up
// by depstfind; null on failure with the error on the stack.
vusk_class *deognclasscreate(deu_context *ui, ui_view *outliner, const char *name, uint32_t label_message,
                             vusk_init_fn accept, vusk_handler_fn handler);
int deognfinalclassproc(ut_context *t, ui_view *outliner, vusk_class *cls, intptr_t user_data);
deu_context *deognuicontext(ut_context *t, ui_view *outliner, vusk_node *node);
// The anchor for a new child at index n of parent: (parent, first) for n <= 0, else the n-th
// child with "after", null when the parent has fewer children.
vusk_node *deognrelnodepos(ut_context *t, ui_view *outliner, vusk_node *parent, int32_t n, uint8_t *position);
uint32_t deogndchildren(ut_context *t, ui_view *outliner, vusk_node *node);
int32_t deognisexpanded(ut_context *t, ui_view *outliner, vusk_node *node);
uint32_t deogngethandles(ca_context *c, ut_context *t, ui_view *outliner, vusk_node *node, uintptr_t *container,
                         uintptr_t *object, uint32_t *kind);

// ---- Session root, packages and references

vusk_class *deocxclasscreate(deu_context *ui, ui_view *outliner);
vusk_node *deocxcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deobscreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deobucreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deoexcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deobhcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deofhcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deofncreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
uint32_t deofnreferences(deu_context *ui, ui_view *outliner, vusk_node *node, dep_progunit *unit);

// ---- Subprograms of a unit and the users of a unit

vusk_node *deoshcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deosbcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deorbcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// One node per subprogram of the unit under the parent, by name; with_texts makes the call
// texts at once.
uint32_t deosbsubprograms(deu_context *ui, ui_view *outliner, vusk_node *parent, dep_progunit *unit,
                          int32_t with_texts);
uint32_t deorbreferences(deu_context *ui, ui_view *outliner, vusk_node *parent, dep_progunit *unit);

// ---- Program units

vusk_node *deopscreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deopucreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// The node of a unit among a list node's children, or null.
vusk_node *deopufind(ut_context *t, ui_view *outliner, vusk_node *list, dep_progunit *unit);
uint32_t deopsallcopy(ca_context *c, ut_context *t, ui_view *outliner, vusk_node *list);
uint32_t deopuadd(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *target);
// With confirm nonzero the user is asked first (deopu-1 with the unit's name).
uint32_t deopudelete(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t confirm);
// Compiles the unit (force: also when it is compiled); still not compiled, its editor opens.
uint32_t deopuicompile(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t force);
uint32_t deopuduplicate(deu_context *ui, ui_view *outliner, vusk_node *node);
// The units of a null-terminated list of "deopu" nodes to the clipboard, in list order.
uint32_t deopucopyselected(ca_context *c, ut_context *t, ui_view *outliner, vusk_node **nodes);
// The clipboard's program units decoded into a namespace, in their order.
uint32_t deopupaste(ca_context *c, deu_context *ui, dep_namespace *target);
int32_t deopucandrop(ut_context *t, ui_view *outliner, vusk_node **nodes);
// Stores the node's unit into the database under the owner (none: the connected user's).
uint32_t deopustore(deu_context *ui, ui_view *outliner, vusk_node *node, dep_owner *owner);
uint32_t deopudrop(deu_context *ui, ui_view *outliner, vusk_node **nodes, dep_namespace *target,
                   vusk_node *target_list, int32_t copy);

// The seam through which a navigator node opens a unit's editor (the program-unit editor
// window of the editors); without one the open is reported as not there yet.
typedef uint32_t (*deo_open_editor_fn)(deu_context *ui, dep_progunit *unit, int32_t new_window);
void deoseteditor(deo_open_editor_fn open);
uint32_t deopuopeneditor(deu_context *ui, dep_progunit *unit, int32_t new_window);

// ---- Headings: attached and open libraries, the database, debug actions, the stack

vusk_node *deoalcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deolicreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// A unit stored in an attached library: word 1 the attached library, word 2 its item.
vusk_node *deolccreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deolifind(ut_context *t, ui_view *outliner, vusk_node *parent, dep_attached *library);
int32_t deolicandrop(ut_context *t, ui_view *outliner, vusk_node **nodes);
// Detaches the node's library through the interpreter.
uint32_t deolidetach(deu_context *ui, ui_view *outliner, vusk_node *node);
// Attaches the node's library to the namespace before the anchor (at the end without one),
// detaching it first when it moves within its own list.
uint32_t deolimove(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *ns, dep_attached *anchor,
                   int32_t other_heading);
uint32_t deolidrop(deu_context *ui, ui_view *outliner, vusk_node **nodes, dep_namespace *ns, vusk_node *parent,
                   dep_attached *anchor);
// Loads a stored unit of an attached library into the namespace through the interpreter.
uint32_t deolcload(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *ns);
vusk_node *deolscreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deoolcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deoolfind(ut_context *t, ui_view *outliner, vusk_node *parent, dep_open_library *library);
// Closes the node's open library through the interpreter, asking to save it when modified.
uint32_t deooldelete(ca_context *c, deu_context *ui, ui_view *outliner, vusk_node *node);
uint32_t deoolcompile(ca_context *c, deu_context *ui, ui_view *outliner, vusk_node *node, int32_t changed_only);

// ---- Namespaces: a namespace with its units, attached libraries and nested namespaces

vusk_node *deonscreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deonacreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// Deletes the node's namespace through the interpreter (asking first with confirm).
uint32_t deonsdelete(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t confirm);

// ---- The database: the connection's heading, owners, their libraries

vusk_node *deodbcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deoowcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deolhcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deolbcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// The observer of a stored library's node: its library gone, the node goes.
uint32_t deolbsnotify(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client);
// Removes the stored library of the node from the database, asking first when confirm is 1.
uint32_t deolbdelete(deu_context *ui, ui_view *outliner, vusk_node *node, int32_t confirm);

// Below an owner (schema_nodes.cpp): the headings of its stored units, tables and views, a
// table's triggers heading and the columns heading of a table (bit 0x1) or of a view (bit
// 0x2, the view as second word), each read when first opened; and the object nodes.
vusk_node *deosscreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deothcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deovhcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deorhcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deochcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deococreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deosocreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deotacreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deovwcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deotrcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// A stored unit loaded into a namespace, compiled in the database (compile changed, 0x8042,
// only when the database marks it invalid; compile all, 0x8044, always), and session units
// dropped on an owner stored there; the drop test takes program units and their lists only.
uint32_t deosoload(deu_context *ui, ui_view *outliner, vusk_node *node, dep_namespace *target);
uint32_t deosocompile(ca_context *c, deu_context *ui, ui_view *outliner, vusk_node *node, uint32_t event);
uint32_t deosodrop(deu_context *ui, ui_view *outliner, vusk_node **nodes, dep_owner *owner);
int32_t deosocandrop(ut_context *t, ui_view *outliner, vusk_node **nodes);

// ---- The debugger: debug actions, the stack of the stopped runs and its frames

vusk_node *deodacreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deoaccreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deomscreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deofrcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
vusk_node *deovscreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// A local variable of a stopped frame: word 1 its name, 2 its kind (0 INTEGER, 2 DATE, 3 NUMBER,
// 4 CHAR, 5 RECORD), 3 (bit 0x2) a deo_variable_texts with its value text (none for a null and
// a record), its qualified name (none: the name), and the run and frame it stands in.
typedef struct deo_variable_texts {
    const char *value;
    const char *qualified;
    dep_execution *exec;  // the run and frame it is read from (none: not read back)
    void *frame;
} deo_variable_texts;
vusk_node *deolvcreate(deu_context *ui, ui_view *outliner, vusk_node *relative, uint8_t position, deo_argument *a);
// The delete command of the node's debug action, typed into the interpreter.
uint32_t deoacdelete(deu_context *ui, ui_view *outliner, vusk_node *node);
// The child of parent standing for the frame, or null.
vusk_node *deofrfind(ut_context *t, ui_view *outliner, vusk_node *parent, void *frame);
// Makes the node's frame the debugger's scope through the interpreter.
uint32_t deofrscope(deu_context *ui, ui_view *outliner, vusk_node *node);

// ---- The clipboard ("vusk_object": tag, count, then count length-prefixed items, all words
// 32-bit little-endian)

uint32_t deoclopen(ca_context *c, ut_context *t, int32_t mode, int32_t *total, int32_t *count, uint32_t tag);
uint32_t deoclwrite(ca_context *c, ut_context *t, const void *bytes, int32_t length);
// *bytes from the common-area allocator (null when fewer than four length bytes came).
uint32_t deoclread(ca_context *c, ut_context *t, uint8_t **bytes, int32_t *length);
uint32_t deoclclose(ca_context *c, ut_context *t, int32_t mode);
int32_t deoclmatch(ca_context *c, ut_context *t, uint32_t tag);

// ---- The object navigator window: the environment's main window, one outliner filling it
// with the session root "deocx"

typedef struct deuow_request {
    uint32_t mask;
    ui_event_callback chained; uintptr_t chained_data;  // 0x1
    uintptr_t client;                                 // 0x2
    deu_context *ui;                                  // 0x4 (get)
    int32_t shown;                                    // 0x8 (get)
} deuow_request;

ui_window *deuowload(deu_context *ui, const deuow_request *request);
ui_window *deuowfind(deu_context *ui);
ui_window *deuowinstantiate(deu_context *ui, const deuow_request *request);
ui_window *deuowopen(deu_context *ui, const deuow_request *request);
uint32_t deuowshow(ut_context *t, ui_window *window);
uint32_t deuowhide(ut_context *t, ui_window *window);
uint32_t deuowset(ut_context *t, ui_window *window, const deuow_request *request);
uint32_t deuowget(ut_context *t, ui_window *window, deuow_request *request);
uint32_t deuowdestroy(ut_context *t, ui_window *window);
// The window's outliner view.
ui_view *deuowoutliner(ut_context *t, ui_window *window);
// The program unit of the outliner's current node when it is a "deopu" node, else null.
dep_progunit *deuowselectedunit(deu_context *ui, ui_view *outliner);
