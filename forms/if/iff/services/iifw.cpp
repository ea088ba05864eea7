// The web message entries of the engine library. Forms do not run over the web in this system:
// iifwebmerrow says so, and the others are entry points that answer as nothing was done.
#include <cstdint>
#include <cstdio>

namespace {
void assertion() { std::fprintf(stderr, "assert:%s\n", ""); }
}  // namespace

extern "C" {
int32_t iifwebmerrow(...) { return 0; }
int32_t iifwcnew(...) { return assertion(), 0; }
int32_t iifwidnew(...) { return assertion(), 0; }
int32_t iifwmcre_Create(...) { return assertion(), 0; }
int32_t iifwmapr_AddProp(...) { return assertion(), 0; }
int16_t iifwmgsz_GetSize(...) { return assertion(), 0; }
int32_t iifwmgpr_GetProp(...) { return assertion(), 0; }
int16_t iifwmgcl_GetClass(...) { return 0; }
int32_t iifwmgid_GetId(...) { return 0; }
int8_t iifwmgac_GetAction(...) { return 0; }
void iifwmdes_Destroy(...) {}
int32_t iifwccre_Create(...) { return 0; }
void iifwcdes_Destroy(...) {}
int32_t iifwcgme_GetMsg(...) { return 0; }
int32_t iifwcpme_PutMsg(...) { return 0; }
int32_t iifwcpo_PutMsgLocal(...) { return 0; }
int32_t iifwcpl_PutList(...) { return 0; }
int32_t iifwcpr_PutListReturn(...) { return 0; }
int32_t iifwf2c_merrow2cString(...) { return 0; }
void iifwmfpr_freeProp(...) {}
void *iifwalloc_allocMemory(...) { return nullptr; }
void iifwfree_freeMemory(...) {}
void iifwixm_handleMessage(...) {}
}
