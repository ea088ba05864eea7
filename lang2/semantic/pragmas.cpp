// Pragmas phase 2 understands outside STANDARD, the alternatives of exception handlers, and the
// ordering of a block's handled exceptions by error number, which finds an exception handled
// twice and two exceptions bound to one number. Any other pragma is ignored without a message.
#include "semantic_internal.h"
#include "internal_errors.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Case is ignored, and a zero node or one without text matches no name, so callers can pass an
// argument they have not checked.
bool named(psi_engine_context *ectx, uint32_t node, const char *name)
{
    const char *text = node ? ptg_tx(ectx, &pl_diana, node, L_SYMREP) : nullptr;
    return text && strcasecmp(text, name) == 0;
}

// The number an argument writes: a numeric literal, or one with a sign before it, which
// becomes a literal of its own. 0 with *literal 0 when it is neither.
int64_t written_number(ph2_context *ctx, uint32_t argument, uint32_t *literal)
{
    // ph2_fold_sign is tried only when the argument is not already a D_NUMERI, so a plain literal
    // node is handed back as it stands.
    psi_engine_context *ectx = ctx->ectx;
    *literal = argument && trekin(ectx, argument) == D_NUMERI ? argument : ph2_fold_sign(ctx, argument);
    const char *text = *literal ? ptg_tx(ectx, &pl_diana, *literal, L_NUMREP) : nullptr;
    return *literal ? std::strtoll(text ? text : "0", nullptr, 10) : 0;
}

// The exception keeps the literal node itself in S_OBJ_DE, not the converted number.
// ph2_sort_handlers later reads the number back from that node's L_NUMREP text, so the node must
// stay a numeric literal.
void exception_init(ph2_context *ctx, uint32_t pragma, lis_cell *arguments)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t name = arguments ? static_cast<uint32_t>(arguments->value) : 0;
    const uint32_t exception = ph2_resolve_name(ctx, name);
    if (!exception || trekin(ectx, exception) != DI_EXCEP)
        ph2_error_image(ctx, 704, 3, name ? name : pragma, 0, name);
    const uint32_t up = ptg_nd(ectx, &pl_diana, pragma, A_UP);
    const bool in_list = up && (trekin(ectx, up) == DS_ITEM || trekin(ectx, up) == DS_DECL);
    // Resolving the name is not enough: an exception declared in an enclosing block or in another
    // package has a different S_BLOCK and gets 700.
    if (ptg_nd(ectx, &pl_diana, exception, S_BLOCK) != ctx->innermost_block || !in_list)
        ph2_error_image(ctx, 700, 3, name, 0, name);
    if (!arguments->next)
        pppjmp(ectx, INTERNAL_PRAGMA_ONE_ARGUMENT, pragma, 0);
    const auto argument = static_cast<uint32_t>(arguments->next->value);
    uint32_t literal = 0;
    const int64_t number = written_number(ctx, argument, &literal);
    if (!literal)
        ph2_error(ctx, 702, 3, argument, 0);
    // The binding is stored even when the number is then refused.
    pip_store_nd(ectx, &pl_diana, exception, S_OBJ_DE, literal);
    // The accepted numbers are 100 and -1000000 to -1 without -1403. So -20001 passes, while 0, 1
    // and -1403 are refused with 701.
    if (number != 100 && !(number >= -1000000 && number <= -1 && number != -1403))
        ph2_error_number(ctx, 701, 2, name, 0, static_cast<int32_t>(number));
}

