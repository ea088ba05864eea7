// The built-in packages' images the report programs register: each image
// is a small tagged block naming its package and part (the program model keeps an image
// without reading it); the language environment compiles a package's source into the session
// when code first names it. GUQ has its source
// (guq.qro, guq_body.qro): its registrations name that text, which the session compiles.
#include "builtin_images.h"

#define QRO_IMAGE(symbol, tag) const uint8_t symbol[] = tag;

QRO_IMAGE(sdebsds, "STANDARD specification")
QRO_IMAGE(sdebsdb, "STANDARD body")
QRO_IMAGE(sdebdbs, "DEBUG specification")
QRO_IMAGE(sdeblis, "LIST specification")
QRO_IMAGE(sdebsts, "STPROC specification")
QRO_IMAGE(sdebstb, "STPROC body")
QRO_IMAGE(sdebtes, "TOOL_ERR specification")
QRO_IMAGE(sdebtrs, "TOOL_RES specification")
QRO_IMAGE(sdebtrb, "TOOL_RES body")
QRO_IMAGE(sdebens, "TOOL_ENV specification")
QRO_IMAGE(sdebios, "TEXT_IO specification")
QRO_IMAGE(sdebiob, "TEXT_IO body")
QRO_IMAGE(sdebtns, "ZQN_NLS specification")
QRO_IMAGE(sdebops, "ZQN_PROF specification")
QRO_IMAGE(sdebopb, "ZQN_PROF body")
QRO_IMAGE(sdebdes, "ZQN_DE specification")
QRO_IMAGE(sdebdeb, "ZQN_DE body")
QRO_IMAGE(sdebffs, "ZQN_FFI specification")
QRO_IMAGE(sdebffb, "ZQN_FFI body")
QRO_IMAGE(sdebdds, "DDE specification")
QRO_IMAGE(sdebols, "OLE2 specification")
