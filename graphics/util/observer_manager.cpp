// The observer manager: observed objects of registered classes, and observers whose callbacks
// hear of events on them. One manager record per toolkit context block, in its observers slot,
// counted by zomst and zomsh.
//
//   zomst, zomsh            start (or count) and shut down the manager
//   zomclr, zomiad, zomigt  observed classes and their keyed data blocks
//   zomnew, zomdsp          observed objects
//   zomocr, zomods          observer handles
//   zomobs, zomuob, zomntf  adding and removing observations, notifying
//
// Invariants:
//   1. Every live link is on exactly two chains: its object's (newest first) and its
//      observer's; a link not in use is on the free chain, chained through its object word.
//   2. Link memory comes in blocks of ten and goes back to the allocator only at the last
//      shut-down; links are recycled through the free chain.
//   3. An object's observer count is the number of its links, never below 0.
// Walks remember the next link before calling out, so a callback may remove its own link.
#include <cstdlib>
#include <cstring>

#include "hasquel.h"
#include "ut_context.h"

struct zom_link {
    void *object;
    uint32_t event_code;
    zom_observer *observer;
    zom_link *next_in_object;
    zom_link *next_in_observer;
    zom_callback callback;
    void *data;
};

struct zom_class {
    zom_class *next;
    void *data_blocks;
    uint16_t (*create)(ut_context *, void *, void *);
    void (*destroy)(ut_context *, void *);
    uint16_t (*class_start)(ut_context *);
    void (*class_end)(ut_context *);
    uint32_t object_size;
};

namespace {

constexpr uint16_t refused = 0xFFFF;
constexpr int links_per_block = 10;

struct link_block {
    link_block *next;
    zom_link links[links_per_block];
};

struct observation {
    zom_class *cls;
    zom_link *links;
    zom_unobserved unobserved;
    void *unobserved_data;
    uint16_t count;
};

struct key_cell {
    uint16_t key;
    void *next_block;
};

struct manager {
    void *user_data;
    void *(*allocate)(void *, size_t);
    void *(*reallocate)(void *, void *, size_t);
    void (*release)(void *, void *);
    zom_link *free_links;
    link_block *blocks;
    zom_class *classes;
    uint16_t use_count;
};

void *std_allocate(void *, size_t size) { return std::malloc(size); }
void *std_reallocate(void *, void *block, size_t size) { return std::realloc(block, size); }
void std_release(void *, void *block) { std::free(block); }

manager *manager_of(ut_context *context) { return static_cast<manager *>(context->slot[UT_SLOT_OBSERVERS]); }

void *take(manager *m, size_t size) { return m->allocate(m->user_data, size); }

void *take_zeroed(manager *m, size_t size) {
    void *block = take(m, size);
    if (block)
        std::memset(block, 0, size);
    return block;
}
void give_back(manager *m, void *block) {
    if (block)
        m->release(m->user_data, block);
}

// Callers count the first word of an object or data block as 4 bytes; here it holds a pointer,
// and the caller's bytes after it keep their number.
size_t block_size(uint32_t size) { return (size > 4 ? size - 4 : 0) + sizeof(void *); }

observation *record_of(void *object) { return *static_cast<observation **>(object); }

zom_link *new_link(manager *m) {
    if (!m->free_links) {
        auto *block = static_cast<link_block *>(take_zeroed(m, sizeof(link_block)));
        if (!block)
            return nullptr;
        block->next = m->blocks;
        m->blocks = block;
        for (int i = links_per_block - 1; i >= 1; --i) {
            block->links[i].next_in_object = m->free_links;
            m->free_links = &block->links[i];
        }
        return &block->links[0];
    }
    zom_link *link = m->free_links;
    m->free_links = link->next_in_object;
    return link;
}

void free_link(manager *m, zom_link *link) {
    std::memset(link, 0, sizeof *link);
    link->next_in_object = m->free_links;
    m->free_links = link;
}

void unchain_from_observer(zom_link *link) {
    for (zom_link **p = link->observer; *p; p = &(*p)->next_in_observer)
        if (*p == link) {
            *p = link->next_in_observer;
            return;
        }
}

void unchain_from_object(zom_link *link) {
    observation *o = record_of(link->object);
    for (zom_link **p = &o->links; *p; p = &(*p)->next_in_object)
        if (*p == link) {
            *p = link->next_in_object;
            return;
        }
}

// Recycles a link already off its chains and tells its callback that the observation is gone.
void retire_link(ut_context *context, manager *m, zom_link *link) {
    zom_event event{2, link->object, link->event_code, link->observer};
    const zom_callback callback = link->callback;
    void *data = link->data;
    free_link(m, link);
    if (callback)
        callback(context, &event, data);
}

// Takes a link off both chains and retires it; when it was the object's last observer, the
// object's unobserved entry is called.
void remove_link(ut_context *context, manager *m, zom_link *link) {
    unchain_from_observer(link);
    unchain_from_object(link);
    void *object = link->object;
    retire_link(context, m, link);
    observation *o = record_of(object);
    if (o->count > 0 && --o->count == 0 && o->unobserved)
        o->unobserved(context, object, o->unobserved_data);
}

bool matches(const zom_link *link, uint32_t event_code) { return event_code == 0 || link->event_code == event_code; }

void *find_data(zom_class *cls, uint16_t key) {
    for (void *block = cls->data_blocks; block;) {
        const auto *cell = *static_cast<key_cell **>(block);
        if (cell->key == key)
            return block;
        block = cell->next_block;
    }
    return nullptr;
}

} // namespace

