// The rules below the clauses: conditions (comparison, IN, LIKE, BETWEEN, NULL, EXISTS),
// expressions with operators, literals, pseudo-columns, sequences, column references and
// bind variables, function calls with the built-in names, stored-function references and
// the data type after AS. Operators get no precedence: the tree only finds and prints text.
#include "query_internal.h"

#include <algorithm>
#include <iterator>

using namespace roa;

namespace {

// The built-in function names, as keyword token codes, sorted for the lookup.
constexpr uint32_t builtin_functions[] = {
    95, 100, 104, 121, 123, 124, 125, 126, 127, 128, 129, 130, 132, 133, 134, 135, 136, 137,
    138, 139, 140, 141, 142, 143, 144, 146, 148, 151, 156, 161, 163, 165, 177, 178, 189, 200,
    214, 223, 224, 228, 230, 235, 236, 237, 242, 243, 244, 245, 251, 254, 257, 260, 262, 263,
    273, 284, 300, 306, 308, 309, 310, 311, 321, 324, 331, 333, 335, 337, 346, 347, 348, 350,
    352, 354, 356, 358, 360, 413, 414, 415, 416,
};
// The assertion fixes the number of entries, not their order. A new code has to go in at its
// ascending place and the 81 has to rise with it: 131, for instance, belongs between 130 and 132
// and makes the count 82. The compiler catches a dropped or added entry through this line, but it
// accepts two entries in the wrong order, and the lookup below could then miss codes that are in
// the table. A code entered twice would change the count but not an answer of the lookup.
static_assert(std::size(builtin_functions) == 81);

}  // namespace

// Answers whether a keyword token code names a built-in function, by looking it up in the table
// above and nowhere else. Any uint32_t may be passed: a code below 95, above 416 or in a gap
// between entries gives false, so 130 and 132 are built-in names and 131 is not. In the grammar,
// roafn takes built-in names through roafnn, apart from the alternatives that spell out COUNT, ALL
// or DISTINCT, while roanofn takes a plain identifier in the same place before the parenthesis.
// The function reads constant data and keeps no state, so calls need no order or lock.
bool roa::is_builtin_function(uint32_t code)
{
    // The search halves the range until it stands on the first entry not below the code, then
    // checks that this entry is not above it. For 131 it stops at 132, which is larger, so the
    // answer is false; for 130 it stops at 130 itself and the answer is true; for 417 it runs off
    // the end, which is false too. With 81 entries this takes about seven steps. The result is
    // right only while the table is in ascending order, because an entry on the wrong side of a
    // probe is never looked at.
    return std::binary_search(std::begin(builtin_functions), std::end(builtin_functions), code);
}

// Conditions.
ROA_DEFINE(roacn, ROA_K_CN, false,
           {ANY, {tok(TK_LPAREN), rule(roacn), tok(TK_RPAREN), rule(roacnr)}},
           {ANY, {tok(TK_EXISTS), rule(roasw), rule(roacnr)}},
           {ANY, {rule(roaulg), rule(roacn), rule(roacnr)}},
           {ANY, {rule(roaex), tok(TK_IS), rule(roannu), rule(roacnr)}},
           {ANY, {rule(roaex), rule(roanbt), rule(roaex), tok(TK_AND), rule(roaex), rule(roacnr)}},
           {ANY, {rule(roaex), rule(roabnc), rule(roaaa), rule(roaexs), rule(roacnr)}},
           {ANY, {rule(roaex), rule(roainn), rule(roaexs), rule(roacnr)}},
           {ANY, {rule(roaex), rule(roalik), rule(roaex), rule(roacnr)}})
ROA_DEFINE(roacnr, ROA_K_CNR, true, {ANY, {rule(roabnl), rule(roacn), rule(roacnr)}})
ROA_DEFINE(roaulg, ROA_K_ULG, false, {ANY, {tok(TK_NOT)}})
ROA_DEFINE(roabnl, ROA_K_BNL, false, {ANY, {tok(TK_AND)}}, {ANY, {tok(TK_OR)}})
ROA_DEFINE(roabnc, ROA_K_BNC, false,
           {ANY, {tok(TK_LT)}}, {ANY, {tok(TK_LE)}}, {ANY, {tok(TK_GT)}}, {ANY, {tok(TK_GE)}},
           {ANY, {tok(TK_EQ)}}, {ANY, {tok(TK_NE)}}, {D1, {tok(TK_STAR_EQ)}}, {D1, {tok(TK_EQ_STAR)}})
