// The rules from the whole statement down to its clauses: query blocks and set operators,
// select list and INTO, the FROM list, WHERE, CONNECT BY and START WITH, GROUP BY and
// HAVING, ORDER BY, FOR and OPTIMIZE, and the terminator. The order of the alternatives is
// part of the grammar: the first one that matches wins.
#include "query_internal.h"

using namespace roa;

// Statement and query blocks.
ROA_DEFINE(roaso, ROA_K_SO, false, {ANY, {rule(roas), rule(roas6), rule(roastrm)}})
ROA_DEFINE(roas, ROA_K_S, false,
           {ANY, {tok(TK_LPAREN), rule(roas), tok(TK_RPAREN), rule(roas5)}},
           {ANY, {tok(TK_SELECT), rule(roasl), rule(roainc), tok(TK_FROM), rule(roatl), rule(roas2),
                  rule(roas5)}})
ROA_DEFINE(roas5, ROA_K_S5, true, {ANY, {rule(roarop), rule(roas)}})
ROA_DEFINE(roarop, ROA_K_ROP, false,
           {ANY, {tok(TK_UNION), tok(TK_ALL)}}, {ANY, {tok(TK_UNION)}}, {ANY, {tok(TK_INTERSECT)}},
           {ANY, {tok(TK_MINUS)}})
ROA_DEFINE(roas2, ROA_K_S2, true, {ANY, {rule(roawhe), rule(roas3)}}, {ANY, {rule(roas3)}})
ROA_DEFINE(roas3, ROA_K_S3, true,
           {D02, {rule(roaocby), rule(roas4)}}, {D02, {rule(roas4), rule(roaocby)}},
           {ANY, {rule(roas4)}})
ROA_DEFINE(roas4, ROA_K_S4, true, {ANY, {rule(roagby)}})
ROA_DEFINE(roas6, ROA_K_S6, true, {ANY, {rule(roaoby), rule(roas7)}}, {ANY, {rule(roas7)}})
ROA_DEFINE(roas7, ROA_K_S7, true, {ANY, {rule(roafcl)}})
ROA_DEFINE(roastrm, ROA_K_STRM, true, {ANY, {tok(TK_SEMICOLON)}}, {ANY, {tok(TK_SLASH)}})
ROA_DEFINE(roasw, ROA_K_SW, false, {ANY, {tok(TK_LPAREN), rule(roas), tok(TK_RPAREN)}})

// Select list and INTO.
ROA_DEFINE(roasl, ROA_K_SL, false, {ANY, {rule(roaad), rule(roasl2)}})
ROA_DEFINE(roaad, ROA_K_AD, true, {ANY, {tok(TK_ALL)}}, {ANY, {tok(TK_DISTINCT)}}, {ANY, {tok(TK_UNIQUE)}})
ROA_DEFINE(roasl2, ROA_K_SL2, false, {ANY, {tok(TK_STAR)}}, {ANY, {rule(roasl3)}})
ROA_DEFINE(roasl3, ROA_K_SL3, false, {ANY, {rule(roase), rule(roaser)}})
ROA_DEFINE(roaser, ROA_K_SER, true, {ANY, {tok(TK_COMMA), rule(roase), rule(roaser)}})
ROA_DEFINE(roase, ROA_K_SE, false,
           {D1, {rule(roassdb), tok(TK_DOT), rule(roausr), tok(TK_DOT), rule(roatn2), tok(TK_DOT), tok(TK_STAR)}},
           {ANY, {rule(roausr), tok(TK_DOT), rule(roatn2), tok(TK_DOT), tok(TK_STAR)}},
           {ANY, {rule(roatn2), tok(TK_DOT), tok(TK_STAR)}},
           {D1, {rule(roasscla), rule(roaex)}},
           {ANY, {rule(roacle)}})
