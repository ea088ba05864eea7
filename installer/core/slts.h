// The core services' thread layer: a lock that makes itself on first use, a lock with an entry
// hook, per-thread values with an optional destructor, thread start and join. Results are 0
// for success and small negative numbers for failure. The context argument is passed through
// unread.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A lock record that is valid when all zero, so that it can live in static storage.
typedef struct sltsslock {
    uint8_t created;
    void *mutex;
} sltsslock;

typedef int32_t (*sltshook)(uint32_t);

typedef struct sltsmx {
    sltshook hook;
    uint32_t argument;
    void *mutex;
} sltsmx;

struct sltsentry;
typedef struct sltskey {
    struct sltsentry *head;
    void *guard;
    void (*destructor)(void *);
} sltskey;

typedef void *sltsthread;   // a started thread, until it is closed
typedef void (*sltsstart)(void *);

int32_t sltsStaticLock(sltsslock *lock);
int32_t sltsStaticUnlock(sltsslock *lock);
int32_t sltsStaticTryLock(sltsslock *lock);

int32_t sltsMutexInit(void *context, sltsmx *mutex, sltshook hook, uint32_t argument);
int32_t sltsMutexEnter(void *context, sltsmx *mutex);
int32_t sltsMutexEnterHook(void *context, sltsmx *mutex);
int32_t sltsMutexTryHook(void *context, sltsmx *mutex);
int32_t sltsMutexTry(void *context, sltsmx *mutex);
int32_t sltsMutexLeaveHook(void *context, sltsmx *mutex);
int32_t sltsMutexLeave(void *context, sltsmx *mutex);
int32_t sltsMutexDestroy(void *context, sltsmx *mutex);

int32_t sltsKeyInit(void *context, sltskey *key, void (*destructor)(void *));
int32_t sltsKeyGet(void *context, sltskey *key, void **value);
int32_t sltsKeySet(void *context, sltskey *key, void *value);

int32_t sltsThreadCreate(void *context, sltsstart start, void *argument, uint32_t *thread_id, sltsthread *thread);
int32_t sltsThreadClose(void *context, sltsthread *thread);
int32_t sltsThreadJoin(void *context, sltsthread *thread);
void sltsThreadId(void *context, uint32_t *thread_id);
void sltsThreadExit(void);
void *sltsStackMark(void);

#ifdef __cplusplus
}
#endif
