// Public interface of the resource object store (wostray): the options record, the store
// handle, bind and query descriptors, result codes and every exported call of the store's
// file back end and record layer. Callers in other libraries include only this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Result codes; every store call returns one of these (1 success, 0 generic failure).
enum {
#define ROS_CODE(name, value, text) name = value,
#include "ros_codes.def"
#undef ROS_CODE
};

// Field type codes of a bind descriptor: the type's index shifted left by 11.
enum {
#define ROS_TYPE(name, index, text, size) name = (index) << 11,
#include "ros_types.def"
#undef ROS_TYPE
};

// Options mask bits.
enum {
    rosOPT_FLAGS = 0x1, rosOPT_LOGON = 0x2, rosOPT_CONNECTION = 0x4, rosOPT_ARRAYSIZE = 0x8,
    rosOPT_FETCHCACHE = 0x10, rosOPT_FILENAME = 0x20, rosOPT_FILEATTR = 0x40, rosOPT_OPENMODE = 0x80,
    rosOPT_NODUP = 0x100, rosOPT_SHADOW = 0x200, rosOPT_LOGGING = 0x400, rosOPT_STORAGEKIND = 0x800,
    rosOPT_CREATOR = 0x1000, rosOPT_ALLOCATOR = 0x2000, rosOPT_VERSION = 0x4000,
    rosOPT_FILEVERSION = 0x8000, rosOPT_NAME = 0x10000, rosOPT_NUMBER = 0x20000,
    rosOPT_USER1 = 0x40000, rosOPT_USER2 = 0x100000, rosOPT_TEMPDIR = 0x200000,
    rosOPT_STORAGE = 0x1000000,
};

// Back-end flags.
enum { rosBE_DATABASE = 0x1, rosBE_FILE = 0x2, rosBE_NAMED = 0x4 };

// File attribute (rosOPT_FILEATTR) of a page file that only this process uses and that is
// deleted (rordst) before it ends: its pages stay in memory, or in an unnamed file of its
// directory once it grows large, and its name is never made on disk.
enum { rosFATTR_TEMPORARY = 0x100 };

typedef void *(*ros_alloc_fn)(void *user, size_t bytes);
typedef void *(*ros_realloc_fn)(void *user, void *block, size_t bytes);
typedef void (*ros_free_fn)(void *user, void *block);
typedef void (*ros_lock_fn)(void *user);

typedef struct ros_options {
    uint32_t mask;
    uint32_t flags;
    const char *logon;
    const char *password;
    void *connection;
    uint16_t arraysize;
    uint32_t fetchcache;
    uint16_t fileattr;
    const char *filename;
    const char *openmode;
    uint8_t nodup;
    uint8_t shadowing;
    uint8_t logging;
    const char *storagekind;
    const char *creator;
    uint32_t unused;
    int32_t status;
    int32_t detail;
    void *reserved;
    char version_tag[16];
    char file_version_tag[16];
    uint16_t version[6];
    void *alloc_user;
    ros_alloc_fn alloc;
    ros_realloc_fn realloc;
    ros_free_fn free;
    ros_lock_fn lock;
    ros_lock_fn unlock;
    char *name;
    int32_t number;
    uint32_t user1;
    uint32_t user2;
    const char *tempdir;
    void *storage;
} ros_options;

// One field of a bind descriptor.
typedef struct rosFldD {
    const char *fdnameP;
    int32_t fdoffs;
    uint32_t fdtype;
    uint32_t fdzero;
    uint32_t fdmaxl;
    uint32_t fdmask;
    uint32_t fdflag;
} rosFldD;

// A caller's record describing one field of a descriptor (roscpd).
typedef struct rosFldR {
    uint32_t lead;
    const void *valueP;
    int32_t index;
    const char *nameP;
    uint32_t type;
    uint32_t maxlen;
    uint32_t mask;
    uint32_t flag;
} rosFldR;