ROA_DEFINE(roacle, ROA_K_CLE, false, {ANY, {rule(roaex), rule(roacla)}})
ROA_DEFINE(roacla, ROA_K_CLA, true, {ANY, {tok(TK_AS), rule(roaali)}}, {ANY, {rule(roaali)}})
ROA_DEFINE(roasscla, ROA_K_SSCLA, false, {ANY, {rule(roaali), tok(TK_EQ)}})
ROA_DEFINE(roaali, ROA_K_ALI, false, {ANY, {ident()}})
ROA_DEFINE(roainc, ROA_K_INC, true, {ANY, {tok(TK_INTO), rule(roainl)}})
ROA_DEFINE(roainl, ROA_K_INL, false,
           {ANY, {rule(roabdv), tok(TK_COMMA), rule(roainl)}}, {ANY, {rule(roabdv)}})

// FROM list.
ROA_DEFINE(roatl, ROA_K_TL, false, {ANY, {rule(roate), tok(TK_COMMA), rule(roatl)}}, {ANY, {rule(roate)}})
ROA_DEFINE(roate, ROA_K_TE, false,
           {D02, {rule(roaote)}}, {D1, {rule(roasste), tok(TK_HOLDLOCK)}}, {D1, {rule(roasste)}})
ROA_DEFINE(roaote, ROA_K_OTE, false,
           {ANY, {tok(TK_LPAREN), rule(roas), tok(TK_RPAREN), rule(roata)}},
           {ANY, {rule(roausr), tok(TK_DOT), rule(roatn), rule(roata)}},
           {ANY, {rule(roatn), rule(roata)}})
ROA_DEFINE(roasste, ROA_K_SSTE, false,
           {ANY, {rule(roassdb), tok(TK_DOT), rule(roausr), tok(TK_DOT), rule(roatn), rule(roata)}},
           {ANY, {rule(roausr), tok(TK_DOT), rule(roatn), rule(roata)}},
           {ANY, {rule(roatn), rule(roata)}})
ROA_DEFINE(roatn, ROA_K_TN, false, {ANY, {rule(roatn2), tok(TK_AT), rule(roadbl)}}, {ANY, {rule(roatn2)}})
ROA_DEFINE(roata, ROA_K_TA, true, {ANY, {rule(roaali)}})
ROA_DEFINE(roassdb, ROA_K_SSDB, false, {ANY, {ident()}})

// WHERE, hierarchy and grouping.
ROA_DEFINE(roawhe, ROA_K_WHE, false, {ANY, {tok(TK_WHERE), rule(roacn)}})
ROA_DEFINE(roaocby, ROA_K_OCBY, false,
           {ANY, {tok(TK_CONNECT), tok(TK_BY), rule(roacn), rule(roaostw)}},
           {ANY, {rule(roaostw), tok(TK_CONNECT), tok(TK_BY), rule(roacn)}})
ROA_DEFINE(roaostw, ROA_K_OSTW, true, {ANY, {tok(TK_START), tok(TK_WITH), rule(roacn)}})
ROA_DEFINE(roagby, ROA_K_GBY, false,
           {ANY, {tok(TK_GROUP), tok(TK_BY), rule(roaexl), rule(roahav)}},
           {ANY, {rule(roahav), tok(TK_GROUP), tok(TK_BY), rule(roaexl)}})
ROA_DEFINE(roahav, ROA_K_HAV, true, {ANY, {tok(TK_HAVING), rule(roacn)}})

