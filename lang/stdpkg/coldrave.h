/* coldrave, the data library of the Quarro runtime: the compiled STANDARD package as a C
   image, one exported table that the engine's built-in unit table takes as the unit's
   descriptor (the pointers of its version, kind and root words, its parts and their sizes). */
#ifndef COLDRAVE_H
#define COLDRAVE_H

#define COLDRAVE_STANDARD_TABLE "coldrave_standard"

#ifdef __cplusplus
extern "C" {
#endif

extern const void *const coldrave_standard[8];

#ifdef __cplusplus
}
#endif

#endif
