// Internal interface of the store's database back end: the connection and cursor primitives,
// the statement builders and binders, record transfer with its statement cache, the long-field
// tables and the schema. The store-level calls of ros.h come here when a handle's back-end
// flags say database; everything goes to the server through the call interface (db.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db.h"
#include "record_layer.h"

// The dialect record: only its first word (the dialect number) is ever read.
struct rob_dialect {
    int32_t number;
};

// The handle's fetch cache: an arena from which array statements take their column arrays.
struct rob_fetch_cache {
    uint32_t capacity;
    uint32_t used;
    uint8_t *buffer;
};

// Descriptor-cache kinds of the database back end.
enum {
    robKIND_AFETCH = 100, robKIND_AINSERT = 101, robKIND_ADELETE = 103,
    robKIND_PRIMARY = 104, robKIND_FOREIGN = 105, robKIND_REFERENCED = 106, robKIND_REFERENCING = 107,
    robKIND_INSERT_TEXT = 108,
};

namespace ros::db {

inline upi_logon_area *area(ros_store *st) { return static_cast<upi_logon_area *>(st->connection); }
inline bool is_database(const ros_store *st) { return (st->flags & 3) == rosBE_DATABASE; }
inline bool native_dialect(const ros_store *st)
{
    return st->dialect && static_cast<const rob_dialect *>(st->dialect)->number == 200;
}
inline bool skipped(const rosFldD &f) { return (f.fdmask & 0x8) != 0; }
inline uint32_t type_of(const rosFldD &f) { return f.fdtype & 0xF800; }
// A 7-byte date of zero bytes is no date: the database takes it only as no value, and no
// value is fetched back as zero bytes.
inline bool no_date(const uint8_t *date)
{
    for (int i = 0; i < 7; i++)
        if (date[i]) return false;
    return true;
}

// Sets status 1 and detail 0 at the start of an operation.
inline void clear_error(ros_store *st)
{
    st->status = 1;
    st->detail = 0;
}

// External type of a field or predicate type (unsigned integers go as unsigned).
int external_type(uint32_t type);
// A name that may stand in a statement as it is: letters, digits, "_", "$", "#", with "."
// between parts; a table text may list several such names separated by ", ".
bool plain_name(const char *name, bool list);

// Records a failure that the store itself finds (a bad name, a null varying text).
void refuse(ros_store *st, int32_t status, int32_t detail, const char *text);

// A hash of a descriptor's fields (offsets, types, lengths, masks, names): a cached statement
// made for a descriptor at the same address is taken again only when this is unchanged.
uint32_t signature(const rosStrcD *bd);
// The cache name of a statement of a table and descriptor.
std::string cache_key(const char *table, const rosStrcD *bd);

// Fetch-cache arena.
void *cache_take(ros_store *st, uint32_t bytes);
void cache_reset(ros_store *st);

// Releases the database parts of a handle: statement entries, cached keys, the fetch cache,
// and the connection unless it is borrowed.
void release(ut_context *ctx, ros_store *st);
// Opens the database side of a handle (rosopn step 8). Returns false with status and
// detail in the options when the handle cannot be used.
bool open(ut_context *ctx, ros_store *st, ros_options *opt);

// Column transfer of a fetched row: from the value buffers of a fetch buffer (see robdfn) into
// a new in-memory record, making new blocks for the pointer fields. A long value longer than
// its buffer is read whole from the cursor's current row; without a cursor (0) it is a failure.
int32_t column_transfer(ut_context *ctx, ros_store *st, const void *src, int nfields, const rosStrcD *bd, void *dst,
                        int16_t *ind, int cursor = 0);

// One parameter of a stored procedure as its source declares it: name, mode ("in", "out",
// "in out" or empty), type word and the type selector of the word (0 for other words).
struct Parameter {
    std::string name, mode, type;
    int selector = 0;
};
std::vector<Parameter> parse_parameters(const std::string &text);
// The type selector of a type word: 13 char, 17 float, 19 long raw, 20 long, 21 number,
// 25 date, 27 raw, 28 varchar2 (exact lower-case words), else 0.
int selector_of(const std::string &type);

// Frees a key record list kept in the descriptor cache.
void free_keys(ut_context *ctx, void *keys, int32_t count);

}  // namespace ros::db

