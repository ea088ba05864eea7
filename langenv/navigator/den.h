// The declaration formatter: a subprogram declaration of a compiled unit's syntax tree written
// back as one line of text ("PROCEDURE P (A IN NUMBER, B OUT CHAR);"), for the interpreter's
// DESCRIBE and the navigator's subprogram labels. Part of elverash, beside its program model.
//
// The family: kind checks (denxxclass, denxx*verify), accessors (den + construct + attribute),
// formatters (den + construct + "format") that append to a program-model text buffer, and the
// drivers denxxformat, denliformat and denxxsprintf. Every call takes the common-area context
// (errors go on its stack) and the session, and answers 0 or the error on top.
#pragma once

#include "dep.h"

#include <stdint.h>

enum : uint32_t {
    DENXX_ERR_NULL = 0x191B7B81u,  // a null node
    DENXX_ERR_KIND = 0x191B7B82u,  // a node of another kind than the construct's
};

typedef uint32_t (*den_formatter_fn)(ca_context *, dep_session *, uint32_t node, dexst_output *);

uint32_t denxxclass(ca_context *, dep_session *, uint32_t node, uint16_t *kind);
uint32_t denxxverify(ca_context *, dep_session *, uint32_t node, int32_t kind);
uint32_t denxx2verify(ca_context *, dep_session *, uint32_t node, int32_t kind1, int32_t kind2, int32_t *found);
uint32_t denxx3verify(ca_context *, dep_session *, uint32_t node, int32_t kind1, int32_t kind2, int32_t kind3,
                      int32_t *found);

// Accessors: the node's kind checked, then one attribute.
uint32_t denaisymrep(ca_context *, dep_session *, uint32_t node, const char **text);
uint32_t denaitypespec(ca_context *, dep_session *, uint32_t node, uint32_t *type);
uint32_t denasidentifiers(ca_context *, dep_session *, uint32_t node, uintptr_t *list);
uint32_t denastypename(ca_context *, dep_session *, uint32_t node, uint32_t *name);
uint32_t dencnlhs(ca_context *, dep_session *, uint32_t node, uint32_t *prefix);
uint32_t dencnrhs(ca_context *, dep_session *, uint32_t node, uint32_t *selector);
uint32_t dencubody(ca_context *, dep_session *, uint32_t node, uint32_t *unit);
uint32_t dendosymrep(ca_context *, dep_session *, uint32_t node, const char **text);
uint32_t denfhparams(ca_context *, dep_session *, uint32_t node, uintptr_t *list);
uint32_t denfhtypename(ca_context *, dep_session *, uint32_t node, uint32_t *name);
uint32_t denpdpkgspec(ca_context *, dep_session *, uint32_t node, uint32_t *spec);
uint32_t denpsdecls(ca_context *, dep_session *, uint32_t node, uintptr_t *visible, uintptr_t *hidden);
uint32_t denrhparams(ca_context *, dep_session *, uint32_t node, uintptr_t *list);
uint32_t densbdesignator(ca_context *, dep_session *, uint32_t node, uint32_t *designator);
uint32_t densbheader(ca_context *, dep_session *, uint32_t node, uint32_t *header);
uint32_t densddesignator(ca_context *, dep_session *, uint32_t node, uint32_t *designator);
uint32_t densdheader(ca_context *, dep_session *, uint32_t node, uint32_t *header);
uint32_t densisymrep(ca_context *, dep_session *, uint32_t node, const char **text);
uint32_t denunsymrep(ca_context *, dep_session *, uint32_t node, const char **text);
uint32_t denundefoccurrence(ca_context *, dep_session *, uint32_t node, uint32_t *definition);

// Formatters: append one construct's text.
uint32_t denaiformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t denasformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t dendoformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t densiformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t denfhformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t denrhformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t densdformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t densbformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t denxnformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t dencnformat(ca_context *, dep_session *, uint32_t node, dexst_output *);
uint32_t denunformat(ca_context *, dep_session *, uint32_t node, dexst_output *);

// Runs a formatter; a construct of an unexpected kind shows as "???" and formatting goes on.
uint32_t denxxformat(ca_context *, dep_session *, uint32_t node, den_formatter_fn, dexst_output *);
// Formats each element of a list: flags 1 parentheses around it, 2 ", " between elements.
uint32_t denliformat(ca_context *, dep_session *, uintptr_t list, den_formatter_fn, int32_t flags, dexst_output *);
uint32_t denlifirst(dep_session *, uintptr_t list);
uintptr_t denlirest(dep_session *, uintptr_t list);
// Formats into `size` bytes of `destination`: a full buffer is a cut result, not a failure;
// the text always ends with a NUL.
uint32_t denxxsprintf(ca_context *, dep_session *, char *destination, uint32_t size, den_formatter_fn,
                      uint32_t node);