uint16_t zomst(ut_context *context, const zom_start *start) {
    if (manager *m = manager_of(context)) {
        ++m->use_count;
        return 0;
    }
    auto *m = static_cast<manager *>(std::calloc(1, sizeof(manager)));
    if (!m)
        return refused;
    if (start && (start->flags & 1)) {
        m->user_data = start->user_data;
        m->allocate = start->allocate;
        m->reallocate = start->reallocate;
        m->release = start->release;
    } else {
        m->user_data = context;
        m->allocate = std_allocate;
        m->reallocate = std_reallocate;
        m->release = std_release;
    }
    m->use_count = 1;
    context->slot[UT_SLOT_OBSERVERS] = m;
    return 0;
}

uint16_t zomsh(ut_context *context) {
    manager *m = manager_of(context);
    if (!m)
        return 0;
    if (m->use_count > 1)
        return --m->use_count;
    for (link_block *b = m->blocks; b;) {
        link_block *next = b->next;
        give_back(m, b);
        b = next;
    }
    for (zom_class *c = m->classes; c;) {
        zom_class *next = c->next;
        if (c->class_end)
            c->class_end(context);
        for (void *block = c->data_blocks; block;) {
            auto *cell = *static_cast<key_cell **>(block);
            void *following = cell->next_block;
            give_back(m, cell);
            give_back(m, block);
            block = following;
        }
        give_back(m, c);
        c = next;
    }
    std::free(m);
    context->slot[UT_SLOT_OBSERVERS] = nullptr;
    return 0;
}

zom_class *zomclr(ut_context *context, const zom_class_definition *definition) {
    manager *m = manager_of(context);
    if (!m)
        return nullptr;
    auto *c = static_cast<zom_class *>(take(m, sizeof(zom_class)));
    if (!c)
        return nullptr;
    *c = zom_class{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 4};
    const uint32_t mask = definition ? definition->mask : 0;
    if (mask & 0x01)
        c->create = definition->create;
    if (mask & 0x02)
        c->destroy = definition->destroy;
    if (mask & 0x04)
        c->class_start = definition->class_start;
    if (mask & 0x08)
        c->class_end = definition->class_end;
    if (mask & 0x10)
        c->object_size = definition->object_size;
    if (c->class_start && c->class_start(context) != 0) {
        give_back(m, c);
        return nullptr;
    }
    c->next = m->classes;
    m->classes = c;
    return c;
}