// INTERFACE (C, subprogram [, entry]): the subprogram is defined outside the language, as the
// entry its third argument numbers or names; without a number it takes the next of the
// package's own entry numbers.
void interface_pragma(ph2_context *ctx, uint32_t pragma, lis_cell *arguments)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t language = arguments ? static_cast<uint32_t>(arguments->value) : 0;
    const uint32_t language_kind = language ? trekin(ectx, language) : 0;
    // The language may be written as a name or as a string, and both go through the same
    // comparison, which also takes a lower case c.
    if (language_kind != DI_U_NAM && language_kind != D_STRING)
        pppjmp(ectx, INTERNAL_PRAGMA_LANGUAGE, pragma, 0);
    if (!named(ectx, language, "C"))
        pppjmp(ectx, INTERNAL_PRAGMA_LANGUAGE_NOT_C, pragma, 0);
    if (!arguments->next)
        pppjmp(ectx, INTERNAL_PRAGMA_NO_NAME, pragma, 0);
    const auto name = static_cast<uint32_t>(arguments->next->value);
    if (!name || trekin(ectx, name) != DI_U_NAM)
        pppjmp(ectx, INTERNAL_PRAGMA_NAME_KIND, pragma, 0);
    lis_cell *third = arguments->next->next;
    uint32_t entry = 0;
    if (third) {
        entry = static_cast<uint32_t>(third->value);
        if (!entry)
            pppjmp(ectx, INTERNAL_PRAGMA_NO_ENTRY, pragma, 0);
        // A signed number is folded before the kind test, because the sign expression is none of
        // the three accepted kinds. The literal is also written back into the argument cell, so
        // the list no longer holds the expression. A zero result leaves the entry as it was.
        if (const uint32_t folded = ph2_fold_sign(ctx, entry)) {
            third->value = folded;
            entry = folded;
        }
        const uint32_t kind = trekin(ectx, entry);
        if (kind != DI_U_NAM && kind != D_STRING && kind != D_NUMERI)
            pppjmp(ectx, INTERNAL_PRAGMA_ENTRY_KIND, pragma, 0);
    }
    // A name that does not resolve ends the work here without a message, before the package's
    // entry counter is advanced.
    const uint32_t subprogram = ph2_resolve_name(ctx, name);
    if (!subprogram)
        return;
    if (ph2_holds(ectx, subprogram, S_BODY))
        pip_store_nd(ectx, &pl_diana, subprogram, S_BODY, entry ? entry : pragma);
    int32_t number = 0;
    // Only a numeric entry supplies its own number; a name or string entry goes to the counter
    // just as a missing one does.
    if (entry && trekin(ectx, entry) == D_NUMERI) {
        // Entry numbers are whole numbers of BINARY_INTEGER.
        const char *text = ptg_tx(ectx, &pl_diana, entry, L_NUMREP);
        char *end = nullptr;
        const long long value = text ? std::strtoll(text, &end, 10) : 0;
        // The whole text must be consumed, so "12.5" stops at the point and "1E3" at the letter,
        // and both are refused. A value too long for strtoll is clamped to the end of its range,
        // which the INT32 limits then refuse.
        if (!text || !*text || *end || value < INT32_MIN || value > INT32_MAX)
            pppjmp(ectx, INTERNAL_PRAGMA_ENTRY_NUMBER, entry, 0);
        number = static_cast<int32_t>(value);
        pip_store_u2(ectx, &pl_diana, entry, S_VALUE, pid_encode_value(ectx, entry, static_cast<uint32_t>(number)));
    } else {
        // The counter is advanced before use, and entries with an explicit number leave it
        // untouched.
        number = ++ctx->package_item_counter;
    }
    if (ph2_holds(ectx, subprogram, S_LOCATI))
        pip_store_u4(ectx, &pl_diana, subprogram, S_LOCATI, static_cast<uint32_t>(number));
}

// One element per exception choice. A number of 0 stands for an exception with no literal in
// S_OBJ_DE.
struct handled {
    int64_t number;
    uint32_t handler, exception;
};

} // namespace

extern "C" {

void ph2_analyse_pragma(ph2_context *ctx, uint32_t pragma)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t id = ptg_nd(ectx, &pl_diana, pragma, A_ID);
    lis_cell *arguments = ptg_nd(ectx, &pl_diana, pragma, AS_P_ASS) ? ptglnd(ectx, &pl_diana, pragma, AS_P_ASS)
                                                                      : nullptr;
    if (named(ectx, id, "RESTRICT_REFERENCES") || named(ectx, id, "MTS_REUSE")) {
        // Unit kind 9 is a package specification, the same value is_own_specification tests. The
        // arguments are not looked at here; ph2_check_restrict_refs and ph2_pragma_purity
        // interpret those of RESTRICT_REFERENCES.
        if (!ectx->unit || ectx->unit->kind != 9)
            ph2_error_image(ctx, 708, 2, id, 0, id);
    } else if (named(ectx, id, "EXCEPTION_INIT")) {
        exception_init(ctx, pragma, arguments);
    } else if (named(ectx, id, "INTERFACE")) {
        interface_pragma(ctx, pragma, arguments);
    }
}

