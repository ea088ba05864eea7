/* coldrave, the data library of the Quarro runtime: the compiled STANDARD package as C
   images, two exported tables that a host's built-in unit table takes as the units'
   descriptors (the pointers of their version, kind and root words, their parts and their
   sizes): the specification (name type 2) and the body (name type 3). */
#ifndef COLDRAVE_H
#define COLDRAVE_H

#define COLDRAVE_SPECIFICATION "STANDA_S"
#define COLDRAVE_BODY "STANDA_B"

#ifdef __cplusplus
extern "C" {
#endif

extern const void *const STANDA_S[8];
extern const void *const STANDA_B[8];

#ifdef __cplusplus
}
#endif

#endif