ROA_DEFINE(roaaa, ROA_K_AA, true, {ANY, {tok(TK_ALL)}}, {ANY, {tok(TK_ANY)}})
ROA_DEFINE(roaexs, ROA_K_EXS, false, {ANY, {rule(roaex)}}, {ANY, {rule(roasw)}})
ROA_DEFINE(roainn, ROA_K_INN, false, {ANY, {tok(TK_IN)}}, {ANY, {tok(TK_NOT), tok(TK_IN)}})
ROA_DEFINE(roalik, ROA_K_LIK, false, {ANY, {tok(TK_LIKE)}}, {ANY, {tok(TK_NOT), tok(TK_LIKE)}})
ROA_DEFINE(roanbt, ROA_K_NBT, false, {ANY, {tok(TK_BETWEEN)}}, {ANY, {tok(TK_NOT), tok(TK_BETWEEN)}})
ROA_DEFINE(roannu, ROA_K_NNU, false, {ANY, {tok(TK_NULL)}}, {ANY, {tok(TK_NOT), tok(TK_NULL)}})

// Expressions.
ROA_DEFINE(roaex, ROA_K_EX, false,
           {ANY, {rule(roauar), tok(TK_LPAREN), rule(roaex), tok(TK_RPAREN), rule(roaexr)}},
           {ANY, {tok(TK_LPAREN), rule(roaexl), tok(TK_RPAREN), rule(roaexr)}},
           {ANY, {rule(roaex3), rule(roaexr)}},
           {ANY, {rule(roauar), rule(roafn), rule(roaexr)}},
           {D02, {rule(roaoclj), rule(roaexr)}},
           {ANY, {rule(roauar), rule(roaex2), rule(roaexr)}})
ROA_DEFINE(roaexr, ROA_K_EXR, true, {ANY, {rule(roabna), rule(roaex), rule(roaexr)}})
ROA_DEFINE(roauar, ROA_K_UAR, true, {ANY, {tok(TK_PLUS)}}, {ANY, {tok(TK_MINUS_SIGN)}}, {ANY, {tok(TK_PRIOR)}})
ROA_DEFINE(roabna, ROA_K_BNA, false,
           {ANY, {tok(TK_STAR)}}, {ANY, {tok(TK_PLUS)}}, {ANY, {tok(TK_MINUS_SIGN)}},
           {ANY, {tok(TK_SLASH)}}, {ANY, {tok(TK_CONCAT)}})
ROA_DEFINE(roaex3, ROA_K_EX3, false, {ANY, {tok(TK_SYSDATE)}}, {ANY, {tok(TK_USER)}}, {ANY, {tok(TK_STRING)}})
ROA_DEFINE(roaex2, ROA_K_EX2, false,
           {ANY, {tok(TK_NULL)}}, {ANY, {tok(TK_ROWID)}}, {ANY, {tok(TK_ROWNUM)}}, {ANY, {tok(TK_LEVEL)}},
           {ANY, {tok(TK_UID)}}, {ANY, {rule(roanum)}}, {ANY, {rule(roasq)}}, {ANY, {rule(roacln)}})
ROA_DEFINE(roanum, ROA_K_NUM, false,
           {ANY, {rule(roauar), tok(TK_NUMBER)}}, {ANY, {tok(TK_DOT), tok(TK_NUMBER)}}, {ANY, {tok(TK_NUMBER)}})
ROA_DEFINE(roasq, ROA_K_SQ, false,
           {ANY, {rule(roasqn), tok(TK_DOT), tok(TK_CURRENT)}}, {ANY, {rule(roasqn), tok(TK_DOT), tok(TK_NEXT)}})
ROA_DEFINE(roasqn, ROA_K_SQN, false, {ANY, {ident()}})
ROA_DEFINE(roacln, ROA_K_CLN, false,
           {ANY, {rule(roausr), tok(TK_DOT), rule(roatn2), tok(TK_DOT), rule(roacl2)}},
           {ANY, {rule(roatn2), tok(TK_DOT), rule(roacl2)}},
           {ANY, {rule(roacl2)}})
