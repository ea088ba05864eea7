// The thread layer over POSIX threads. Mutexes are recursive, as the window system's are;
// a thread's end is seen by a per-thread object whose destruction wakes the key's watcher,
// which then runs the destructor on its own thread.
#include "slts.h"

#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// One thread's value for one key, linked into the key's list under its guard. With a running
// watcher, watch unlinks and frees the entry after the thread ends; otherwise the entry stays in
// the list.
struct sltsentry {
    uint32_t thread;
    void *value;
    sem_t *ended;   // posted when the owning thread ends; null without a destructor
    // The watcher reaches the key through this pointer after the owning thread has gone, so the
    // key must outlive the entry.
    sltskey *key;
    sltsentry *previous;
    sltsentry *next;
};

namespace {

// Shared by every self-creating lock of the process while one of them is being made.
pthread_mutex_t g_creation = PTHREAD_MUTEX_INITIALIZER;

// Self-creating locks and key guards live as long as the process; they are kept here, where
// the process can still reach them, rather than dropped.
pthread_mutex_t g_kept_guard = PTHREAD_MUTEX_INITIALIZER;
// The vector is itself never deleted, so no static destructor takes it away while threads still
// run at process exit.
std::vector<pthread_mutex_t *> *g_kept = new std::vector<pthread_mutex_t *>;

// Passes null through unrecorded, so kept(new_mutex()) still reports a failed creation.
pthread_mutex_t *kept(pthread_mutex_t *m)
{
    if (m) {
        pthread_mutex_lock(&g_kept_guard);
        g_kept->push_back(m);
        pthread_mutex_unlock(&g_kept_guard);
    }
    return m;
}

// Gives the caller a recursive mutex, or null when allocation or initialization fails. An owner
// that locks it twice must unlock it twice.
pthread_mutex_t *new_mutex()
{
    auto *m = new (std::nothrow) pthread_mutex_t;
    if (!m)
        return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        delete m;
        return nullptr;
    }
    return m;
}

uint32_t this_thread() { return uint32_t(syscall(SYS_gettid)); }

// The acquire load pairs with the release store in create_static: whoever sees created set also
// sees the mutex pointer written before it.
bool is_created(const sltsslock *lock) { return __atomic_load_n(&lock->created, __ATOMIC_ACQUIRE) != 0; }

// Makes the lock, held by the caller, unless another thread made it first; true when the
// caller made (and holds) it.
bool create_static(sltsslock *lock, bool *failed)
{
    *failed = false;
    pthread_mutex_lock(&g_creation);
    // Asked again under g_creation, because another thread may have made the lock since the
    // caller's own check.
    if (is_created(lock)) {
        pthread_mutex_unlock(&g_creation);
        return false;
    }
    pthread_mutex_t *m = kept(new_mutex());
    if (!m) {
        pthread_mutex_unlock(&g_creation);
        *failed = true;
        return false;
    }
    // Locked before it is published, so no other thread can take it first; the callers therefore
    // return 0 at once without locking again.
    pthread_mutex_lock(m);
    lock->mutex = m;
    __atomic_store_n(&lock->created, 1, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&g_creation);
    return true;
}

pthread_mutex_t *mutex_of(void *m) { return static_cast<pthread_mutex_t *>(m); }

// The posts of the calling thread's entries, made when the thread ends.
struct ThreadEnd {
    // Semaphores of this thread's watched entries. Once posted, a semaphore belongs to its
    // watcher, which destroys and frees it.
    std::vector<sem_t *> watchers;
    ~ThreadEnd()
    {
        for (sem_t *s : watchers)
            sem_post(s);
    }
};
thread_local ThreadEnd t_end;

// Runs detached, one for each entry that has a destructor: it waits for the owner's end, frees the
// semaphore, calls the destructor, then unlinks and frees the entry.
void *watch(void *argument)
{
    auto *entry = static_cast<sltsentry *>(argument);
    // sem_wait also returns when a signal interrupts it, so it is repeated until the post really
    // came.
    while (sem_wait(entry->ended) != 0) {
    }
    sem_destroy(entry->ended);
    delete entry->ended;
    sltskey *key = entry->key;
    // The destructor gets the last value set and runs without the guard, so other threads can use
    // the key meanwhile.
    if (entry->value && key->destructor)
        key->destructor(entry->value);
    pthread_mutex_lock(mutex_of(key->guard));
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        key->head = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    pthread_mutex_unlock(mutex_of(key->guard));
    delete entry;
    return nullptr;
}