// Bind descriptor: names an in-memory record and lists its fields.
typedef struct rosStrcD {
    const char *sdnameP;
    uint16_t sdnflds;
    uint32_t sdnbytes;
    rosFldD *sdfldsP;
} rosStrcD;

typedef struct rosQPred {
    const char *qdcolnmP;
    uint8_t qdcompop;
    uint8_t qdboolop;
    uint16_t qdtype;
    int16_t qdvallen;
    const void *qdvalueP;
    uint16_t qdzero;
} rosQPred;

// Query descriptor: qdnpreds predicates, numbered from 1 in the calls.
typedef struct rosQDesc {
    uint8_t qdnpreds;
    uint8_t qdordrco;
    rosQPred *qdpredsP;
} rosQDesc;

// Record array handed out by fetches: a count and that many record pointers.
typedef struct rosRArr {
    long count;
    void *recP[];
} rosRArr;

typedef struct ros_store ros_store;
typedef struct roi_store roi_store;

// Object-map record (class 6 of a page file).
typedef struct rosObjMap {
    uint32_t appid;
    char mapkey[256];
    uint32_t docid;
    uint32_t objid;
    char mapcmt[256];
} rosObjMap;

// Library start and end.
int32_t rosini(ut_context *ctx, ros_options *opt);
int32_t rostrm(ut_context *ctx);
int32_t rorini(ut_context *ctx, int pool);
int32_t rortrm(ut_context *ctx);
int32_t rorstp(ut_context *ctx, const char *dir);
int32_t roiini(ut_context *ctx, int pool);
int32_t roitrm(ut_context *ctx);

// Handle lifecycle.
ros_store *rosopn(ut_context *ctx, ros_options *opt);
int32_t roscre(ut_context *ctx, ros_options *opt);
int32_t roscls(ut_context *ctx, ros_store *st);
int32_t roscmt(ut_context *ctx, ros_store *st);
int32_t rosrol(ut_context *ctx, ros_store *st);
int32_t rosfrc(ut_context *ctx, ros_store *st);
int32_t rosid(ut_context *ctx, ros_store *st);
int32_t rosgta(ut_context *ctx, ros_store *st, ros_options *opt);
int32_t rossta(ut_context *ctx, ros_store *st, ros_options *opt);
int32_t rosmst(ut_context *ctx, ros_store *st, void *user, ros_alloc_fn a, ros_realloc_fn r,
               ros_free_fn f, ros_lock_fn lk, ros_lock_fn ul);
void *rosmal(ut_context *ctx, ros_store *st, size_t bytes);
void *rosmrl(ut_context *ctx, ros_store *st, void *block, size_t bytes);
int32_t rosmfr(ut_context *ctx, ros_store *st, void *block);
void *srosmal(void *ctx, size_t bytes);
void *srosmra(void *ctx, void *block, size_t bytes);
void srosmfr(void *ctx, void *block);
void srosmlk(void *ctx);
void srosmul(void *ctx);
int32_t roserr(ut_context *ctx, ros_store *st, int32_t *status, int32_t *detail, char *text, size_t size);
int32_t rosers(ut_context *ctx, ros_store *st, int32_t status, int32_t detail, const char *text);
int32_t rosetx(ut_context *ctx, int32_t code, char *buf, size_t size);
void rosqv(ut_context *ctx, uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch,
           uint16_t *port, uint16_t *portrel);
void rorqv(ut_context *ctx, uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch,
           uint16_t *port, uint16_t *portrel);
uintptr_t rorvsn(ut_context *ctx, roi_store *ps, int which);
int32_t rorcpr(ut_context *ctx, char *buf, size_t size, const char *product);
void srosmsh(ut_context *ctx, const void *block, long length, void *file);
void srosmdm(ut_context *ctx, const void *block, long length, void *file);
int32_t sroscfn(ut_context *ctx, const char *name, int unused, char *result, const char *ext);

