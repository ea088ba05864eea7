/* Scalar types of the C image of a Quarro unit (written by plipcf). The image is data that a
   program links in; the engine reads it through its built-in unit table, so every type here
   has the size and alignment of the engine's own field it stands for. */
#ifndef QROSTD
#define QROSTD

#include <stddef.h>
#include <stdint.h>

typedef uint8_t ub1;
typedef uint32_t ub4;
typedef uint32_t byte4;
typedef int32_t word;
typedef char text;
typedef const void *ptr_t;

/* Parts are read-only; parts made of pointers are read-only too once relocated. */
#define CONST_DATA const
#define CONST_PTR_DATA const
/* The exported table of a unit is the one name an image gives to the linker. */
#define externdef __attribute__((visibility("default")))

#endif
