// The process manager: services run as cooperative processes on the program's one thread.
// A call creates a process, locates its program (an entry of the service table, or a remote
// program reached through the call protocol), runs it under a call frame and frees it.
//
// Invariants:
//  1. The frame stack holds at most SNNL_FRAME_LIMIT frames; a call frame is popped by the
//     call that pushed it, on a normal return and on an unwinding return alike.
//  2. A return (snnlpmret) reaches its call by a C++ exception that only the call owning the
//     matching frame catches; every call it passes on the way frees its own process first.
//     No jump skips a C++ frame, so the service's own objects are destroyed on the way.
//  3. A process is freed by the call that created it, after it is no longer being called.
//
// Entry points: snnlpmini (initialiser), snnlpmcal, snnlpmret, snnlpmsnd, snnlpmdcb, snnlpmldi,
// the channel and status operations. What a process and a program have of the platform (their
// operating-system node and part, the wait step, lock and wake) is the protocol's
// (call_protocol.cpp).
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "jorvane_internal.h"

namespace {

// Thrown by snnlpmret and caught by the call whose frame it names.
struct return_unwind {
    size_t frame;
    int32_t code;
};

const void *const process_entries[24] = {
    reinterpret_cast<const void *>(&snnlpmlod),
    reinterpret_cast<const void *>(&snnlpmldi), reinterpret_cast<const void *>(&snnlpmcal),
    reinterpret_cast<const void *>(&snnlpmacl),
    reinterpret_cast<const void *>(&snnlpmsnd), reinterpret_cast<const void *>(&snnlpmgid),
    reinterpret_cast<const void *>(&snnlpmdcb), reinterpret_cast<const void *>(&snnlpmdsh),
    reinterpret_cast<const void *>(&snnlpmgse), reinterpret_cast<const void *>(&snnlpmret),
    reinterpret_cast<const void *>(&snnlpmgci), reinterpret_cast<const void *>(&snnlpmgpc),
    reinterpret_cast<const void *>(&snnlpmsin), reinterpret_cast<const void *>(&snnlpmsse),
    reinterpret_cast<const void *>(&snnlpmexp), reinterpret_cast<const void *>(&snnlpmsvp),
    reinterpret_cast<const void *>(&snnlpmlds), reinterpret_cast<const void *>(&snnlpmdel),
    reinterpret_cast<const void *>(&snnlpmckr), reinterpret_cast<const void *>(&snnlpmtrm),
    reinterpret_cast<const void *>(&snnlpmgcc), reinterpret_cast<const void *>(&snnlpmscc),
    reinterpret_cast<const void *>(&snnlpmchh), reinterpret_cast<const void *>(&snnlpmgsc),
};

void set_status(snnl_process *p, uint32_t code, uint32_t detail = 0) { p->status = {code, detail, 0}; }

snnl_process *create_process(snnl_pm_state *state, const char *name) {
    auto *p = new (std::nothrow) snnl_process;
    auto *program = new (std::nothrow) snnl_program;
    if (!p || !program) {
        delete p;
        delete program;
        return nullptr;
    }
    p->program = program;
    snnslpipb(&state->os, &program->os_part);
    p->state = state;
    p->vector = *state->vector;
    p->pm_table = {p, 24, process_entries};
    p->vector.slot[2] = &p->pm_table;
    snnl_heap *global = snnl_heap_of(state->vector);
    snnl_context_manager *cm = snnl_context_manager_of(state->vector);
    bool listed = false, program_listed = false;
    try {
        program->name = name;
        state->programs.push_back(program);
        program_listed = true;
        // A process without its own heap or context record could not keep its blocks apart.
        if (snnlsmiin(global, &p->heap, &p->vector) == 0 && snnlcmiin(cm, &p->context_manager, &p->vector) == 0) {
            state->processes.push_back(p);
            snnslpiin(&state->os, &p->node, p);
            listed = true;
        }
    } catch (const std::bad_alloc &) {
    }
    if (!listed) {
        snnslmfri(nullptr, &p->heap);
        delete p->context_manager;
        if (program_listed) state->programs.remove(program);
        delete program;
        delete p;
        return nullptr;
    }
    p->identity.sequence = ++state->counter;
    return p;
}

void free_process(snnl_process *p) {
    snnl_pm_state *state = p->state;
    for (snnl_process *q : p->loaded) {
        q->flags |= PF_DONE;
        free_process(q);
    }
    p->loaded.clear();
    snnl_program *program = p->program;
    if (program && program->uses > 0) --program->uses;
    if ((p->flags & PF_INTERFACE) && program && program->uses > 0) return;
    state->processes.remove(p);
    snnslpfin(&p->node);
    if (program && program->uses == 0) {
        state->programs.remove(program);
        snnslpfrp(&program->os_part);
        delete program;
    }
    if (state->current == p) state->current = p->caller;
    if (p->node.call) p->node.call->conversation->released = true;
    if (p->context_destroy) p->context_destroy(p->context_word);
    snnslmfri(nullptr, &p->heap);
    delete p->context_manager;
    delete p;
}

// Local lookup, then the protocol's remote lookup for a name not served here.
int32_t locate(snnl_process *caller, snnl_process *p, bool local_only) {
    snnl_pm_state *state = p->state;
    snnl_program *program = p->program;
    if (program->flags & 4) return 0;
    snnl_entry entry = nullptr;
    const char *name = program->name.c_str();
    uint32_t length = static_cast<uint32_t>(program->name.size());
    int32_t r = snnslploc(&state->os, name, length, &entry);
    if (r == SNNL_NOT_FOUND && !local_only) {
        r = snnslplrm(&state->os, name, length, &entry);
        if (r == 0) {
            program->flags |= 1;
            program->os_part.name = program->name;
        }
    }
    if (r != 0) {
        snnslpgse(&state->os, &caller->status);
        caller->status.code = static_cast<uint32_t>(r);
        caller->status.spare = 0;
        state->last = caller->status;
        state->processes.remove(p);
        snnslpfin(&p->node);
        state->programs.remove(program);
        snnslpfrp(&program->os_part);
        delete program;
        p->program = nullptr;
        snnslmfri(nullptr, &p->heap);
        delete p->context_manager;
        delete p;
        return r;
    }
    program->entry = entry;
    program->flags = (program->flags & ~2u) | 4;
    return 0;
}

bool fill_arguments(snnl_process *p, const char *name, int32_t argc, char **argv) {
    try {
        p->argument_texts.assign(1, name);
        p->arguments.assign(1, p->argument_texts.back().data());
        p->arguments.insert(p->arguments.end(), argv, argv + argc);
        p->arguments.push_back(nullptr);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool keys_equal(const char *key, const char *name) { return std::memcmp(key, name, 8) == 0; }

// The 8-byte key of a channel name, or false for a name of 9 or more characters.
bool channel_key(const char *name, char key[8]) {
    size_t n = std::strlen(name);
    if (n > 8) return false;
    std::memset(key, ' ', 8);
    std::memcpy(key, name, n);
    return true;
}

}  // namespace

const snnl_function_table snnlpmfun{nullptr, 24, process_entries};

snnl_process *snnl_process_of(const snnl_manager_vector *vector) {
    auto *table = static_cast<snnl_function_table *>(vector->slot[2]);
    return table ? static_cast<snnl_process *>(table->owner) : nullptr;
}

snnl_pm_state *snnl_state_of(snnl_process *process) { return process->state; }

snnl_process *snnl_main_process(const snnl_manager_vector *vector) {
    snnl_process *p = snnl_process_of(vector);
    return p ? p->state->processes.front() : nullptr;
}

int32_t snnlpmini(snnl_manager_vector *vector, uintptr_t) {
    auto *state = new (std::nothrow) snnl_pm_state;
    auto *main = new (std::nothrow) snnl_process;
    if (!state || !main) {
        delete state;
        delete main;
        return SNNL_NO_MEMORY;
    }
    state->frames.reserve(SNNL_FRAME_LIMIT);
    state->vector = vector;
    main->state = state;
    main->flags = PF_MAIN;
    main->table_count = 0;
    main->handle_count = 0;
    main->pm_table = {main, 24, process_entries};
    vector->slot[2] = &main->pm_table;
    main->vector = *vector;
    state->processes.push_back(main);
    state->current = main;
    snnslpiin(&state->os, &main->node, main);
    if (snnslpini(vector, &state->os) != 0) {
        vector->slot[2] = nullptr;
        delete main;
        delete state;
        return 1;
    }
    return 0;
}

void snnl_process_manager_free(snnl_manager_vector *vector) {
    snnl_process *any = snnl_process_of(vector);
    if (!any) return;
    snnl_pm_state *state = any->state;
    snnslp_close(&state->os);
    for (snnl_process *p : state->processes) {
        if (p->context_destroy) p->context_destroy(p->context_word);
        snnslmfri(nullptr, &p->heap);
        delete p->context_manager;
        delete p;
    }
    for (snnl_program *program : state->programs) delete program;
    delete state;
    vector->slot[2] = nullptr;
}

namespace {

// Runs a local process under a call frame: a return from any depth below comes back here.
// False (status 6) when the frame stack is full and nothing ran.
bool run_local(snnl_process *caller, snnl_process *p, int32_t mode, int32_t count, char **argv,
               const std::function<void()> &finish, int32_t *out) {
    snnl_pm_state *state = p->state;
    if (state->frames.size() >= SNNL_FRAME_LIMIT) {
        set_status(caller, SNNL_FRAMES_FULL);
        *out = SNNL_FRAMES_FULL;
        return false;
    }
    int32_t result = 0;
    size_t mine = state->frames.size();
    state->frames.push_back({caller->identity, caller, 0, -3, 6});
    p->flags |= PF_UNDER_CALL;
    try {
        result = p->program->entry(&p->vector, p->context_word, mode, count, argv);
    } catch (const return_unwind &u) {
        state->frames.resize(mine);
        if (u.frame != mine) {
            finish();
            throw;
        }
        result = u.code;
    }
    state->frames.resize(mine);
    p->flags &= ~PF_UNDER_CALL;
    *out = result;
    return true;
}

// Creates and locates the process of a call; null with the code in `*code`.
snnl_process *start_process(snnl_process *caller, const char *name, snnl_hook reply_hook, uint32_t id,
                            void *hook_argument, int32_t *code) {
    set_status(caller, 0);
    snnl_process *p = create_process(caller->state, name);
    if (!p) {
        set_status(caller, SNNL_NO_MEMORY);
        *code = SNNL_NO_MEMORY;
        return nullptr;
    }
    if ((*code = locate(caller, p, false)) != 0) return nullptr;
    ++p->program->uses;
    if (p->program->flags & 1) p->flags |= PF_REMOTE;
    p->caller = caller;
    p->identity.id = id;
    snnslpgpi(&p->node, &p->identity.handle);
    if (reply_hook) {
        p->flags |= PF_REPLY_HOOK;
        p->reply_hook = reply_hook;
        p->hook_argument = hook_argument;
    }
    return p;
}

void end_process(snnl_process *caller, snnl_process *p) {
    snnl_pm_state *state = p->state;
    state->current = caller;
    state->last = caller->status;
    p->flags |= PF_DONE;
    while (p->flags & (PF_CALLED_BY_REPLY | PF_CALLED_BY_MESSAGE)) snnslphib(&p->node);
    free_process(p);
}

}  // namespace

const snnl_identity *snnlpmacl(snnl_process *caller, const char *name, int32_t mode, int32_t argc, char **argv,
                               snnl_hook reply_hook, snnl_completion_hook completion_hook, uint32_t id,
                               void *hook_argument) {
    snnl_pm_state *state = caller->state;
    int32_t code = 0;
    snnl_process *p = start_process(caller, name, reply_hook, id, hook_argument, &code);
    if (!p) {
        caller->result = code;
        return nullptr;
    }
    p->flags |= PF_ASYNC;
    if (completion_hook) {
        p->flags |= PF_COMPLETION;
        p->completion_hook = completion_hook;
        p->hook_argument = hook_argument;
    }
    caller->last_started = p->identity;
    int32_t count = argc + 1;
    state->current = p;
    if (!fill_arguments(p, name, argc, argv)) {
        set_status(caller, SNNL_NO_MEMORY);
        caller->result = SNNL_NO_MEMORY;
        end_process(caller, p);
        return nullptr;
    }
    if (p->flags & PF_REMOTE) {
        // The stub sends the call and returns; the process lives until its program reports.
        int32_t r = p->program->entry(&p->vector, p->context_word, mode, count, p->arguments.data());
        state->current = caller;
        if (r != 0) {
            set_status(caller, static_cast<uint32_t>(r));
            caller->result = r;
            end_process(caller, p);
            return nullptr;
        }
        return &caller->last_started;
    }
    int32_t result = 0;
    bool ran = run_local(caller, p, mode, count, p->arguments.data(), [&]() { end_process(caller, p); }, &result);
    state->current = caller;
    if (!ran) {
        caller->result = result;
        end_process(caller, p);
        return nullptr;
    }
    if (p->completion_hook) p->completion_hook(caller->context_word, &p->identity, result, p->hook_argument);
    if (result != 0) {
        caller->result = result;
        caller->status = p->status;
    }
    end_process(caller, p);
    return &caller->last_started;
}

int32_t snnl_result(const snnl_process *process) { return process->result; }

namespace {

int32_t load_trampoline(snnl_process *p, int32_t mode, int32_t argc, char **argv, snnl_hook reply_hook, uint32_t id) {
    snnl_pm_state *state = p->state;
    snnl_process *caller = p->caller;
    p->identity.id = id;
    p->reply_hook = reply_hook;
    if (reply_hook) p->flags |= PF_REPLY_HOOK;
    int32_t result = 0;
    state->current = p;
    if (run_local(caller, p, mode, argc, argv, [] {}, &result) && result != 0) caller->status = p->status;
    p->reply_hook = nullptr;
    p->flags &= ~PF_REPLY_HOOK;
    state->current = caller;
    return result;
}

}  // namespace

const snnl_load_handle *snnlpmlod(snnl_process *caller, const char *name) {
    set_status(caller, 0);
    snnl_process *p = create_process(caller->state, name);
    if (!p) {
        set_status(caller, SNNL_NO_MEMORY);
        caller->result = SNNL_NO_MEMORY;
        return nullptr;
    }
    if (int32_t r = locate(caller, p, true)) {
        caller->result = r;
        return nullptr;
    }
    ++p->program->uses;
    p->caller = caller;
    snnslpgpi(&p->node, &p->identity.handle);
    auto *handle = new (std::nothrow) snnl_load_handle{p, 1, &load_trampoline};
    bool kept = false;
    if (handle) {
        p->load_handle.reset(handle);
        try {
            caller->loaded.push_back(p);
            kept = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!kept) {
        set_status(caller, SNNL_NO_MEMORY);
        caller->result = SNNL_NO_MEMORY;
        p->flags |= PF_DONE;
        free_process(p);
        return nullptr;
    }
    return handle;
}

int32_t snnlpmlds(snnl_process *process, const char *, const snnl_function_table **table) {
    if (table) *table = nullptr;
    // The platform's loader opens no library for the process manager: the library record's
    // operating-system part is released as soon as it is made.
    snnl_library_part part;
    snnslpiso(snnslpgsc(&process->node), &part);
    snnslpfrs(&part);
    set_status(process, SNNL_NOT_FOUND);
    return SNNL_NOT_FOUND;
}

int32_t snnlpmdel(snnl_process *process, const char *name) {
    set_status(process, 0);
    for (snnl_process *q : process->state->processes)
        if ((q->flags & PF_INTERFACE) && q->program && q->program->name == name) {
            q->program->uses = 0;
            free_process(q);
            return 0;
        }
    set_status(process, SNNL_NOT_FOUND);
    return SNNL_NOT_FOUND;
}

int32_t snnlpmcal(snnl_process *caller, const char *name, int32_t mode, int32_t argc, char **argv,
                  snnl_hook reply_hook, uint32_t id, void *hook_argument) {
    snnl_pm_state *state = caller->state;
    int32_t result = 0;
    snnl_process *p = start_process(caller, name, reply_hook, id, hook_argument, &result);
    if (!p) return result;
    int32_t count = argc + 1;
    state->current = p;
    if (!fill_arguments(p, name, argc, argv)) {
        set_status(caller, SNNL_NO_MEMORY);
        result = SNNL_NO_MEMORY;
    } else if (p->flags & PF_REMOTE) {
        result = p->program->entry(&p->vector, p->context_word, mode, count, p->arguments.data());
        if (result == 0) {
            while (!(p->flags & PF_FINISHED)) snnslphib(&p->node);
            result = p->result;
        }
        if (result != 0 && caller->status.code == 0) caller->status = {static_cast<uint32_t>(result), 0, 0};
    } else {
        run_local(caller, p, mode, count, p->arguments.data(), [&]() { end_process(caller, p); }, &result);
    }
    end_process(caller, p);
    return result;
}

int32_t snnlpmret(snnl_process *process, int32_t code) {
    snnl_pm_state *state = process->state;
    if (process->flags & (PF_CALLED_BY_REPLY | PF_CALLED_BY_MESSAGE)) {
        set_status(process, SNNL_RETURN_WHILE_CALLED);
        return code;
    }
    if (state->frames.empty()) return code;
    for (size_t i = state->frames.size(); i-- > 0;) {
        const snnl_frame &f = state->frames[i];
        if (!(f.flags & 4)) continue;
        if ((f.flags & 6) == 6 && (process->flags & PF_UNDER_CALL) && f.process == process->caller)
            throw return_unwind{i, code};
        break;
    }
    set_status(process, SNNL_NO_FRAME);
    return code;
}

int32_t snnlpmexp(snnl_process *process, int32_t code) {
    if (process->flags & PF_ASYNC) {
        snnl_process *caller = process->caller;
        if (process->flags & PF_COMPLETION)
            process->completion_hook(caller ? caller->context_word : nullptr, &process->identity, code,
                                     process->hook_argument);
        snnl_pm_state *state = process->state;
        process->flags |= PF_DONE;
        free_process(process);
        state->current = nullptr;
        return 0;
    }
    process->result = code;
    process->flags |= PF_FINISHED;
    snnslpwak(&process->node);
    return 0;
}

int32_t snnlpmsnd(snnl_process *process, const snnl_identity *target_identity, int32_t message, int32_t key,
                  const void *data, uint32_t length, snnl_hook reply_hook, void *reply_argument) {
    snnl_pm_state *state = process->state;
    // The lists are read under the state's lock, which is given up before the target is called.
    struct lock_held {
        snnl_pm_state *state;
        bool held = true;
        void release() {
            if (held) snnslpulk(state);
            held = false;
        }
        ~lock_held() { release(); }
    } lock{state};
    snnslplkt(state);
    set_status(process, 0);
    snnl_process *target = nullptr;
    snnl_hook function = nullptr;
    void *argument = nullptr;
    bool push = false;
    int32_t kind = key;
    uint32_t being_called = PF_CALLED_BY_MESSAGE;
    if (target_identity || key) {
        if (message == 0) return set_status(process, SNNL_SEND_NO_MESSAGE), SNNL_SEND_NO_MESSAGE;
        if (key == 0) return set_status(process, SNNL_SEND_NO_KEY), SNNL_SEND_NO_KEY;
        snnl_callback_table *table = nullptr;
        for (snnl_process *q : state->processes) {
            if (target_identity) {
                if (std::memcmp(&q->identity, target_identity, sizeof(snnl_identity)) != 0) continue;
                if (q->flags & PF_DONE) break;
                target = q;
                break;
            }
            if (q->flags & (PF_REMOTE | PF_DONE)) continue;
            for (auto &t : q->tables)
                if (t.key == key) {
                    target = q;
                    break;
                }
            if (target) break;
        }
        if (!target && target_identity) return set_status(process, SNNL_NO_TARGET), SNNL_NO_TARGET;
        if (target)
            for (auto &t : target->tables)
                if (t.key == key) table = &t;
        if (!table) return set_status(process, SNNL_NO_TABLE), SNNL_NO_TABLE;
        auto record = std::find_if(table->records.begin(), table->records.end(),
                                   [&](const snnl_callback_record &r) { return r.message == message; });
        if (record == table->records.end()) return set_status(process, SNNL_NO_RECORD), SNNL_NO_RECORD;
        function = record->function;
        argument = record->argument;
        push = (record->spare & 2) != 0;
    } else {
        if (process->flags & PF_CALLED_BY_REPLY) return set_status(process, SNNL_BUSY), SNNL_BUSY;
        push = true;
        if (process->flags & PF_CALLED_BY_MESSAGE) {
            target = process->sender;
            kind = -2;
            being_called = PF_CALLED_BY_REPLY;
            if (!target || (target->flags & PF_DONE)) return set_status(process, SNNL_NO_TARGET), SNNL_NO_TARGET;
            function = target->message_reply_hook;
            argument = target->message_reply_argument;
        } else {
            target = process->caller;
            kind = -3;
            if (!target || (target->flags & PF_DONE)) return set_status(process, SNNL_NO_TARGET), SNNL_NO_TARGET;
            function = (process->flags & PF_REPLY_HOOK) ? process->reply_hook : nullptr;
            argument = process->hook_argument;
        }
        if (!function) return set_status(process, SNNL_NO_REPLY_HOOK), SNNL_NO_REPLY_HOOK;
    }
    if (reply_hook) {
        if (process->message_reply_hook) return set_status(process, SNNL_BUSY), SNNL_BUSY;
        process->message_reply_hook = reply_hook;
        process->message_reply_argument = reply_argument;
    }
    size_t mine = state->frames.size();
    if (push) {
        if (mine >= SNNL_FRAME_LIMIT) {
            if (reply_hook) process->message_reply_hook = nullptr;
            return set_status(process, SNNL_FRAMES_FULL), SNNL_FRAMES_FULL;
        }
        state->frames.push_back({process->identity, process, message, kind, uint16_t(reply_hook ? 5 : 4)});
    }
    snnl_process *previous_current = state->current;
    snnl_process *previous_sender = target->sender;
    uint32_t previous_flags = target->flags & (PF_CALLED_BY_REPLY | PF_CALLED_BY_MESSAGE);
    state->current = target;
    target->flags |= being_called;
    target->sender = process;
    lock.release();
    int32_t result = function(target->context_word, &process->identity, message, data, length, argument);
    state->current = previous_current;
    if (push) state->frames.resize(mine);
    if (reply_hook) {
        process->message_reply_hook = nullptr;
        process->message_reply_argument = nullptr;
    }
    target->flags = (target->flags & ~(PF_CALLED_BY_REPLY | PF_CALLED_BY_MESSAGE)) | previous_flags;
    target->sender = previous_sender;
    if ((target->flags & PF_DONE) && !(target->flags & (PF_CALLED_BY_REPLY | PF_CALLED_BY_MESSAGE)))
        snnslpwak(&target->node);
    process->status.code = static_cast<uint32_t>(result);
    return result;
}

int32_t snnlpmdcb(snnl_process *process, uint32_t count, int32_t key, const snnl_hook *functions,
                  const snnl_callback_triple *triples) {
    set_status(process, 0);
    snnl_callback_table *table = nullptr;
    for (uint16_t i = 0; i < process->table_count && !table; ++i)
        if (process->tables[i].key == key) table = &process->tables[i];
    for (uint16_t i = 0; i < process->table_count && !table; ++i)
        if (process->tables[i].key == 0) table = &process->tables[i];
    if (!table) return set_status(process, SNNL_NO_FREE_TABLE), SNNL_NO_FREE_TABLE;
    if (table->key == 0) {
        uint32_t base = std::max<uint32_t>(count, 30);
        table->capacity = static_cast<uint16_t>(base + base / 4);
        table->key = key;
    } else if (table->capacity - table->records.size() < count) {
        table->capacity = static_cast<uint16_t>(table->capacity + count);
    }
    table->records.reserve(table->capacity);
    for (uint32_t i = 0; i < count; ++i)
        table->records.push_back({functions[i], triples[i].message, triples[i].argument, triples[i].spare});
    return 0;
}

uint32_t snnl_callback_capacity(snnl_process *process, int32_t key) {
    for (auto &t : process->tables)
        if (t.key == key) return t.capacity;
    return 0;
}

int32_t snnlpmdsh(snnl_process *process, uint32_t count, const uintptr_t *values, const uint32_t *indexes) {
    set_status(process, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (indexes[i] < 1 || indexes[i] > process->handle_count)
            return set_status(process, SNNL_BAD_HANDLE_INDEX), SNNL_BAD_HANDLE_INDEX;
        process->handles[indexes[i] - 1] = values[i];
    }
    return 0;
}

const snnl_identity *snnlpmgid(snnl_process *process, int32_t kind, const char *name) {
    switch (kind) {
    case 1:
        if (process->flags & (PF_CALLED_BY_MESSAGE | PF_CALLED_BY_REPLY)) return &process->sender->identity;
        return process->caller && !(process->caller->flags & PF_MAIN) ? &process->caller->identity : nullptr;
    case 2:
        return &process->identity;
    case 3:
        for (snnl_process *q : process->state->processes)
            if (q->program && name && q->program->name == name) return &q->identity;
        return nullptr;
    default:
        return nullptr;
    }
}

uint32_t snnlpmgse(snnl_process *process, snnl_status *out) {
    *out = process->status;
    return process->status.code;
}

int32_t snnlpmsse(snnl_process *process, const snnl_status *status) {
    process->status = *status;
    return 0;
}

void **snnlpmgci(snnl_process *process) { return &process->context_word; }

const char *snnlpmgpc(snnl_process *process, uint32_t *length) {
    if (!process->program || !(process->program->flags & 1)) {
        *length = 0;
        return nullptr;
    }
    return snnslpgpn(&process->program->os_part, length);
}

snnl_process *snnlpmsin(snnl_process *process, snnl_process *current) {
    snnl_process *before = process->state->current;
    if (current) process->state->current = current;
    return before;
}

snnl_os_record *snnlpmgsc(snnl_process *process) { return snnslpgsc(&process->node); }

int32_t snnlpmckr(snnl_process *process, const char *name) {
    return snnslpckr(&process->state->os, name, static_cast<uint32_t>(std::strlen(name)));
}

int32_t snnlpmchh(snnl_process *process, uintptr_t a, uintptr_t, uintptr_t b) {
    return a == 0 && b == 0 && (process->flags & PF_REPLY_HOOK) ? 1 : 0;
}

uintptr_t snnlpmgcc(snnl_process *process, const char *name) {
    set_status(process, 0);
    char key[8];
    if (!channel_key(name, key)) return set_status(process, SNNL_LONG_CHANNEL), 0;
    for (const snnl_channel &c : process->state->channels)
        if (keys_equal(c.key, key)) return c.value;
    set_status(process, SNNL_NOT_FOUND);
    return 0;
}

int32_t snnlpmscc(snnl_process *process, const char *name, uintptr_t value) {
    set_status(process, 0);
    char key[8];
    if (!channel_key(name, key)) return set_status(process, SNNL_LONG_CHANNEL), SNNL_LONG_CHANNEL;
    for (snnl_channel &c : process->state->channels)
        if (keys_equal(c.key, key)) {
            if (c.value && value) return set_status(process, SNNL_CHANNEL_SET), SNNL_CHANNEL_SET;
            c.value = value;
            return 0;
        }
    snnl_channel c;
    std::memcpy(c.key, key, 8);
    c.value = value;
    process->state->channels.push_front(c);
    return 0;
}

const snnl_function_table *snnlpmldi(snnl_process *process, const char *name) {
    snnl_pm_state *state = process->state;
    set_status(process, 0);
    snnl_process *p = nullptr;
    for (snnl_process *q : state->processes)
        if ((q->flags & PF_INTERFACE) && q->program && q->program->name == name) p = q;
    if (!p) {
        p = create_process(state, name);
        if (!p) {
            set_status(process, SNNL_NO_MEMORY);
            process->result = SNNL_NO_MEMORY;
            return nullptr;
        }
        if (int32_t r = locate(process, p, true)) {
            process->result = r;
            return nullptr;
        }
        p->caller = process;
        p->flags |= PF_INTERFACE;
        ++p->program->uses;
    }
    snnl_program *program = p->program;
    if (program->flags & 8) return &program->cached;
    snnl_process *before = state->current;
    state->current = p;
    // In mode -1 the entry's last argument is where it puts the address of its operations.
    void *table = nullptr;
    int32_t n = program->entry(&p->vector, p->context_word, -1, 2, reinterpret_cast<char **>(&table));
    auto operations = static_cast<const void *const *>(table);
    state->current = before;
    if (n <= 0 || !operations) {
        set_status(process, SNNL_NO_OPERATIONS);
        process->result = SNNL_NO_OPERATIONS;
        return nullptr;
    }
    program->cached_operations.assign(operations, operations + n);
    program->cached = {p->context_word, static_cast<uint32_t>(n), program->cached_operations.data()};
    program->flags |= 8;
    return &program->cached;
}

int32_t snnlpmsvp(snnl_process *process) { return snnslpsvp(&process->node); }

int32_t snnlpmtrm(snnl_process *, int32_t x) { return x; }