// Record layer: open, create, close of page files.
int32_t rorcre3(ut_context *ctx, void *storage, const char *path, const char *kind, const char *creator,
                uint16_t attr, int nodup, int shadow, int logging, int32_t number, void *alloc_unused);
int32_t rorcre(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr,
               int nodup, int shadow, int logging, int32_t number, void *alloc_unused);
roi_store *roropn3(ut_context *ctx, void *storage, const char *path, const char *kind, const char *creator,
                   uint16_t attr, const char *mode, void *user, ros_alloc_fn a, ros_realloc_fn r, ros_free_fn f);
roi_store *roropn(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr,
                  const char *mode, void *user, ros_alloc_fn a, ros_realloc_fn r, ros_free_fn f);
roi_store *roropn2(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr,
                   const char *mode, const char *shadow, void *user, ros_alloc_fn a, ros_realloc_fn r,
                   ros_free_fn f);
int32_t rorcls(ut_context *ctx, roi_store *ps);
int32_t rorcmt(ut_context *ctx, roi_store *ps);
int32_t rorrll(ut_context *ctx, roi_store *ps);
int32_t rorid(ut_context *ctx, roi_store *ps);
int32_t rorpks(ut_context *ctx, roi_store *ps);
int32_t rorsmg(ut_context *ctx, roi_store *ps);
int32_t rordst(ut_context *ctx, const char *path);
int32_t rorfin(ut_context *ctx, roi_store *ps);

// Page-file back end entry points.
int32_t roicre(ut_context *ctx, const char *path, const char *kind, const char *creator, uint16_t attr,
               int selector, int nodup, int shadow, int logging, int32_t number, void *alloc_unused);
int32_t roicls(ut_context *ctx, roi_store *ps);
int32_t roicmt(ut_context *ctx, roi_store *ps);
int32_t roipid(ut_context *ctx, roi_store *ps);
int32_t roipks(ut_context *ctx, roi_store *ps);
int32_t roipkc(ut_context *ctx, roi_store *ps);
int32_t roircm(ut_context *ctx, const uint8_t *search, const uint8_t *entry);
void roirdm(ut_context *ctx, const uint8_t *body);
int32_t roiins(ut_context *ctx, roi_store *ps, uint8_t *entry);
int32_t roifst(ut_context *ctx, roi_store *ps);
int32_t roinxt(ut_context *ctx, roi_store *ps, uint8_t *buffer);
int32_t roicopn(ut_context *ctx, roi_store *ps, void *ptr);
int32_t roicssv(ut_context *ctx, roi_store *ps, int32_t slot);
int32_t roicrst(ut_context *ctx, roi_store *ps, int32_t slot);
int32_t roicdst(ut_context *ctx, roi_store *ps, int32_t slot);

// Record types and descriptors.
extern const char *const rortypenames[29];
extern const uint8_t rorsizemap[29];
extern rosStrcD rorCBind;
extern rosStrcD rosfsd;
// The string table "ROSSTRINGS": records (groupid, stringid, lfid, cs, len, str) with str a
// long binary (rosuisBind) or, for the database back end, binary (rosuisSBind); query keys by
// group (rosuisgbdx) and by group and string (rosuisqbdx).
extern rosStrcD rosuisBind;
extern rosStrcD rosuisSBind;
extern rosStrcD rosuisgbdx;
extern rosStrcD rosuisqbdx;
const char *rortnm(ut_context *ctx, uint32_t type);
int32_t roscfs(ut_context *ctx, int index, const char *name, const void *value, void *rec, const rosStrcD *bd);
int32_t roscfg(ut_context *ctx, int index, const char *name, void *dest, const void *rec, const rosStrcD *bd);
long roscsiz(ut_context *ctx, const rosStrcD *bd);
int32_t roscpd(ut_context *ctx, ros_store *st, const void *value, const rosFldD *field, int32_t index, rosFldR *out);
int32_t rosmof(ut_context *ctx, ros_store *st, void *rec, const rosStrcD *bd);
int32_t rosmaf(ut_context *ctx, ros_store *st, rosRArr *arr, const rosStrcD *bd);
int32_t rormof(ut_context *ctx, roi_store *ps, void *rec, const rosStrcD *bd);
int32_t rormaf(ut_context *ctx, roi_store *ps, rosRArr *arr, const rosStrcD *bd);
int32_t roscbd(ut_context *ctx, ros_store *st, const char *name, const char *owner, rosStrcD **out);
int32_t roscbf(ut_context *ctx, ros_store *st, rosStrcD *bd);
int32_t roscps(ut_context *ctx, ros_store *st, const char *name, const char *owner, void **out);
int32_t roscpf(ut_context *ctx, ros_store *st, const char *name, const char *owner, rosRArr **out);
const rosStrcD *rosbdg(ut_context *ctx, ros_store *st, const char *table, long version);

