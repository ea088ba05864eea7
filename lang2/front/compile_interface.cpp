// The compile interface: a compile session around each compile step (current unit, call heap,
// cleared status), the phase-1 driver that parses the engine context's source into the unit's
// tree and answers the unit's statement code, the semantic analysis of the parsed tree, and the
// entries that run their work in their own kernel error frame, among them a synonym's resolution
// into the name of what it stands for and a dotted name's lookup; code generation follows a
// clean analysis of the units it translates.
#include "front.h"
#include "internal_errors.h"
#include "semantic_internal.h"
#include "codegen.h"

#include "diana.h"

#include <cstring>

namespace {

// A compile step on the unit: its set-up and the work inside a kernel error frame, then its
// tear-down in one of its own, whatever the work raised; the kernel error number, 0 when none.
template <class Work>
int in_compile_step(psi_engine_context *ectx, pl_library_unit *unit, Work &&work)
{
    const int code = kge_protected(ectx->kctx, [&] {
        pcpcas(ectx, unit, nullptr, nullptr, 0);
        work();
    }, [](int) {});
    kgeres(ectx->kctx);
    kge_protected(ectx->kctx, [&] { pcpcac(ectx, unit, 0, nullptr, 0); }, [](int) {});
    kgeres(ectx->kctx);
    return code;
}

// The units whose m-code the generator makes: anonymous blocks, stand-alone subprograms and
// packages, in a session that holds STANDARD; the others keep their analysed trees only.
bool generates_code(psi_engine_context *ectx, pl_library_unit *unit)
{
    const uint32_t root = pl_udp(ectx, unit);
    const uint32_t kind = root ? trekin(ectx, ptg_nd(ectx, &pl_diana, root, A_UNIT_B)) : 0;
    return kind == D_BLOCK || kind == D_LABELE || kind == D_S_BODY || kind == D_P_DECL || kind == D_P_BODY;
}

} // namespace

extern "C" {

int32_t pcpcas(psi_engine_context *ectx, pl_library_unit *unit, char **name, int32_t *status, int)
{
    ectx->unit = unit;
    hepcas(ectx);
    psi_clear_status(ectx);
    ectx->compile_failed = 0;
    ectx->pending_error = 0;
    ectx->internal_error = 0;
    ectx->scope_table = nullptr;
    pl_library_unit *standard = nullptr;
    uint32_t a = 0, b = 0;
    ectx->base_unit_slot = pk_find_standard(ectx, &standard, &a, &b) ? trel2d(ectx, standard) : 0;
    // STANDARD's own analysis declares the types the cache names; any other unit only reads them.
    ectx->type_specs_state = standard && standard != unit ? 1 : 0;
    // Every other unit sees STANDARD's names once STANDARD has been analysed.
    const pl_part_ref *symbols = standard && standard != unit ? pkdlrf(ectx, standard, PK_SET_DIANA, PL_SHSH) : nullptr;
    if (symbols && symbols->data && *static_cast<hsh_table *const *>(symbols->data))
        psi_scope_table(ectx, standard, 0);
    if (name)
        *name = unit ? pknam(ectx, unit) : nullptr;
    if (status)
        *status = 0;
    return 0;
}

void pcpcac(psi_engine_context *ectx, pl_library_unit *, int, char *, int32_t)
{
    if (ectx->call_heap)
        hepcac(ectx, 0);
    ectx->scope_table = nullptr;
    ectx->type_specs_state = 0;
}

uint32_t plpsca(void *state, char *into, uint32_t room)
{
    auto *ectx = static_cast<psi_engine_context *>(state);
    if (!ectx->source_position || ectx->source_remaining <= 0)
        return 0;
    const uint32_t left = static_cast<uint32_t>(ectx->source_remaining);
    const uint32_t n = left < room ? left : room;
    std::memcpy(into, ectx->source_position, n);
    ectx->source_position += n;
    ectx->source_remaining -= static_cast<int32_t>(n);
    return n;
}

int32_t ph1drv(psi_engine_context *ectx, ph1_source_reader reader, pl_library_unit *unit, int32_t)
{
    ectx->unit = unit;
    pkamh2(ectx, unit, 1u << PK_SET_DIANA, 0, 0);
    const uint32_t errors = pxn_parse(ectx, reader, ectx);
    const uint32_t root = pl_udp(ectx, unit);
    if (!root) {
        ectx->compile_failed = 6540;
        return -1;
    }
    if (errors) {
        ectx->compile_failed = 1;
        return -1;
    }
    const uint32_t body = ptg_nd(ectx, &pl_diana, root, A_UNIT_B);
    const uint16_t code = ph1_kind_code(ectx, body);
    std::memcpy(pkdlrf(ectx, unit, PK_SET_DIANA, PL_SYNRC)->data, &code, sizeof code);
    static const uint8_t states[12] = {0, 2, 5, 6, 4, 0, 0, 9, 11, 0, 0, 2};
    uint8_t state = states[ph2_unit_body_kind(ectx, root)];
    if (trekin(ectx, body) == D_S_BODY || trekin(ectx, body) == D_S_DECL)
        state = trekin(ectx, ptg_nd(ectx, &pl_diana, body, A_D_)) == DI_FUNCT ? 8 : 7;
    unit->kind = state;
    unit->has_state = 1;
    return code;
}

} // extern "C"