// BUILTIN and FIPSFLAG record facts in the S_OPERAT flags of an earlier declaration; other names
// are passed on to ph2_analyse_pragma.
void ph2_analyse_base_pragma(ph2_context *ctx, uint32_t pragma)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t id = ptg_nd(ectx, &pl_diana, pragma, A_ID);
    if (!id || trekin(ectx, id) != DI_U_NAM)
        pppjmp(ectx, INTERNAL_PRAGMA_RESTRICTS_NOT_NAMED, pragma, 0);
    const bool builtin = named(ectx, id, "BUILTIN"), fipsflag = named(ectx, id, "FIPSFLAG");
    if (!builtin && !fipsflag) {
        ph2_analyse_pragma(ctx, pragma);
        return;
    }
    lis_cell *arguments = ptg_nd(ectx, &pl_diana, pragma, AS_P_ASS) ? ptglnd(ectx, &pl_diana, pragma, AS_P_ASS) : nullptr;
    // Positions count from 1, and 0 comes back for an argument that was not written, which the
    // checks below rely on.
    const auto argument = [&](int n) {
        lis_cell *c = arguments;
        for (int k = 1; c && k < n; ++k)
            c = c->next;
        return c ? static_cast<uint32_t>(c->value) : 0u;
    };
    const uint32_t subprogram = argument(1);
    const uint32_t first_kind = subprogram ? trekin(ectx, subprogram) : 0;
    if (first_kind != DI_U_NAM && first_kind != D_USED_O && first_kind != D_STRING)
        pppjmp(ectx, builtin ? 22105 : 22109, pragma, 0);
    // The pragma follows the declaration it describes: the latest one of that name before it.
    const char *text = ptg_tx(ectx, &pl_diana, subprogram, L_SYMREP);
    const uint32_t list = ptg_nd(ectx, &pl_diana, pragma, A_UP);
    const uint32_t target = ph2_header_named_before(ctx, list, pragma, text);
    if (!target || !ph2_holds(ectx, target, S_OPERAT))
        return;
    if (builtin) {
        // Adding n gives each of the three positions its own internal error number. The second
        // argument must be numeric too, though only the third and fourth are used.
        for (int n = 2; n <= 4; ++n)
            if (!argument(n) || trekin(ectx, argument(n)) != D_NUMERI)
                pppjmp(ectx, INTERNAL_PRAGMA_RESTRICTS_NOT_NUMBER + n, pragma, 0);
        const auto code = static_cast<uint32_t>(ph2_small_literal_value(ctx, argument(3)));
        const auto group = static_cast<uint32_t>(ph2_small_literal_value(ctx, argument(4)));
        // Each value is cut to one byte: a code of 5 with a group of 2 gives 0x02050000. The low
        // half stays zero, which is where FIPSFLAG puts its bits.
        pip_merge_flags(ectx, &pl_diana, target, S_OPERAT, ((group & 0xFF) << 24) | ((code & 0xFF) << 16));
        return;
    }
    const uint32_t flag = argument(2);
    const char *digits = flag ? ptg_tx(ectx, &pl_diana, flag, L_NUMREP) : nullptr;
    // The length is tested first so that the fourth character exists before it is read; that
    // character alone carries the flag.
    if (!digits || std::strlen(digits) < 4 || digits[3] < '0' || digits[3] > '5')
        pppjmp(ectx, INTERNAL_PRAGMA_RESTRICTS_FLAG, pragma, 0);
    // One is added so that a digit of 0 still leaves a mark: '0' gives 0x1000, '3' gives 0x4000
    // and '5' gives 0x6000, all within bits 12 to 14.
    pip_merge_flags(ectx, &pl_diana, target, S_OPERAT, static_cast<uint32_t>(digits[3] - '0' + 1) << 12);
}

void ph2_analyse_alternatives(ph2_context *ctx, uint32_t list)
{
    psi_engine_context *ectx = ctx->ectx;
    for (lis_cell *a = ptglnd(ectx, &pl_diana, list, AS_LIST); a; a = a->next) {
        const auto alternative = static_cast<uint32_t>(a->value);
        const uint32_t choices = ptg_nd(ectx, &pl_diana, alternative, AS_CHOIC);
        int position = 0;
        for (lis_cell *c = choices ? ptglnd(ectx, &pl_diana, choices, AS_LIST) : nullptr; c; c = c->next, ++position) {
            if (trekin(ectx, static_cast<uint32_t>(c->value)) != D_OTHERS)
                continue;
            // OTHERS must be the sole choice. In "e OR OTHERS" its position is 1, and in "OTHERS
            // OR e" a choice follows it, so both get 369.
            if (position > 0 || c->next)
                ph2_error(ctx, 369, 3, alternative, 0);
            // OTHERS must also stand in the last alternative, so any alternative after this one
            // gives 370.
            if (a->next)
                ph2_error(ctx, 370, 3, alternative, 0);
        }
        if (ptg_nd(ectx, &pl_diana, alternative, AS_STM))
            ph2_analyse_stmts(ctx, ptg_nd(ectx, &pl_diana, alternative, AS_STM));
    }
}