// Record encoding.
int32_t rorc2r(ut_context *ctx, roi_store *ps, int cls, const void *rec, const rosStrcD *bd,
               uint8_t *entry, int maxbody, int action);
int32_t rorr2c(ut_context *ctx, roi_store *ps, const uint8_t *body, void *rec, const rosStrcD *bd);
int32_t rorqcr(ut_context *ctx, roi_store *ps, const rosQDesc *qd, int cls, uint8_t *entry);
long rorbfl(ut_context *ctx, const rosStrcD *bd, const void *rec, int field);
// Copies the first nfields fields of one in-memory record into another (fields whose mask has
// 0x8 are skipped and take no indicator). Direction 1 makes new blocks for the pointer fields
// and reports nulls in ind; any other direction copies into the destination's own blocks.
// Inline fields whose indicator is -1 are cleared. 1, or rosNOMEM.
int32_t roscpyn(ut_context *ctx, ros_store *st, const void *src, int nfields, const rosStrcD *bd, void *dst,
                int16_t *ind, int direction);
long rorgrf(ut_context *ctx, const uint8_t *body, int index);
int32_t rorcst(ut_context *ctx, roi_store *ps, int cls, const void *rec, const rosStrcD *bd);

// Actions of rorc2r.
enum { rorACT_NONE = 0, rorACT_INSERT = 101, rorACT_DELETE = 102, rorACT_DELETEALL = 103 };

// Queries and record operations.
int32_t rosqds(ut_context *ctx, rosQDesc *qd, int index, const char *col, int cmp, const void *value,
               uint32_t type, int boolop);
int32_t rorqds(ut_context *ctx, rosQDesc *qd, int index, const char *col, int cmp, const void *value,
               uint32_t type, int boolop);
int32_t rosqos(ut_context *ctx, rosQDesc *qd, int column);
int32_t rosfet(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
               const rosQDesc *qd);
int32_t rosfetc(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
                const rosQDesc *qd);
int32_t rosaft(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
               const rosQDesc *qd, int rows, void *cursor);
int32_t rosins(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd);
int32_t rosinf(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd);
int32_t rosdel(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd);
int32_t rosadl(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd, int rows);
int32_t rosain(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, int rows,
               void *cursor);
int32_t rosaif(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd, int rows, void *cursor);
// Updates every record of a record list (database back end); the list's count becomes the
// number of records updated.
int32_t rosupd(ut_context *ctx, ros_store *st, const char *table, void *list, const rosStrcD *bd,
               const rosQDesc *qd);
int32_t rosuaso(ut_context *ctx, ros_store *st, int32_t *cursor, const char *table, rosRArr **out,
                const rosStrcD *bd, const rosQDesc *qd, int rows);
int32_t rosuasn(ut_context *ctx, ros_store *st, int32_t cursor, const char *table, rosRArr **out,
                const rosStrcD *bd, int rows);
int32_t rosuasc(ut_context *ctx, ros_store *st, int32_t cursor);
int32_t roskin(ut_context *ctx, ros_store *st, uint32_t app, const char *key, uint32_t doc, uint32_t obj,
               const char *comment);
