// kestrum: the OLE container view of the toolkit. A view of the class "OleContainer" holds at
// most one OLE object (its tenant: a static picture, an embedded or linked object of a
// registered class) and keeps it in a compound-file storage as the sub-storage
// "Tenant Object" beside the 40-byte stream "Tenant Info"; it moves tenants through the
// clipboard and drag and drop, offers its pop-up menu and tells the application what happens
// through toolkit events 4209 to 4226.
//
// Entry points: uidcvc, uidcc, uidcs, uidcg, uidcf, uidcu (the view and its attributes),
// uidczMswWndProc (its system window's procedure);
// uidcgt, uidcit, uidccps, uidccom, uidcrev, uidcid, uidcmis, uidcmig, uidcmpu, uidcem,
// uidclfc (operations); uidct* (tenants); uidcr* (structured storage); uidcp* (groups);
// uidcdce, uidcdcg, uidcdcf (the registry of classes).
#pragma once

#include <stdint.h>

#include "kolvane.h"
#include "win_storage.h"

extern "C" {

struct kestrum_container;
struct uidc_tenant;
typedef struct uidc_tenant uidc_tenant;

// Statuses beyond the toolkit's: the container's codes 101 to 117 raised by 4251.
enum { UIDC_RAISE = 4251, UIDC_WRONG_CLASS = 4352, UIDC_WRONG_KIND = 4353, UIDC_FILE_MISSING = 4363 };

typedef struct uidc_menu_item {
    uint32_t mask;       // 0x1 type, 0x2 id, 0x4 hidden, 0x8 enabled
    int32_t type;        // 2 separator, other values a command
    int16_t id;          // 10001 to 10008
    int32_t hidden;
    int32_t enabled;
} uidc_menu_item;

// The container attribute record.
typedef struct uidc_attrs {
    uint32_t mask;
    IStorage *storage;                                  // 0x1
    int16_t activationstyle, resizestyle, tenanttypes;  // 0x2, 0x4, 0x8
    int32_t showpopup;                                  // 0x10
    int32_t mitemcnt;                                   // 0x20
    uidc_menu_item *mitemarr;
    ui_string hostappname;                              // 0x40
    ui_string clientdocname;                            // 0x80
    int32_t showtenanttype;                             // 0x100
    int32_t classcnt;                                   // 0x200
    ui_string *classarr;
    int32_t doinplace;                                  // 0x400
    int32_t doinout;                                    // 0x800
    int16_t deactivationstyle, inplacestyle, aspect;    // 0x1000, 0x2000, 0x4000
    ui_string displayname;                              // 0x8000
    int16_t textalign;                                  // 0x10000
    int32_t designmode;                                 // 0x20000
    int32_t uidead;                                     // 0x40000
    int32_t showgrabhandles;                            // 0x80000
    int32_t showhatching;                               // 0x100000
    int32_t displayasdefault;                           // 0x200000
} uidc_attrs;

// The tenant attribute record (the fields this container carries).
typedef struct uidc_tenant_attrs {
    uint32_t mask;
    int16_t tenanttype;          // 0x1: 1 static, 2 link, 4 embedded, 8 control
    IStorage *storage;           // 0x2
    ui_string classname;         // 0x4
    ui_string filename;          // 0x8
    IUnknown *moniker;           // 0x10
    int16_t aspect;              // 0x20: 1 content, 2 icon
    void *icon;                  // 0x40
    int32_t reload;              // 0x80
    int32_t editable;            // 0x100
    int32_t verbcnt;             // 0x200
    int32_t *verbarr;
    int32_t running;             // 0x400
    int16_t wd, ht;              // 0x800
    int32_t methodcnt;           // 0x1000
    void *methodarr;             // uat_method records
    int32_t notify;              // 0x2000
    // A control's stock properties.
    int32_t backcolor;           // 0x4000: toolkit colours
    int32_t forecolor;           // 0x8000
    int16_t backstyle;           // 0x10000
    void *font;                  // 0x20000
    int16_t controlenabled;      // 0x40000
    ui_string text;              // 0x80000
    ui_string caption;           // 0x100000
} uidc_tenant_attrs;

// The storage mode record.
typedef struct uidc_mode {
    uint32_t mask;
    ui_string name;       // 0x1
    int32_t transaction;  // 0x2: 1 direct, 2 transacted
    int32_t access;       // 0x4: 1 read, 2 write, 3 read-write
    int32_t sharing;      // 0x8: 1 deny none, 2 deny read, 3 deny write, 4 exclusive
    int32_t creation;     // 0x10: 1 create, 2 convert, 3 fail if it exists
    int32_t extra;        // 0x20: 1 priority, 2 delete on release
} uidc_mode;

typedef struct uidc_error_text {
    const char *text;
    int32_t length;
    int32_t charset;
} uidc_error_text;

// ---- the view ------------------------------------------------------------------------
ui_view_class *uidcvc(ut_context *context);
ui_view *uidcc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const uidc_attrs *attrs);
int uidcs(ut_context *context, ui_view *view, const uidc_attrs *attrs);
int uidcg(ut_context *context, ui_view *view, uidc_attrs *attrs);
int uidcf(ut_context *context, uidc_attrs *attrs);
int uidcu(ut_context *context, uidc_attrs *attrs);
// The window procedure of the view's own system window (class "ui23Olecntr_W32"): the
// toolkit's handling first, then the container object's procedure.
intptr_t uidczMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// ---- operations ----------------------------------------------------------------------
int uidcgt(ut_context *context, ui_view *view, uidc_tenant **out);
int uidccps(ut_context *context, ui_view *view);
int uidccom(ut_context *context, ui_view *view);
int uidcrev(ut_context *context, ui_view *view);
int uidcid(ut_context *context, ui_view *view);
int uidcmis(ut_context *context, ui_view *view, int16_t id, const uidc_menu_item *item);
int uidcmig(ut_context *context, ui_view *view, int16_t id, uidc_menu_item *item);
int uidcmpu(ut_context *context, ui_view *view, ui_view *other, int16_t x, int16_t y);
int uidcem(ut_context *context, int32_t status, uidc_error_text *out);
int uidcit(ut_context *context, ui_view *view);
int uidclfc(ut_context *context, const ui_string *file, const ui_string *item, IUnknown **out);
int uidcwit(ut_context *context, ui_window *window, const uidc_attrs *filter, struct uidc_tenant_attrs *out,
            int32_t *word);