namespace {

// Syntax, analysis and, when asked for, code generation of a unit's source.
int32_t compile_source(psi_engine_context *ectx, pl_library_unit *unit, const char *source, uint32_t length,
                       bool generate)
{
    int32_t result = -1;
    const int code = in_compile_step(ectx, unit, [&] {
        ectx->source_position = source;
        ectx->source_remaining = static_cast<int32_t>(length);
        result = ph1drv(ectx, plpsca, unit, -1);
        if (result >= 0) {
            const int16_t analysed = static_cast<int16_t>(ph2_run_guarded(ectx, unit));
            std::memcpy(pkdlrf(ectx, unit, PK_SET_DIANA, PL_SEMRC)->data, &analysed, sizeof analysed);
            if (analysed == -101)
                result = -1;
            else if (generate && generates_code(ectx, unit)) {
                const int32_t failed_before = ectx->compile_failed;
                // Without STANDARD in the session (generation answers 2) nothing can be
                // generated.
                if (pdt_generate_unit(ectx, unit, 0) > 1)
                    pppjmp(ectx, INTERNAL_CODE_GENERATION_RESULT, 0, 0);
                // The generator's own errors (950, 707 for a construct it does not translate)
                // fail the compile as the analysis's do.
                if (ectx->compile_failed && !failed_before)
                    result = -1;
            }
        }
    });
    if (code != 0 && !ectx->compile_failed)
        ectx->compile_failed = code;
    ectx->source_position = nullptr;
    ectx->source_remaining = 0;
    return code == 0 && result >= 0 ? 0 : 1;
}

} // namespace

extern "C" {

int32_t pcicmp(psi_engine_context *ectx, pl_library_unit *unit, const char *source, uint32_t length)
{
    return compile_source(ectx, unit, source, length, true);
}

int32_t pci_analyse(psi_engine_context *ectx, pl_library_unit *unit, const char *source, uint32_t length)
{
    return compile_source(ectx, unit, source, length, false);
}

int32_t pcimpr(psi_engine_context *ectx, pl_library_unit *)
{
    const int code = kge_protected(ectx->kctx, [&] { pppjmp(ectx, INTERNAL_COMPILE_ABANDONED, 0, 0); }, [](int) {});
    kgeres(ectx->kctx);
    return code;
}

int32_t pcidia(psi_engine_context *ectx, pl_library_unit *unit)
{
    uint32_t root = 0;
    const int code = kge_protected(ectx->kctx, [&] { root = pl_udp(ectx, unit); }, [](int) {});
    kgeres(ectx->kctx);
    return code ? code : root == 0;
}

} // extern "C"