// ORDER BY, FOR and OPTIMIZE.
ROA_DEFINE(roaoby, ROA_K_OBY, false, {ANY, {tok(TK_ORDER), tok(TK_BY), rule(roaepl)}})
ROA_DEFINE(roaepl, ROA_K_EPL, false, {ANY, {rule(roaepa), tok(TK_COMMA), rule(roaepl)}}, {ANY, {rule(roaepa)}})
ROA_DEFINE(roaepa, ROA_K_EPA, false, {ANY, {rule(roaep), rule(roaasd)}})
ROA_DEFINE(roaep, ROA_K_EP, false, {ANY, {rule(roapos)}}, {ANY, {rule(roaex)}})
ROA_DEFINE(roaasd, ROA_K_ASD, true, {ANY, {tok(TK_ASC)}}, {ANY, {tok(TK_DESC)}})
ROA_DEFINE(roafcl, ROA_K_FCL, false,
           {ANY, {tok(TK_FOR), rule(roaftl)}},
           {D2, {tok(TK_OPTIMIZE), tok(TK_FOR), tok(TK_NUMBER), ident()}},
           {D2, {tok(TK_OPTIMIZE), tok(TK_FOR), tok(TK_NUMBER), tok(TK_ROW)}},
           {D2, {tok(TK_OPTIMIZE), tok(TK_FOR), tok(TK_NUMBER), tok(TK_ROWS)}})
ROA_DEFINE(roaftl, ROA_K_FTL, false,
           {D02, {rule(roaoftl)}}, {D1, {tok(TK_BROWSE)}}, {D2, {tok(TK_FETCH), tok(TK_ONLY)}})
ROA_DEFINE(roaoftl, ROA_K_OFTL, false, {ANY, {tok(TK_UPDATE), tok(TK_OF), rule(roacll), rule(roanwa)}})
ROA_DEFINE(roacll, ROA_K_CLL, false, {ANY, {rule(roacln), tok(TK_COMMA), rule(roacll)}}, {ANY, {rule(roacln)}})
ROA_DEFINE(roanwa, ROA_K_NWA, true, {ANY, {tok(TK_NOWAIT)}})

namespace {

// Builds the ROA_K_POS node for roapos and does no checking of the number's text: its single
// alternative takes any TK_NUMBER, so 2.5 would match here just as 2 does. The digit test lives in
// roapos, which is why this rule stays local to the file. A grammar table that named it directly
// would turn fractional sort keys into select-list positions.
ROA_DEFINE(position_number, ROA_K_POS, false, {ANY, {tok(TK_NUMBER)}})

}  // namespace

// An ORDER BY position is a number of plain digits; a number with a point or an exponent
// is an expression key. The text is checked before any node is built.
roa_node *roapos(ros_session *session, ca_context *context, ro_memory *memory,
                 ca_token_stream *stream, uint32_t dialect, int32_t *index, roa_node *parent)
{
    // The index can equal the token count when the statement ends right after BY or after a comma.
    // apply makes the same range test, but it runs only at the end of this function, after the
    // token's text has been read, so the test is needed here too. The null result pushes no error,
    // which lets roaep go on to its next alternative.
    if (*index < 0 || *index >= cakosgnumtokens(context, stream))
        return nullptr;
    // The token's text is handled as a pointer and a length, and the loop below relies on the
    // length alone, so no terminator is needed. For the key 12 the length is 2 and two characters
    // are tested.
    uint32_t length = 0;
    // Starts as null so that the test after the call can also catch a token for which no text was
    // handed back.
    const char *text = nullptr;
    // Asks for the text alone; the token's code is left to position_number. Leaving here has built
    // no node and has not moved the index, so roaep can try roaex from the same token without
    // anything to undo.
    if (cakonget(context, stream, *index, nullptr, nullptr, &length, &text) != 0 || !text)
        return nullptr;
    // One character that is no digit rejects the whole token. With ORDER BY 10 both characters
    // pass and the key becomes a position; with 2.5 the loop stops at i = 1 on the point, and with
    // 1e3 at i = 1 on the letter, and roaep then parses the same token as an expression through
    // roaex.
    for (uint32_t i = 0; i < length; i++)
        if (!roaidi(session, text[i]))
            return nullptr;
    // From here the ordinary rule protocol applies: the token must still have the code TK_NUMBER,
    // and apply checks depth and work budget, creates the node under the parent and moves the
    // index on. Tokens turned away above never reach apply, so this rule charges nothing to the
    // budget for them.
    return position_number(session, context, memory, stream, dialect, index, parent);
}