int32_t roskfd(ut_context *ctx, ros_store *st, uint32_t app, const char *key, rosObjMap *out);
int32_t roskdl(ut_context *ctx, ros_store *st, uint32_t app, const char *key);
int32_t rospks(ut_context *ctx, ros_store *st);
int32_t rospkc(ut_context *ctx, ros_store *st);
int32_t rostid(ut_context *ctx, ros_store *st, const char *table);

int32_t rorssf(ut_context *ctx, roi_store *ps, const char *name);
int32_t rorssc(ut_context *ctx, roi_store *ps, const char *name, const char *comment, const rosStrcD *unused);
int32_t roraft(ut_context *ctx, roi_store *ps, int cls, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd);
int32_t roruft(ut_context *ctx, roi_store *ps, int cls, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd,
               int rows);
int32_t rorcld(ut_context *ctx, roi_store *ps, int cls, void *rec, const rosStrcD *bd, void *unused,
               const uint8_t *key);
int32_t rorcnxc(ut_context *ctx, roi_store *ps, int cls, void *rec, const rosStrcD *bd, void *unused,
                const uint8_t *key);
int32_t rorcldc(ut_context *ctx, roi_store *ps, int cls, void *rec, const rosStrcD *bd, void *unused,
                const uint8_t *key);
int32_t roruftc(ut_context *ctx, roi_store *ps, int cls, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd,
                int rows);
int32_t roraid(ut_context *ctx, roi_store *ps, int cls, rosRArr *arr, const rosStrcD *bd, void *unused, int op);
int32_t rorkin(ut_context *ctx, roi_store *ps, uint32_t app, const char *key, uint32_t doc, uint32_t obj,
               const char *comment);
int32_t rorkfd(ut_context *ctx, roi_store *ps, uint32_t app, const char *key, rosObjMap *out);
int32_t rorkdl(ut_context *ctx, roi_store *ps, uint32_t app, const char *key);

// Named-entry table.
int32_t roshfd(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t *value, void **ptr);
int32_t roshin(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t value, void *ptr);
int32_t roshfa(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t value, void *ptr);
int32_t roshrm(ut_context *ctx, ros_store *st, int kind, const char *name);
int32_t roshup(ut_context *ctx, ros_store *st, int kind, const char *name, int32_t value, void *ptr);

// Long fields.
int32_t roslid(ut_context *ctx, ros_store *st, const char *table, void *unused);
int32_t roslds(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number);
int32_t roslrd(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number, long offset,
               long count, void *buffer, void *unused);
int32_t roslwr(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number, long offset,
               long count, const void *buffer, void *unused);
long roslen(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number);
int32_t rorlid(ut_context *ctx, roi_store *ps);
int32_t rorlds(ut_context *ctx, roi_store *ps, int32_t number);
int32_t rorlrd(ut_context *ctx, roi_store *ps, int32_t number, long offset, long count, void *buffer);
int32_t rorlwr(ut_context *ctx, roi_store *ps, int32_t number, long offset, long count, const void *buffer);
long rorlen(ut_context *ctx, roi_store *ps, int32_t number);
int32_t rorlr1(ut_context *ctx, roi_store *ps, int32_t number, long offset, long count, void *buffer);
long rorlen1(ut_context *ctx, roi_store *ps, int32_t number);
int32_t rorltc(void);
int32_t roslur(ut_context *ctx, ros_store *st, const char *ref, long *length, char **buffer, void *unused);