// The caller must hold the key's guard, since watchers unlink and free entries. Null means the
// thread has set nothing.
sltsentry *find_entry(sltskey *key, uint32_t thread)
{
    sltsentry *found = nullptr;
    for (sltsentry *e = key->head; e; e = e->next)
        if (e->thread == thread)
            found = e;   // the last one in list order wins
    return found;
}

// thread_id and started point into the stack frame of sltsThreadCreate, which waits for the post
// before it returns.
struct StartBlock {
    sltsstart start;
    void *argument;
    uint32_t *thread_id;
    sem_t *started;
};

void *run_thread(void *argument)
{
    auto *block = static_cast<StartBlock *>(argument);
    // Copied out so that the block can be freed before the routine runs; the routine may leave
    // through sltsThreadExit and never return here.
    sltsstart start = block->start;
    void *routine_argument = block->argument;
    *block->thread_id = this_thread();
    // After this post the creator may return, so its id and semaphore must not be touched again.
    sem_post(block->started);
    delete block;
    start(routine_argument);
    return nullptr;
}

// What an sltsthread handle points to. joined tells sltsThreadClose that there is nothing left to
// detach.
struct Thread {
    pthread_t thread;
    bool joined;
};

}  // namespace

extern "C" {

int32_t sltsStaticLock(sltsslock *lock)
{
    bool failed = false;
    if (!is_created(lock) && create_static(lock, &failed))
        return 0;
    if (failed)
        return -1;
    // Reached when the lock existed already or another thread won the creation; the caller then
    // waits like any other.
    return pthread_mutex_lock(mutex_of(lock->mutex)) == 0 ? 0 : -1;
}

int32_t sltsStaticUnlock(sltsslock *lock)
{
    if (!is_created(lock))
        return -1;
    return pthread_mutex_unlock(mutex_of(lock->mutex)) == 0 ? 0 : -1;
}

// Creating the lock counts as taking it. Only a lock that already exists can be refused as held
// elsewhere.
int32_t sltsStaticTryLock(sltsslock *lock)
{
    bool failed = false;
    if (!is_created(lock) && create_static(lock, &failed))
        return 0;
    if (failed)
        return -1;
    return pthread_mutex_trylock(mutex_of(lock->mutex)) == 0 ? 0 : -1;
}

int32_t sltsMutexInit(void *, sltsmx *mutex, sltshook hook, uint32_t argument)
{
    mutex->hook = hook;
    mutex->argument = argument;
    mutex->mutex = new_mutex();
    return mutex->mutex ? 0 : -1;
}

int32_t sltsMutexEnter(void *, sltsmx *mutex)
{
    return pthread_mutex_lock(mutex_of(mutex->mutex)) == 0 ? 0 : -1;
}

// With a hook set, the result is the hook's own and the mutex stays held whatever it returns; the
// test's hook gives 7.
int32_t sltsMutexEnterHook(void *, sltsmx *mutex)
{
    if (pthread_mutex_lock(mutex_of(mutex->mutex)) != 0)
        return -1;
    return mutex->hook ? mutex->hook(mutex->argument) : 0;
}

// The hook's result is dropped here, so 0 plainly means that the mutex is held.
int32_t sltsMutexTryHook(void *, sltsmx *mutex)
{
    if (pthread_mutex_trylock(mutex_of(mutex->mutex)) != 0)
        return -1;
    if (mutex->hook)
        mutex->hook(mutex->argument);
    return 0;
}

int32_t sltsMutexTry(void *, sltsmx *mutex)
{
    return pthread_mutex_trylock(mutex_of(mutex->mutex)) == 0 ? 0 : -1;
}

// The hook runs before the unlock, while the caller still holds the mutex.
int32_t sltsMutexLeaveHook(void *, sltsmx *mutex)
{
    if (mutex->hook)
        mutex->hook(mutex->argument);
    return pthread_mutex_unlock(mutex_of(mutex->mutex)) == 0 ? 0 : -1;
}

int32_t sltsMutexLeave(void *, sltsmx *mutex)
{
    return pthread_mutex_unlock(mutex_of(mutex->mutex)) == 0 ? 0 : -1;
}

// When the mutex cannot be destroyed, its memory and pointer stay as they were. Success clears the
// pointer, so a second call returns -1.
int32_t sltsMutexDestroy(void *, sltsmx *mutex)
{
    pthread_mutex_t *m = mutex_of(mutex->mutex);
    if (!m || pthread_mutex_destroy(m) != 0)
        return -1;
    delete m;
    mutex->mutex = nullptr;
    return 0;
}

int32_t sltsKeyInit(void *, sltskey *key, void (*destructor)(void *))
{
    key->head = nullptr;
    key->guard = kept(new_mutex());
    key->destructor = destructor;
    return key->guard ? 0 : -1;
}

// A thread that set nothing and one that stored null both read null.
int32_t sltsKeyGet(void *, sltskey *key, void **value)
{
    pthread_mutex_lock(mutex_of(key->guard));
    sltsentry *e = find_entry(key, this_thread());
    *value = e ? e->value : nullptr;
    pthread_mutex_unlock(mutex_of(key->guard));
    return 0;
}

// The first call of a thread makes its entry; later calls replace the value without a destructor
// call for the old one. Only the value present at the thread's end is destroyed.
int32_t sltsKeySet(void *, sltskey *key, void *value)
{
    uint32_t me = this_thread();
    pthread_mutex_lock(mutex_of(key->guard));
    if (sltsentry *e = find_entry(key, me)) {
        e->value = value;
        pthread_mutex_unlock(mutex_of(key->guard));
        return 0;
    }
    // The new entry goes to the head of the list: no previous, and the old head as next.
    auto *e = new (std::nothrow) sltsentry{me, value, nullptr, key, nullptr, key->head};
    if (!e) {
        pthread_mutex_unlock(mutex_of(key->guard));
        return -1;
    }
    if (key->head)
        key->head->previous = e;
    key->head = e;
    pthread_mutex_unlock(mutex_of(key->guard));
    if (!key->destructor)
        return 0;
    e->ended = new (std::nothrow) sem_t;
    if (!e->ended || sem_init(e->ended, 0, 0) != 0) {
        delete e->ended;
        e->ended = nullptr;
        return -1;
    }
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, watch, e) != 0) {
        sem_destroy(e->ended);
        delete e->ended;
        e->ended = nullptr;
        return -1;   // the entry stays, as one without a destructor would
    }
    pthread_detach(watcher);
    // Registered only once the watcher exists, so each semaphore posted at the thread's end has
    // someone to free it.
    t_end.watchers.push_back(e->ended);
    return 0;
}

