/* Records of the C image of a Quarro unit: a dependency, an entry point and an external
   call, laid out as the engine's name record, entry record and external entry. */
#ifndef SCMPGC
#define SCMPGC

#ifndef QROSTD
#include <qrostd.h>
#endif

typedef struct scmudef {
    const text *name;
    const text *database;
    const text *owner;
    ub4 identifier;
    ub1 name_type;
    ub1 level;
} scmudef;

typedef struct scmedef {
    byte4 offset;
    const ub1 *address;
    byte4 spare;
} scmedef;

/* The engine keeps the last field as two 4-byte words, never set from an image. */
typedef struct scmxdef {
    word position;
    word entry;
    const ub1 *resolved;
} scmxdef;

#endif
