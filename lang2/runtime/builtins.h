// The C-implemented functions of the STANDARD package: the string, byte-semantics, numeric,
// conversion, date and label handlers a host places in STANDARD's routine table. Each is a
// built-in of the call interface in mcode.h: (context, slot count, argument cells), the result
// stored into the last slot (the last slot of LPAD, RPAD and LIKE is their result too).
#pragma once

#include "mcode.h"

#ifdef __cplusplus
extern "C" {
#endif

// Character functions. Positions and lengths count characters unless the session's handle
// has byte semantics; the single-byte flag chooses the byte-wise case mappings and LIKE.
void pesasc(pei_context *ictx, uint16_t count, uint32_t *slots);   // ASCII
void peschr(pei_context *ictx, uint16_t count, uint32_t *slots);   // CHR
void pesicp(pei_context *ictx, uint16_t count, uint32_t *slots);   // INITCAP
void peslow(pei_context *ictx, uint16_t count, uint32_t *slots);   // LOWER
void pesupp(pei_context *ictx, uint16_t count, uint32_t *slots);   // UPPER
void pesltr(pei_context *ictx, uint16_t count, uint32_t *slots);   // LTRIM
void pesrtr(pei_context *ictx, uint16_t count, uint32_t *slots);   // RTRIM
void peslen(pei_context *ictx, uint16_t count, uint32_t *slots);   // LENGTH
void pesist(pei_context *ictx, uint16_t count, uint32_t *slots);   // INSTR
void pessub(pei_context *ictx, uint16_t count, uint32_t *slots);   // SUBSTR
void peslik(pei_context *ictx, uint16_t count, uint32_t *slots);   // LIKE (3 slots)
void pesli2(pei_context *ictx, uint16_t count, uint32_t *slots);   // LIKE ... ESCAPE (4 slots)
void pesnlk(pei_context *ictx, uint16_t count, uint32_t *slots);   // NOT LIKE (3 slots)
void peslpd(pei_context *ictx, uint16_t count, uint32_t *slots);   // LPAD
void pesrpd(pei_context *ictx, uint16_t count, uint32_t *slots);   // RPAD
void pesxlt(pei_context *ictx, uint16_t count, uint32_t *slots);   // TRANSLATE
void pesrep(pei_context *ictx, uint16_t count, uint32_t *slots);   // REPLACE
void pessdx(pei_context *ictx, uint16_t count, uint32_t *slots);   // SOUNDEX: internal error 71102

// National-language and byte-counting functions.
void pesxco(pei_context *ictx, uint16_t count, uint32_t *slots);   // NLSSORT
void pesxup(pei_context *ictx, uint16_t count, uint32_t *slots);   // NLS_UPPER
void pesxlo(pei_context *ictx, uint16_t count, uint32_t *slots);   // NLS_LOWER
void pesxcp(pei_context *ictx, uint16_t count, uint32_t *slots);   // NLS_INITCAP
void pesxln(pei_context *ictx, uint16_t count, uint32_t *slots);   // LENGTHB
void pesxsu(pei_context *ictx, uint16_t count, uint32_t *slots);   // SUBSTRB
void pesxis(pei_context *ictx, uint16_t count, uint32_t *slots);   // INSTRB
void pesxsi(pei_context *ictx, uint16_t count, uint32_t *slots);   // TO_SINGLE_BYTE
void pesxmu(pei_context *ictx, uint16_t count, uint32_t *slots);   // TO_MULTI_BYTE

// Numeric functions over NUMBER cells (BITAND and SIGN over integers).
void pesabs(pei_context *ictx, uint16_t count, uint32_t *slots);
void pescei(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesflo(pei_context *ictx, uint16_t count, uint32_t *slots);
void pestru(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesrnd(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesmod(pei_context *ictx, uint16_t count, uint32_t *slots);
void pespow(pei_context *ictx, uint16_t count, uint32_t *slots);
void pessgn(pei_context *ictx, uint16_t count, uint32_t *slots);
void pessqt(pei_context *ictx, uint16_t count, uint32_t *slots);
void pescos(pei_context *ictx, uint16_t count, uint32_t *slots);
void pessin(pei_context *ictx, uint16_t count, uint32_t *slots);
void pestan(pei_context *ictx, uint16_t count, uint32_t *slots);
void pescsh(pei_context *ictx, uint16_t count, uint32_t *slots);
void pessnh(pei_context *ictx, uint16_t count, uint32_t *slots);
void pestnh(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesexp(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesln(pei_context *ictx, uint16_t count, uint32_t *slots);
void peslog(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesacos(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesasin(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesatan(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesatn2(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesbtd(pei_context *ictx, uint16_t count, uint32_t *slots);

// Conversions, the current date, time zones and security labels.
void pesc2d(pei_context *ictx, uint16_t count, uint32_t *slots);   // TO_DATE
void pesc2n(pei_context *ictx, uint16_t count, uint32_t *slots);   // TO_NUMBER
void pesd2c(pei_context *ictx, uint16_t count, uint32_t *slots);   // TO_CHAR of a date
void pesn2c(pei_context *ictx, uint16_t count, uint32_t *slots);   // TO_CHAR of a number
void pessdt(pei_context *ictx, uint16_t count, uint32_t *slots);   // SYSDATE
void pesnwt(pei_context *ictx, uint16_t count, uint32_t *slots);   // NEW_TIME
void peszge(pei_context *ictx, uint16_t count, uint32_t *slots);
void peszgt(pei_context *ictx, uint16_t count, uint32_t *slots);
void peszle(pei_context *ictx, uint16_t count, uint32_t *slots);
void peszlt(pei_context *ictx, uint16_t count, uint32_t *slots);
void peszeq(pei_context *ictx, uint16_t count, uint32_t *slots);
void peszne(pei_context *ictx, uint16_t count, uint32_t *slots);
void pesglb(pei_context *ictx, uint16_t count, uint32_t *slots);   // GREATEST_LB
void peslub(pei_context *ictx, uint16_t count, uint32_t *slots);   // LEAST_UB

// The file package: ten file slots per session over the core library's file service. Each
// handler stores its status in slot 0 (0 success, 1 invalid path, 2 invalid mode, 3 invalid
// file handle, 4 invalid operation, 5 read error, 6 write error, 7 internal error, 8 no data
// found, 9 value error) and never raises; a file handle is a slot's index, 0 to 9. The host
// allows each file through its callback slot 11; a host without one allows none.
void pifopn(pei_context *ictx, uint16_t count, uint32_t *slots);   // status, location, name, mode, handle out
void pifcls(pei_context *ictx, uint16_t count, uint32_t *slots);   // status, handle
void pifcla(pei_context *ictx, uint16_t count, uint32_t *slots);   // status
void pifrdl(pei_context *ictx, uint16_t count, uint32_t *slots);   // status, handle, line out, maximum
void pifwrt(pei_context *ictx, uint16_t count, uint32_t *slots);   // status, handle, text
void pifnwl(pei_context *ictx, uint16_t count, uint32_t *slots);   // status, handle, count
void pifflu(pei_context *ictx, uint16_t count, uint32_t *slots);   // status, handle
// Suspend closes every stream and keeps the slots (the next use opens the stream again); the
// tear-down releases every slot and the context, as the session's tear-down does.
void pifsus(psi_engine_context *ectx);
void piftrm(kg_context *kctx, psi_session_record *session);

// STANDARD's routine vector, as a host registers it for the unit STANDARD of SYS (psiscp,
// kind 1): the handlers below in the order of their interface numbers, ended by a null. A
// generated unit calls a STANDARD function through ICAL with the function's number here.
typedef struct pes_standard_routine {
    const char *name;
    pmc_builtin routine;
    const char *arguments;    // the value kind of each argument slot: 'c' character, 'i' integer, 'n' number, 'd' date
    char result;              // the result's kind
    const char *actuals;      // by slot, the digit of the actual it takes (TRANSLATE reads its
                              // text twice); null: slot k takes actual k
} pes_standard_routine;
// The routine of that name (any case) and its number from 1; null when STANDARD has none.
const pes_standard_routine *pes_standard_routine_named(const char *name, uint16_t *number);
void **pes_standard_vector(void);
// PLITBLM's routine vector, registered as STANDARD's is for the unit PLITBLM of SYS: the
// index-table methods in the order of their interface numbers (petico ... petid3).
void **pet_plitblm_vector(void);

#ifdef __cplusplus
}
#endif