void *zomnew(ut_context *context, zom_class *cls, void *argument, zom_unobserved unobserved, void *unobserved_data) {
    manager *m = manager_of(context);
    if (!m || !cls)
        return nullptr;
    void *object = take_zeroed(m, block_size(cls->object_size));
    if (!object)
        return nullptr;
    auto *o = static_cast<observation *>(take(m, sizeof(observation)));
    if (!o) {
        give_back(m, object);
        return nullptr;
    }
    *o = observation{cls, nullptr, unobserved, unobserved_data, 0};
    *static_cast<observation **>(object) = o;
    if (cls->create && cls->create(context, object, argument) != 0) {
        give_back(m, o);
        give_back(m, object);
        return nullptr;
    }
    return object;
}

void zomdsp(ut_context *context, void *object) {
    manager *m = manager_of(context);
    if (!m || !object)
        return;
    observation *o = record_of(object);
    for (zom_link *link = o->links; link;) {
        zom_link *next = link->next_in_object;
        unchain_from_observer(link);
        retire_link(context, m, link);
        link = next;
    }
    o->links = nullptr;
    if (o->cls->destroy)
        o->cls->destroy(context, object);
    give_back(m, o);
    give_back(m, object);
}

zom_observer *zomocr(ut_context *context) {
    manager *m = manager_of(context);
    if (!m)
        return nullptr;
    auto *observer = static_cast<zom_observer *>(take(m, sizeof(zom_observer)));
    if (observer)
        *observer = nullptr;
    return observer;
}

void zomods(ut_context *context, zom_observer *observer) {
    manager *m = manager_of(context);
    if (!m || !observer)
        return;
    // Links still chained to the handle would be left pointing at freed memory, which the
    // next destroy of an object they watch walks: the handle's observations end first.
    zomuob(context, nullptr, 0, observer);
    give_back(m, observer);
}

uint16_t zomobs(ut_context *context, void *object, uint32_t event_code, zom_observer *observer,
                zom_callback callback, void *data) {
    manager *m = manager_of(context);
    if (!m || !object || !observer)
        return refused;
    zom_link *link = new_link(m);
    if (!link)
        return refused;
    observation *o = record_of(object);
    *link = zom_link{object, event_code, observer, o->links, *observer, callback, data};
    o->links = link;
    *observer = link;
    ++o->count;
    zom_event event{1, object, event_code, observer};
    if (callback)
        callback(context, &event, data);
    return 0;
}

void zomuob(ut_context *context, void *object, uint32_t event_code, zom_observer *observer) {
    manager *m = manager_of(context);
    if (!m)
        return;
    if (observer) {
        for (zom_link *link = *observer; link;) {
            zom_link *next = link->next_in_observer;
            if ((!object || link->object == object) && matches(link, event_code))
                remove_link(context, m, link);
            link = next;
        }
    } else if (object) {
        for (zom_link *link = record_of(object)->links; link;) {
            zom_link *next = link->next_in_object;
            if (matches(link, event_code))
                remove_link(context, m, link);
            link = next;
        }
    }
}

void zomntf(ut_context *context, void *object, uint32_t event_code, zom_event *event) {
    if (!object)
        return;
    for (zom_link *link = record_of(object)->links; link;) {
        zom_link *next = link->next_in_object;
        if (event_code == 0 || link->event_code == 0 || link->event_code == event_code) {
            event->object = link->object;
            event->event_code = link->event_code;
            event->observer = link->observer;
            if (link->callback)
                link->callback(context, event, link->data);
        }
        link = next;
    }
}

void *zomiad(ut_context *context, zom_class *cls, uint16_t key, uint32_t size) {
    manager *m = manager_of(context);
    if (!m || !cls)
        return nullptr;
    if (void *found = find_data(cls, key))
        return found;
    void *block = take_zeroed(m, block_size(size));
    if (!block)
        return nullptr;
    auto *cell = static_cast<key_cell *>(take(m, sizeof(key_cell)));
    if (!cell) {
        give_back(m, block);
        return nullptr;
    }
    *cell = key_cell{key, cls->data_blocks};
    *static_cast<key_cell **>(block) = cell;
    cls->data_blocks = block;
    return block;
}

void *zomigt(ut_context *, void *object, uint16_t key) {
    if (!object)
        return nullptr;
    return find_data(record_of(object)->cls, key);
}
