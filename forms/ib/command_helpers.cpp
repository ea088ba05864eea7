// Engine commands queued by built-ins: a built-in that navigates, queries, commits or calls a
// form does not act at once but puts a step after the step that is running, carried out when
// the built-in returns. A step pushed later goes in front of one pushed earlier, so two pushes
// in a row run last first.
#include "ib.h"

#include "ifgc.h"
#include "ifmi.h"
#include "ifz.h"
#include "ifzmac.h"
#include "sif.h"

#include <cstring>

#include <initializer_list>
#include <utility>

namespace {

// The step after which pushed commands go: the head of the running frame, where the engine
// looks for the steps a trigger body queued before it waits.
ifmi *designated(ipgch context, pifgc *engine)
{
    *engine = context ? static_cast<pifgc>(context->form) : nullptr;
    if (!*engine || !(*engine)->current_run || !(*engine)->current_run->frames) return nullptr;
    ifmc *frame = (*engine)->current_run->frames;
    return frame->hifmi_head ? frame->hifmi_head : frame->hifmi_cmi;
}

// Pushes a step with the arguments and answers it (none, with the message issued and the
// arguments freed, when it cannot be made).
ifmi *push(ipgch context, int32_t code, ifma *chain, int32_t *status)
{
    pifgc c;
    ifmi *cursor = designated(context, &c);
    if (!cursor) {
        if (c) ifma_free_args(c, chain);
        *status = 1;
        return nullptr;
    }
    *status = iftm_push_entry(c, &cursor, code, chain);
    return *status ? nullptr : cursor;
}

} // namespace

int32_t ibf_add_arg(ipgch context, int32_t kind, const ibfrun_slot *slot, ifma **chain)
{
    auto *c = static_cast<pifgc>(context->form);
    ifma *node = nullptr;
    switch (kind) {
    case 1: node = ifma_new_int_arg(c, int32_t(slot->value)); break;
    case 3: node = ifma_new_number_arg(c, int32_t(slot->value)); break;
    case 4: node = ifma_new_text_arg(c, slot->text ? slot->text : "", size_t(slot->length > 0 ? slot->length : 0)); break;
    case 5: node = ifma_new_object_arg(c, reinterpret_cast<const void *>(slot->value)); break;
    default:
        ifma_free_args(c, *chain);
        *chain = nullptr;
        return 1;
    }
    if (!node) {
        ifma_free_args(c, *chain);
        *chain = nullptr;
        return ifzmsg_issue(c, 61);
    }
    node->ifma_nxt = *chain;
    *chain = node;
    return 0;
}

int32_t ibf_push_args(ipgch context, int32_t code, ifma *chain)
{
    int32_t status;
    push(context, code, chain, &status);
    return status;
}

namespace {

// Builds the chain from the last argument to the first, so that it lists them in call order.
int32_t push_n(ipgch context, int32_t code, std::initializer_list<std::pair<int32_t, const ibfrun_slot *>> args)
{
    ifma *chain = nullptr;
    for (auto it = args.end(); it != args.begin();) {
        --it;
        if (int32_t status = ibf_add_arg(context, it->first, it->second, &chain)) return status;
    }
    return ibf_push_args(context, code, chain);
}

} // namespace

int32_t ibf_push_command1(ipgch x, int32_t code, int32_t k1, const ibfrun_slot *s1) { return push_n(x, code, {{k1, s1}}); }
int32_t ibf_push_command2(ipgch x, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2, const ibfrun_slot *s2)
{
    return push_n(x, code, {{k1, s1}, {k2, s2}});
}
int32_t ibf_push_command3(ipgch x, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2, const ibfrun_slot *s2,
                          int32_t k3, const ibfrun_slot *s3)
{
    return push_n(x, code, {{k1, s1}, {k2, s2}, {k3, s3}});
}
int32_t ibf_push_command4(ipgch x, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2, const ibfrun_slot *s2,
                          int32_t k3, const ibfrun_slot *s3, int32_t k4, const ibfrun_slot *s4)
{
    return push_n(x, code, {{k1, s1}, {k2, s2}, {k3, s3}, {k4, s4}});
}
int32_t ibf_push_command5(ipgch x, int32_t code, int32_t k1, const ibfrun_slot *s1, int32_t k2, const ibfrun_slot *s2,
                          int32_t k3, const ibfrun_slot *s3, int32_t k4, const ibfrun_slot *s4, int32_t k5,
                          const ibfrun_slot *s5)
{
    return push_n(x, code, {{k1, s1}, {k2, s2}, {k3, s3}, {k4, s4}, {k5, s5}});
}