// Extension pages and index.
typedef struct rosXHdr {
    int32_t own;
    int32_t next;
    uint16_t count;
    uint16_t unused;
    char kind;
} rosXHdr;
int32_t rosaxp(ut_context *ctx, ros_store *st, int32_t previous, int32_t *newpage, const void *data, long length);
int32_t rossxp(ut_context *ctx, ros_store *st, int32_t page, const void *data, long length);
int32_t rosgxp(ut_context *ctx, ros_store *st, int32_t page, rosXHdr *hdr, void *data, long length);
int32_t rosgfx(ut_context *ctx, ros_store *st, int32_t *page, rosXHdr *hdr, void *data, long length);
int32_t rosgnx(ut_context *ctx, ros_store *st, int32_t page, int32_t *next, rosXHdr *hdr, void *data, long length);
int32_t rosfxp(ut_context *ctx, ros_store *st, int32_t page, int32_t previous);
int32_t rosdxp(ut_context *ctx, ros_store *st);
int32_t rossxn(ut_context *ctx, ros_store *st, uint16_t count, uint16_t unused);
void *rosxaib(ut_context *ctx, ros_store *st, int32_t key);
void *rosxoib(ut_context *ctx, ros_store *st, int32_t key);
int32_t rosxwie(ut_context *ctx, ros_store *st, const void *bytes, int32_t number, int32_t length);
int32_t rosxrie(ut_context *ctx, ros_store *st, void *dest);
int32_t rosxgei(ut_context *ctx, ros_store *st, int32_t *length, int32_t *number);
int32_t rosxsie(ut_context *ctx, ros_store *st, int32_t n, int32_t flags);
int32_t rosxflu(ut_context *ctx, ros_store *st);

// Struct storage: a table per struct on the database, a registered class in a page file.
int32_t rostcr(ut_context *ctx, ros_store *st, const char *name, const char *comment, const rosStrcD *bd);
int32_t rostfd(ut_context *ctx, ros_store *st, const char *name);

// Dictionary queries (database back end). Every text in the results is a separate copy made
// through the context's memory manager and freed with the matching free call.
typedef struct rosDTable {
    char *name;
    char *owner;
    char *qualifier;
    char *type;
    char *comments;
} rosDTable;
typedef struct rosDTableList {
    uint32_t count;
    rosDTable *entries;
} rosDTableList;
typedef struct rosDColumn {
    char *name;
    char *datatype;
    int16_t precision;
    int16_t length;
    uint8_t scale;
    char nullable;
    uint8_t unused[2];
    char *comments;
} rosDColumn;
typedef struct rosDColumnList {
    char *table;
    char *owner;
    uint16_t count;
    rosDColumn *entries;
} rosDColumnList;
typedef struct rosDProc {
    char *qualifier;
    char *owner;
    char *name;
    char *type;
    char *remarks;
} rosDProc;
typedef struct rosDParam {
    char *name;
    char *mode;
    uint16_t selector;
    char *type;
} rosDParam;
typedef struct rosDParamList {
    char *qualifier;
    char *owner;
    char *name;
    uint16_t count;
    rosDParam *params;
} rosDParamList;
// Type information: the column set of ODBC's type information, 672 bytes.
typedef struct rosDTypeInfo {
    char type_name[130];
    int16_t data_type;
    int32_t precision;
    char literal_prefix[129];
    char literal_suffix[129];
    char create_params[130];
    int16_t nullable, case_sensitive, searchable, unsigned_attribute, money, auto_increment;
    char local_type_name[130];
    int16_t minimum_scale, maximum_scale;
} rosDTypeInfo;
// A table's key or constraint: its columns in the order the dictionary gives them.
typedef struct rosDKeyColumn {
    char *name;
    int32_t position;
} rosDKeyColumn;
typedef struct rosDKey {
    char *table;
    char *constraint;
    char *delete_rule;
    uint16_t count;
    rosDKeyColumn *columns;
} rosDKey;

int32_t rosdgcat(ut_context *ctx, ros_store *st, int kind, rosRArr **result, const rosQDesc *qd);
int32_t rosdfcat(ut_context *ctx, ros_store *st, int kind, rosRArr *result);
int32_t rosdinfo(ut_context *ctx, ros_store *st, int what, char *text, void *unused, int32_t *length);
int32_t rosdtype(ut_context *ctx, ros_store *st, int selector, rosDTypeInfo *records);
int32_t rosdgtns(ut_context *ctx, ros_store *st, rosDTableList **list, void *unused, const char *owner,
                 const char *table);