// ---- Connection and cursor primitives -------------------------------------------------
upi_logon_area *roblon(ut_context *ctx, ros_store *st, const char *text, const char *password);
int32_t roblof(ut_context *ctx, ros_store *st);
int32_t robvsn(ut_context *ctx, ros_store *st);
int32_t robtxw(ut_context *ctx, ros_store *st);
void roberr(ut_context *ctx, ros_store *st, const char *routine, const char *object, int32_t number);
int32_t robexe(ut_context *ctx, ros_store *st, int cursor);
int32_t robexn(ut_context *ctx, ros_store *st, int cursor, int rows);
int32_t robafc(ut_context *ctx, ros_store *st, int cursor, int rows, int32_t *out);
int32_t robcom(ut_context *ctx, ros_store *st);
int32_t robrol(ut_context *ctx, ros_store *st);
int32_t robcls(ut_context *ctx, ros_store *st, int cursor);

// ---- Statements and binding -------------------------------------------------------------
// Appends the format with the value in place of its "%s" and gives the text's end. An empty
// format appends nothing, nor does a value that starts with "?" (a field kept out of the
// database); an empty value appends the format as it stands.
size_t robapp(std::string &buffer, const char *format, const char *value);
int robssel(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd, int for_update,
            int wait);
int robsins(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd);
int robsdel(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd);
int robsupd(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd);
int32_t robbnd(ut_context *ctx, ros_store *st, void *rec, int nfields, const rosStrcD *bd, int cursor, int16_t *ind,
               const char *prefix, int strict);
// Defines every field of a fetch buffer (value buffers for pointer fields, 8-byte slots after
// the record for integers).
int32_t robdfn(ut_context *ctx, ros_store *st, void *buf, const rosStrcD *bd, int cursor, int16_t *ind);
int32_t robbqv(ut_context *ctx, ros_store *st, const rosQDesc *qd, int cursor, const char *prefix);
int32_t robbq1(ut_context *ctx, ros_store *st, const rosQPred &p, int number, int cursor, const char *prefix);
int32_t robtxs(ut_context *ctx, ros_store *st, const rosFldD &f);

// ---- Record transfer --------------------------------------------------------------------
int32_t robfet(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd, const rosQDesc *qd);
int32_t robaft(ut_context *ctx, ros_store *st, const char *table, rosRArr **out, const rosStrcD *bd,
               const rosQDesc *qd, int rows, int for_update, int wait);
int32_t robins(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd);
int32_t robupd(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd);
int32_t robdel(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd, const rosQDesc *qd);
int32_t robaif(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd, int rows);
int32_t robadl(ut_context *ctx, ros_store *st, const char *table, rosRArr *arr, const rosStrcD *bd,
               const rosQDesc *qd, int rows);
void robcfr(ut_context *ctx, ros_store *st, void *entry);

// ---- Long fields ------------------------------------------------------------------------
int32_t roblid(ut_context *ctx, ros_store *st, const char *table);
long roblen(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id);
int32_t roblrd(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id, long offset, long count,
               void *buffer, int binary);
int32_t roblwr(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id, long offset, long count,
               const void *source, int binary);
int32_t roblds(ut_context *ctx, ros_store *st, const char *table, int32_t modid, int32_t id);

// ---- Keys -------------------------------------------------------------------------------
rosDKey *robkcp(ut_context *ctx, const rosDKey *keys, int32_t count);

// ---- Schema -----------------------------------------------------------------------------
int32_t robscr(ut_context *ctx, ros_options *opt);
int32_t robtcr(ut_context *ctx, ros_store *st, const char *name, const rosStrcD *bd);