// Returns only after the new thread has reported its id. -2 means no memory; -1 means
// pthread_create failed, with the outputs cleared.
int32_t sltsThreadCreate(void *, sltsstart start, void *argument, uint32_t *thread_id, sltsthread *thread)
{
    uint32_t id = 0;
    sem_t started;
    sem_init(&started, 0, 0);
    auto *block = new (std::nothrow) StartBlock{start, argument, &id, &started};
    auto *t = new (std::nothrow) Thread{};
    if (!block || !t) {
        delete block;
        delete t;
        sem_destroy(&started);
        return -2;
    }
    if (pthread_create(&t->thread, nullptr, run_thread, block) != 0) {
        delete block;
        delete t;
        sem_destroy(&started);
        if (thread_id)
            *thread_id = 0;
        if (thread)
            *thread = nullptr;
        return -1;
    }
    // id and started live in this frame, so it must not be left before the new thread has finished
    // with them.
    while (sem_wait(&started) != 0) {
    }
    sem_destroy(&started);
    if (thread_id)
        *thread_id = id;
    if (thread) {
        *thread = t;
    } else {
        // Nobody can join a thread without a handle; detaching lets the system release it when it
        // ends.
        pthread_detach(t->thread);
        delete t;
    }
    return 0;
}

// Frees the handle but does not stop the thread: one not yet joined runs on detached. A null
// handle is accepted.
int32_t sltsThreadClose(void *, sltsthread *thread)
{
    if (!thread || !*thread)
        return 0;
    auto *t = static_cast<Thread *>(*thread);
    int rc = t->joined ? 0 : pthread_detach(t->thread);
    delete t;
    *thread = nullptr;
    return rc == 0 ? 0 : -1;
}

int32_t sltsThreadJoin(void *, sltsthread *thread)
{
    if (!thread || !*thread)
        return -2;
    auto *t = static_cast<Thread *>(*thread);
    // A second pthread_join on one thread is undefined, so a repeated call just reports success.
    // The handle stays until sltsThreadClose.
    if (t->joined)
        return 0;
    if (pthread_join(t->thread, nullptr) != 0)
        return -1;
    t->joined = true;
    return 0;
}

void sltsThreadId(void *, uint32_t *thread_id)
{
    if (thread_id)
        *thread_id = this_thread();
}

// pthread_exit still destroys thread_local objects, so ThreadEnd posts as it does after a normal
// return.
void sltsThreadExit(void)
{
    pthread_exit(nullptr);
}

void *sltsStackMark(void)
{
    // The slot of the return address, which the caller's call pushed into its own frame.
    return static_cast<char *>(__builtin_frame_address(0)) + sizeof(void *);
}

}  // extern "C"