int32_t rosdftns(ut_context *ctx, rosDTableList **list);
int32_t rosdgtcs(ut_context *ctx, ros_store *st, const char *table, rosDColumnList **list);
int32_t rosdftcs(ut_context *ctx, rosDColumnList **list);
int32_t rosdgprs(ut_context *ctx, ros_store *st, void *unused, const char *owner, const char *name, int32_t *count,
                 rosDProc **array);
int32_t rosdfprs(ut_context *ctx, rosDProc **array, int32_t count);
int32_t rosdgpcs(ut_context *ctx, ros_store *st, void *unused, const char *owner, const char *name, void *unused2,
                 rosDParamList **list);
int32_t rosdfpcs(ut_context *ctx, rosDParamList **list);
int32_t rosdgtpk(ut_context *ctx, ros_store *st, const char *table, rosDKey **key);
int32_t rosdgtuk(ut_context *ctx, ros_store *st, const char *table, rosDKey **key);
int32_t rosdgtck(ut_context *ctx, ros_store *st, const char *table, int32_t *count, rosDKey **list);
int32_t rosdgtfk(ut_context *ctx, ros_store *st, const char *table, int32_t *count, rosDKey **list);
int32_t rosdgrpk(ut_context *ctx, ros_store *st, const rosDKey *foreign_key, rosDKey **key);
int32_t rosdgrfk(ut_context *ctx, ros_store *st, const rosDKey *key, int32_t *count, rosDKey **list);
int32_t rosdftks(ut_context *ctx, rosDKey **list, int32_t count);

// Database back end: the dialect of a logon text's database part (200 native, 220 ODBC) and
// its record (null for a dialect without one).
int32_t robcon(ut_context *ctx, const char *text);
void *robcre(ut_context *ctx, int32_t dialect);
int32_t robdst(ut_context *ctx, void *dialect);

// Store scripts: the context, reading a script into a store and writing a store as a script.
typedef struct ros_script ros_script;
extern const int32_t rosgkwtkids[19];
extern const int32_t rosgtptkids[20];
extern const uint32_t rosgvts[20];
ros_script *rosgin(ut_context *ctx, ros_store *st, int32_t threshold, int register_keywords);
int32_t rosgfop(ut_context *ctx, ros_script *sc, const char *path, const char *mode);
int32_t rosgpr(ut_context *ctx, ros_script *sc, int32_t threshold, const rosStrcD *bd);
int32_t rosgfcl(ut_context *ctx, ros_script *sc);
int32_t rosgtm(ut_context *ctx, ros_script *sc);
int32_t rosgfoh(ut_context *ctx, ros_script *sc, const char *path, const char *mode, const char *comment);
int32_t rosgds(ut_context *ctx, ros_script *sc, const char *name, const rosStrcD *bd, rosStrcD **made);
int32_t rosgdf(ut_context *ctx, ros_script *sc, const void *rec, const rosStrcD *bd, const char *name);
int32_t rosgsm(ut_context *ctx, ros_script *sc);

// Repack.
int32_t rosrpk(ut_context *ctx, const char *source, const char *target);

// Dumps and trace output.
void routlp(const char *text);
void roixpd(ut_context *ctx, roi_store *ps, void *ignored, long page);
void roibpd(ut_context *ctx);
void routxc(ut_context *ctx, const void *rec, const rosStrcD *bd);
void routxr(ut_context *ctx, const uint8_t *body);
void routxt(ut_context *ctx, const uint8_t *body, int addresses);
void routxd(ut_context *ctx, const rosStrcD *bd, int depth);
void routxq(ut_context *ctx, const rosQDesc *qd);

#ifdef __cplusplus
}
#endif
