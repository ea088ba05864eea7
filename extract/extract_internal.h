// The extract context both halves of the string extract work on (extract_driver.cpp,
// resource_walk.cpp), the message display and the walk.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "langsupport.h"
#include "rem.h"
#include "translation.h"
#include "ut_context.h"

namespace nxpt {

enum Parameter { kOperation, kDataFile, kFile, kLanguage, kCharset, kModule, kVersion, kUserid, kParameters };

struct AttributeRow;
struct ObjectType {
    const char *name;
    int name_length;
    const char *code;
    const AttributeRow *attributes;
};

struct Context {
    ut_context *util;
    int16_t operation;   // 1 EXTRACT, 0 INSERT
    rem_resource_file *file;
    rem_node *root;
    ls_handle source_set;
    ls_handle target_set;
    int32_t ratio;
    mrv_handle *data;
    bool found;
    int32_t found_id;
    char parameters[kParameters][1000];
    ls_msgfile *messages;
    ls_handle language;
    ls_env *env;
    uint16_t env_charset_id;
    char env_charset[31];
    char env_language[31];
    const ObjectType *types;
    char object_type[33];
};

// One argument of a message: a text or a number.
struct Arg {
    Arg(const char *t) : text(t), number(0) {}
    Arg(int32_t n) : text(nullptr), number(n) {}
    const char *text;
    int32_t number;
};

// Shows message number with its arguments in an "NXPT Error" box.
void show(Context &c, uint32_t number, std::initializer_list<Arg> args = {});
void show_text(const char *text);

// Walks every resource of the open resource file into the open entry of the data file.
bool walk(Context &c);
// One resource's content tree (below root) of the named type into the open entry; mark is
// the position its groups are closed back to.
bool walk_resource(Context &c, rem_node *root, rem_node *content, const char *type_name, int32_t resource, int32_t mark);

}  // namespace nxpt