// The working entries live in the caller's frame here rather than on a heap of their own.
void ph2_sort_handlers(ph2_context *ctx, uint32_t block, kg_heap *)
{
    psi_engine_context *ectx = ctx->ectx;
    const uint32_t list = ptg_nd(ectx, &pl_diana, block, AS_ALTER);
    std::vector<handled> entries;
    for (lis_cell *a = list ? ptglnd(ectx, &pl_diana, list, AS_LIST) : nullptr; a; a = a->next) {
        const auto handler = static_cast<uint32_t>(a->value);
        const uint32_t choices = ptg_nd(ectx, &pl_diana, handler, AS_CHOIC);
        lis_cell *c = choices ? ptglnd(ectx, &pl_diana, choices, AS_LIST) : nullptr;
        // A handler that starts with OTHERS names no exception to order.
        if (c && trekin(ectx, static_cast<uint32_t>(c->value)) == D_OTHERS)
            continue;
        for (; c; c = c->next) {
            const uint32_t named = static_cast<uint32_t>(c->value);
            uint32_t choice = named;
            // Steps down a selected name to its last selector, so a.b.c is judged by c in the two
            // kind tests that follow.
            while (trekin(ectx, choice) == D_S_ED)
                choice = ptg_nd(ectx, &pl_diana, choice, A_D_CHAR);
            if (trekin(ectx, choice) == D_F_CALL)
                ph2_error(ctx, 233, 3, block, 0);
            // OTHERS behind another choice is skipped here, since ph2_analyse_alternatives is
            // where its position is checked.
            if (trekin(ectx, choice) == D_OTHERS)
                continue;
            // A selected name (package.exception) is resolved whole: its selector is the
            // package's exception, not a name of this unit.
            const uint32_t exception = ph2_resolve_name(ctx, trekin(ectx, named) == D_S_ED ? named : choice);
            // A name the unit does not declare (STANDARD's exceptions) is not ordered here.
            if (!exception)
                continue;
            if (trekin(ectx, exception) != DI_EXCEP)
                ph2_error_image(ctx, 485, 3, choice, 0, choice);
            const uint32_t literal = ptg_nd(ectx, &pl_diana, exception, S_OBJ_DE);
            const char *text = literal ? ptg_tx(ectx, &pl_diana, literal, L_NUMREP) : nullptr;
            entries.push_back({text ? std::strtoll(text, nullptr, 10) : 0, handler, exception});
        }
    }
    // The exception node breaks ties between equal numbers. Without it, entries of one unnumbered
    // exception could be separated by other unnumbered ones, all having 0, and the neighbour
    // comparison below would miss the repeat.
    const auto smaller = [](const handled &x, const handled &y) {
        return x.number < y.number || (x.number == y.number && x.exception < y.exception);
    };
    // Neighbours are swapped only when strictly out of order, so entries for the same exception
    // keep their source order and a repeat is reported at the later handler.
    for (size_t j = entries.size(); j-- > 1;)
        for (size_t k = 0; k < j; ++k)
            if (smaller(entries[k + 1], entries[k]))
                std::swap(entries[k], entries[k + 1]);
    for (size_t i = entries.size(); i-- > 1;) {
        const handled &now = entries[i], &before = entries[i - 1];
        // An exception named twice within one handler is let through; only different handlers are
        // compared.
        if (now.handler == before.handler)
            continue;
        if (now.exception == before.exception)
            ph2_error_image(ctx, 483, 3, now.handler, 0, now.exception);
        // Zero means no number was bound, so two such exceptions are not a clash. Two exceptions
        // both bound to -20001 in separate handlers are.
        if (now.number != 0 && now.number == before.number)
            ph2_error_images_number(ctx, 484, 3, now.handler, 0, before.exception, now.exception,
                                    static_cast<int32_t>(now.number));
    }
}

} // extern "C"