int32_t ibf_on_off_value(ipgch, int32_t constant, int32_t *value)
{
    switch (constant) {
    case IBF_PROPERTY_ON: case IBF_HIDE: case IBF_DO_REPLACE: case IBF_RESTRICT: case IBF_QUERY_ONLY:
        *value = 1;
        return 0;
    case IBF_PROPERTY_OFF: case IBF_NO_HIDE: case IBF_NO_REPLACE: case IBF_NO_RESTRICT: case IBF_NO_QUERY_ONLY:
        *value = 0;
        return 0;
    default:
        return 1;
    }
}

uint32_t ibf_mode_flags(int32_t first, int32_t second, int32_t third)
{
    uint32_t flags = 0;
    switch (first) {
    case IBF_ALL_RECORDS: flags = IFMI_ALL_RECORDS; break;
    case IBF_FOR_UPDATE: flags = IFMI_FOR_UPDATE; break;
    case IBF_NO_COMMIT: flags = IFMI_NO_COMMIT; break;
    case IBF_DO_COMMIT: flags = IFMI_DO_COMMIT; break;
    case IBF_NO_VALIDATE: flags = IFMI_NO_VALIDATE; break;
    case IBF_FULL_ROLLBACK: flags = IFMI_FULL_ROLLBACK; break;
    default: break;
    }
    if (second == IBF_ALL_RECORDS) flags |= IFMI_ALL_RECORDS;
    if (second == IBF_FOR_UPDATE) flags |= IFMI_FOR_UPDATE;
    if (second == IBF_TO_SAVEPOINT) flags &= ~IFMI_FULL_ROLLBACK;
    if (second == IBF_FULL_ROLLBACK) flags |= IFMI_FULL_ROLLBACK;
    if ((flags & IFMI_FOR_UPDATE) && (second == IBF_NO_WAIT || third == IBF_NO_WAIT)) flags |= IFMI_NO_WAIT;
    return flags;
}

int32_t ibf_push_flagged(ipgch context, int32_t code, uint32_t flags)
{
    int32_t status;
    ifmi *step = push(context, code, nullptr, &status);
    if (!step) return 1;
    step->ifmi_flg |= flags;
    return 0;
}

int32_t ibf_push_mode_command(ipgch context, int32_t code, int32_t first, int32_t second, int32_t third)
{
    return ibf_push_flagged(context, code, ibf_mode_flags(first, second, third));
}

int32_t ibf_push_text(ipgch context, int32_t code, const char *text, int32_t length)
{
    const ibfrun_slot slot{0, 0, text, length};
    return push_n(context, code, {{4, &slot}}) ? 1 : 0;
}

int32_t ibf_push_with_text(ipgch context, int32_t code, const char *text, int32_t length)
{
    int32_t status;
    if (!push(context, code, nullptr, &status)) return status;
    // Pushed after the command, the text is taken first.
    return ibf_push_text(context, -41, text, length);
}

int32_t ibf_push_host(ipgch context, int32_t code, const char *text, int32_t length, int32_t screen_mode)
{
    int32_t status;
    ifmi *step = push(context, code, nullptr, &status);
    if (!step) return status;
    if (screen_mode == IBF_NO_SCREEN) step->ifmi_flg |= IFMI_NO_SCREEN;
    return ibf_push_text(context, -41, text, length);
}

int32_t ibf_call_user_exit(ipgch context, const char *command, int32_t command_length, const char *error,
                           int32_t error_length)
{
    if (!command || command_length <= 0) return 0;
    auto *engine = context ? static_cast<pifgc>(context->form) : nullptr;
    if (!engine) return 1;
    // The exit reads zero-ended texts; the code's texts carry their lengths.
    auto copy = [](const char *text, int32_t length) {
        auto *out = static_cast<char *>(sif_alloc(size_t(length) + 1));
        if (out) {
            std::memcpy(out, text, size_t(length));
            out[length] = '\0';
        }
        return out;
    };
    char *text = copy(command, command_length);
    char *failure = error && error_length > 0 ? copy(error, error_length) : nullptr;
    if (!text || (error && error_length > 0 && !failure)) {
        sif_free(text);
        sif_free(failure);
        return 2;
    }
    const ifmc *frame = engine->current_run ? engine->current_run->frames : nullptr;
    const int32_t result = ifsy_user_exit(engine, text, failure, frame ? frame->kind : IFMC_INTERACTIVE);
    sif_free(text);
    sif_free(failure);
    return result;
}