namespace {

// One part of the synonym's target into its buffer; false when it does not fit.
bool put_part(psi_engine_context *ectx, uint32_t node, char *buffer, uint32_t capacity, uint32_t *length)
{
    const std::string text = node ? ph2_name_key(ectx, node) : std::string();
    if (text.size() > capacity || (!text.empty() && !buffer))
        return false;
    if (!text.empty())
        std::memcpy(buffer, text.data(), text.size());
    *length = static_cast<uint32_t>(text.size());
    return true;
}

// The target of the synonym's tree: object, owner or 0, link or 0; false for any other shape.
bool synonym_target(psi_engine_context *ectx, pl_library_unit *unit, uint32_t *object, uint32_t *owner,
                    uint32_t *link)
{
    const uint32_t root = pl_udp(ectx, unit);
    const uint32_t body = root ? ptg_nd(ectx, &pl_diana, root, A_UNIT_B) : 0;
    if (trekin(ectx, body) != Q_CREATE)
        return false;
    const uint32_t synonym = ptg_nd(ectx, &pl_diana, body, A_EXP);
    if (trekin(ectx, synonym) != Q_SYNON)
        return false;
    uint32_t name = ptg_nd(ectx, &pl_diana, synonym, A_NAME);
    *link = 0;
    if (trekin(ectx, name) == Q_LINK) {
        *link = ptg_nd(ectx, &pl_diana, name, A_ID);
        name = ptg_nd(ectx, &pl_diana, name, A_NAME);
    }
    *owner = 0;
    if (trekin(ectx, name) == D_S_ED) {
        *owner = ptg_nd(ectx, &pl_diana, name, A_NAME);
        name = ptg_nd(ectx, &pl_diana, name, A_D_CHAR);
        if (trekin(ectx, *owner) != DI_U_NAM)
            return false;
    }
    *object = name;
    return trekin(ectx, name) == DI_U_NAM;
}

} // namespace

extern "C" int32_t pcisnm(psi_engine_context *ectx, pl_library_unit *synonym, pci_name_record *record)
{
    bool resolved = false;
    const int code = in_compile_step(ectx, synonym, [&] {
        uint32_t object = 0, owner = 0, link = 0, owner_length = 0, link_length = 0;
        resolved = synonym_target(ectx, synonym, &object, &owner, &link) &&
                   put_part(ectx, object, record->name, record->name_capacity, &record->name_length) &&
                   put_part(ectx, owner, record->owner, record->owner_capacity, &owner_length) &&
                   put_part(ectx, link, record->link, record->link_capacity, &link_length);
        record->owner_length = static_cast<uint8_t>(owner_length);
        record->link_length = static_cast<uint8_t>(link_length);
    });
    return code == 0 && resolved ? 0 : 1;
}

extern "C" {

pl_library_unit *pci_resolve_dotted_name(psi_engine_context *ectx, const char **text, uint32_t *length,
                                         const char *link)
{
    const char *t = *text;
    const uint32_t n = t ? *length : 0;
    const char *first_dot = static_cast<const char *>(std::memchr(t ? t : "", '.', n));
    if (!first_dot) {
        pl_library_unit *unit = pkls(ectx, std::string(t ? t : "", n).c_str(), nullptr, link, nullptr, 0, 1, nullptr,
                                     nullptr);
        if (unit) {
            *text = nullptr;
            *length = 0;
        }
        return unit;
    }
    const std::string first(t, first_dot);
    const char *second_start = first_dot + 1;
    const uint32_t rest = n - static_cast<uint32_t>(second_start - t);
    const char *second_dot = static_cast<const char *>(std::memchr(second_start, '.', rest));
    if (second_dot) {
        pl_library_unit *unit = pkls(ectx, std::string(second_start, second_dot).c_str(), first.c_str(), link,
                                     nullptr, 0, 1, nullptr, nullptr);
        if (unit) {
            *text = second_dot + 1;
            *length = rest - static_cast<uint32_t>(second_dot + 1 - second_start);
        }
        return unit;
    }
    const std::string second(second_start, rest);
    if (pl_library_unit *unit = pkls(ectx, second.c_str(), first.c_str(), link, nullptr, 0, 1, nullptr, nullptr)) {
        *text = nullptr;
        *length = 0;
        return unit;
    }
    pl_library_unit *unit = pkls(ectx, first.c_str(), nullptr, link, nullptr, 0, 1, nullptr, nullptr);
    if (unit) {
        *text = second_start;
        *length = rest;
    }
    return unit;
}

pl_library_unit *pcidpu_unit_lookup(psi_engine_context *ectx, const char **text, uint32_t *length)
{
    return pci_resolve_dotted_name(ectx, text, length, nullptr);
}

int32_t pcikar(psi_engine_context *ectx, pl_library_unit *unit)
{
    int32_t answer = 5;
    const int code = in_compile_step(ectx, unit, [&] { answer = pcikar_record_args(ectx, unit); });
    return code ? code : answer;
}

int32_t pcidpu(psi_engine_context *ectx, pl_library_unit *unit, const char **text, uint32_t *length,
               pl_library_unit **found)
{
    pl_library_unit *answer = nullptr;
    const int code = in_compile_step(ectx, unit, [&] { answer = pcidpu_unit_lookup(ectx, text, length); });
    if (found)
        *found = answer;
    return code == 0 && answer ? 0 : 1;
}

} // extern "C"