ROA_DEFINE(roacl2, ROA_K_CL2, false,
           {ANY, {rule(roabdv)}}, {ANY, {ident()}}, {ANY, {tok(TK_ROWID)}}, {ANY, {tok(TK_ROWLABEL)}},
           {ANY, {tok(TK_ROWNUM)}})
ROA_DEFINE(roaoclj, ROA_K_OCLJ, false, {ANY, {rule(roacln), tok(TK_OUTER_JOIN)}})
ROA_DEFINE(roabdv, ROA_K_BDV, false, {ANY, {tok(TK_COLON), ident()}})
ROA_DEFINE(roausr, ROA_K_USR, false, {ANY, {ident()}})
ROA_DEFINE(roatn2, ROA_K_TN2, false, {ANY, {ident()}})
ROA_DEFINE(roadbl, ROA_K_DBL, false, {ANY, {ident()}})
ROA_DEFINE(roaexl, ROA_K_EXL, false, {ANY, {rule(roaex), rule(roaexe)}})
ROA_DEFINE(roaexe, ROA_K_EXE, true,
           {ANY, {tok(TK_AS), rule(roadtp)}}, {ANY, {tok(TK_COMMA), rule(roaex), rule(roaexe)}})
ROA_DEFINE(roadtp, ROA_K_DTP, false, {ANY, {rule(roadtn), rule(roadtl), rule(roadtcs)}})
ROA_DEFINE(roadtn, ROA_K_DTN, false,
           {ANY, {tok(TK_CHAR)}}, {ANY, {tok(TK_CHARACTER)}}, {ANY, {tok(TK_VARCHAR2)}},
           {ANY, {tok(TK_VARCHAR)}}, {ANY, {tok(TK_LONG), tok(TK_VARCHAR)}}, {ANY, {tok(TK_SMALLINT)}},
           {ANY, {tok(TK_INTEGER)}}, {ANY, {tok(TK_DECIMAL)}}, {ANY, {tok(TK_NUMERIC)}},
           {ANY, {tok(TK_FLOAT)}}, {ANY, {tok(TK_REAL)}}, {ANY, {tok(TK_DOUBLE), tok(TK_PRECISION)}},
           {ANY, {tok(TK_DATE)}})
ROA_DEFINE(roadtl, ROA_K_DTL, true, {ANY, {tok(TK_LPAREN), rule(roaex), tok(TK_RPAREN)}})
ROA_DEFINE(roadtcs, ROA_K_DTCS, true, {ANY, {tok(TK_CHARACTER), tok(TK_SET), rule(roasimpid)}})

// Function calls.
ROA_DEFINE(roafn, ROA_K_FN, false,
           {ANY, {tok(TK_COUNT), tok(TK_LPAREN), tok(TK_STAR), tok(TK_RPAREN)}},
           {ANY, {tok(TK_ALL), tok(TK_LPAREN), rule(roaex), tok(TK_RPAREN)}},
           {ANY, {tok(TK_ALL), rule(roaex)}},
           {ANY, {tok(TK_DISTINCT), tok(TK_LPAREN), rule(roaex), tok(TK_RPAREN)}},
           {ANY, {tok(TK_DISTINCT), rule(roaex)}},
           {D02, {rule(roafnn), tok(TK_LPAREN), rule(roaexl), tok(TK_RPAREN)}},
           {D0, {rule(roaoplsf), tok(TK_LPAREN), rule(roaexl), tok(TK_RPAREN)}},
           {D12, {rule(roanofn), tok(TK_LPAREN), rule(roaexl), tok(TK_RPAREN)}})
ROA_DEFINE(roafnn, ROA_K_FNN, false, {ANY, {builtin()}})
ROA_DEFINE(roanofn, ROA_K_NOFN, false, {ANY, {ident()}})
ROA_DEFINE(roaoplsf, ROA_K_OPLSF, false, {ANY, {rule(roaschpkg), rule(roasimpid), rule(roadblsfx)}})
ROA_DEFINE(roaschpkg, ROA_K_SCHPKG, true,
           {ANY, {rule(roasimpid), tok(TK_DOT), rule(roasimpid), tok(TK_DOT)}},
           {ANY, {rule(roasimpid), tok(TK_DOT)}})
ROA_DEFINE(roadblsfx, ROA_K_DBLSFX, true, {ANY, {tok(TK_AT), rule(roadbl)}})
ROA_DEFINE(roasimpid, ROA_K_SIMPID, false, {ANY, {ident()}})