// ---- tenants -------------------------------------------------------------------------
int uidctc(ut_context *context, ui_view *view, const uidc_tenant_attrs *attrs, uidc_tenant **out);
int uidcts(ut_context *context, uidc_tenant *tenant, const uidc_tenant_attrs *attrs);
int uidctg(ut_context *context, uidc_tenant *tenant, uidc_tenant_attrs *attrs);
int uidctf(ut_context *context, uidc_tenant_attrs *attrs);
int uidctd(ut_context *context, uidc_tenant *tenant);
int uidctid(ut_context *context, uidc_tenant *tenant);
int uidctgc(ut_context *context, uidc_tenant *tenant, ui_view **out);
int uidctdv(ut_context *context, uidc_tenant *tenant, int32_t verb);
int uidctr(ut_context *context, uidc_tenant *tenant, const ui_rect *rect);
int uidctac(ut_context *context, uidc_tenant *tenant, ui_view *view);
int uidctdc(ut_context *context, uidc_tenant *tenant);
int uidctup(ut_context *context, uidc_tenant *tenant);
int uidctiu(ut_context *context, uidc_tenant *tenant, int32_t *up_to_date);
int uidctgv(ut_context *context, uidc_tenant *tenant, int32_t count, const int32_t *verbs, ui_string *names);
int uidctcl(ut_context *context, uidc_tenant *tenant);
int uidctel(ut_context *context, uidc_tenant *tenant);
int uidctgu(ut_context *context, uidc_tenant *tenant, IUnknown **out);
int uidctva(ut_context *context, uidc_tenant *tenant);
int uidctvd(ut_context *context, uidc_tenant *tenant);
int uidctcn(ut_context *context, uidc_tenant *tenant);
int uidctrp(ut_context *context, uidc_tenant *tenant);
int uidctab(ut_context *context, uidc_tenant *tenant);
int uidctga(ut_context *context, uidc_tenant *tenant, struct uat_object **out);

// ---- structured storage --------------------------------------------------------------
int uidcrfc(ut_context *context, const uidc_mode *mode, IStorage **out);
int uidcrfo(ut_context *context, const uidc_mode *mode, IStorage **out);
int uidcrc(ut_context *context, IStorage *storage, const uidc_mode *mode, IStorage **out);
int uidcro(ut_context *context, IStorage *storage, const uidc_mode *mode, IStorage **out);
int uidcrcm(ut_context *context, IStorage *storage);
int uidcrrv(ut_context *context, IStorage *storage);
int uidcrcl(ut_context *context, IStorage *storage);
int uidcrsc(ut_context *context, IStorage *storage, const uidc_mode *mode, IStream **out);
int uidcrso(ut_context *context, IStorage *storage, const uidc_mode *mode, IStream **out);
int uidcrsr(ut_context *context, IStream *stream, void *buffer, uint32_t count, uint32_t *read);
int uidcrsw(ut_context *context, IStream *stream, const void *buffer, uint32_t count, uint32_t *written);
int uidcrss(ut_context *context, IStream *stream, int32_t origin, int32_t offset);
int uidcrsl(ut_context *context, IStream *stream);

}

extern "C" {

// ---- the registry of classes -----------------------------------------------------------
typedef struct uidc_class_verb {
    uint32_t mask;       // always 7
    int32_t number;
    ui_string name;
    int32_t changes;     // 0 when the verb never changes the object
} uidc_class_verb;

typedef struct uidc_class_info {
    uint32_t mask;
    ui_string user_type;        // 0x1
    ui_string short_name;       // 0x2
    ui_string application;      // 0x4
    int32_t insertable;         // 0x8
    int32_t verbcnt;            // 0x10
    uidc_class_verb *verbarr;
    int32_t server_exists;      // 0x20
} uidc_class_info;

int uidcdce(ut_context *context, int32_t *count, ui_string **out);
int uidcdcg(ut_context *context, const ui_string *identifier, uidc_class_info *info);
int uidcdcf(ut_context *context, uidc_class_info *info);

}

extern "C" {

// ---- container groups ------------------------------------------------------------------
struct kestrum_group;
typedef struct uidc_group_attrs {
    uint32_t mask;
    ui_window *window;        // 0x1
    int32_t itemcnt;          // 0x2
    ui_view **itemarr;
    ui_string updatetitle;    // 0x4
} uidc_group_attrs;

int uidcpc(ut_context *context, const uidc_group_attrs *attrs, kestrum_group **out);
int uidcps(ut_context *context, kestrum_group *group, const uidc_group_attrs *attrs);
int uidcpg(ut_context *context, kestrum_group *group, uidc_group_attrs *attrs);
int uidcpf(ut_context *context, uidc_group_attrs *attrs);
int uidcpd(ut_context *context, kestrum_group *group);
int uidcpai(ut_context *context, kestrum_group *group, ui_view *view);
int uidcpri(ut_context *context, kestrum_group *group, ui_view *view);
int uidcpul(ut_context *context, kestrum_group *group);
int uidcpel(ut_context *context, kestrum_group *group);
int uidcpst(ut_context *context, kestrum_group *group, int32_t value);

}
