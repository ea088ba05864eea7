// nolgrave: the resource-manager side of the XA interface. A transaction monitor loads the
// library, takes the switch `xaosw` and drives database branches through its ten entries;
// `xaosdf` sets the debug flags of the trace and `xaogetct` gives the precompiler runtime
// context of the calling thread. Nothing else in the suite calls it.
//
// The open string (the xa_info of xaoopen) names this library and the session:
//   Quendal_XA+ACC=P/user/password+SesTm=60[+DB=name][+Linvar=pg:...][+GPwd=P/password]
//   [+Threads=true|false][+SesCacheSZ=n][+MaxCur=n][+LogDir=folder][+DbgFl=n][+OPS_FAILOVER=T]
// The group password, when the open string gives none, is the setting
// QUENDAL_XA_GROUP_PASSWORD (empty when unset).
#pragma once

#include <cstdint>

extern "C" {

// A transaction branch identifier as the XA standard gives it: 140 bytes, the global
// transaction id followed directly by the branch qualifier in data.
struct XID {
    int32_t formatID;
    int32_t gtrid_length;
    int32_t bqual_length;
    char data[128];
};

struct xa_switch_t {
    char name[32];
    int32_t flags;
    int32_t version;
    int (*xa_open_entry)(char *, int, long);
    int (*xa_close_entry)(char *, int, long);
    int (*xa_start_entry)(XID *, int, long);
    int (*xa_end_entry)(XID *, int, long);
    int (*xa_rollback_entry)(XID *, int, long);
    int (*xa_prepare_entry)(XID *, int, long);
    int (*xa_commit_entry)(XID *, int, long);
    int (*xa_recover_entry)(XID *, long, int, long);
    int (*xa_forget_entry)(XID *, int, long);
    int (*xa_complete_entry)(int *, int *, int, long);
};

extern struct xa_switch_t xaosw;

enum {
    XA_OK = 0, XA_RDONLY = 3, XA_RETRY = 4, XA_HEURMIX = 5, XA_HEURRB = 6, XA_HEURCOM = 7,
    XA_RBROLLBACK = 100, XA_RBPROTO = 105,
    XAER_ASYNC = -2, XAER_RMERR = -3, XAER_NOTA = -4, XAER_INVAL = -5, XAER_PROTO = -6,
    XAER_RMFAIL = -7, XAER_DUPID = -8,
};

#define TMNOFLAGS 0x00000000L
#define TMASYNC 0x80000000L
#define TMONEPHASE 0x40000000L
#define TMFAIL 0x20000000L
#define TMNOWAIT 0x10000000L
#define TMRESUME 0x08000000L
#define TMSUCCESS 0x04000000L
#define TMSUSPEND 0x02000000L
#define TMSTARTRSCAN 0x01000000L
#define TMENDRSCAN 0x00800000L
#define TMJOIN 0x00200000L
#define TMMIGRATE 0x00100000L

int xaoopen(char *xa_info, int rmid, long flags);
int xaoclose(char *xa_info, int rmid, long flags);
int xaostart(XID *xid, int rmid, long flags);
int xaoend(XID *xid, int rmid, long flags);
int xaorollback(XID *xid, int rmid, long flags);
int xaoprepare(XID *xid, int rmid, long flags);
int xaocommit(XID *xid, int rmid, long flags);
int xaorecover(XID *xids, long count, int rmid, long flags);
int xaoforget(XID *xid, int rmid, long flags);
int xaocomplete(int *handle, int *retval, int rmid, long flags);

// The precompiler runtime context of the calling thread (null in the one-context mode or
// when the thread has none).
void *xaogetct(void);

}
