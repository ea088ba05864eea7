/* coldrave, the data library of the Quarro runtime: the compiled STANDARD package as C
   images, two exported tables that a host's built-in unit table takes as the units'
   descriptors (the pointers of their version, kind and root words, their parts and their
   sizes): the specification (name type 2) and the body (name type 3); and what analysing
   the specification's tree leaves, as bytes that pci_take_standard_records takes, so that a
   process whose sessions load STANDARD from this library never analyses it. */
#ifndef COLDRAVE_H
#define COLDRAVE_H

#define COLDRAVE_SPECIFICATION "STANDA_S"
#define COLDRAVE_BODY "STANDA_B"
#define COLDRAVE_RECORDS "coldrave_standard_records"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const void *const STANDA_S[8];
extern const void *const STANDA_B[8];
extern const unsigned char coldrave_standard_records[];
extern const size_t coldrave_standard_records_size;

#ifdef __cplusplus
}
#endif

#endif
