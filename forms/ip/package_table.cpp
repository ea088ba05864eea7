// The built-in packages every language context of the runtime is created with: name, part
// (4 the specification, 8 the body), the compiled image and whether the package is one of the
// runtime's own. The image words of the packages that the language runtime itself supplies
// are filled from its exported images the first time the table is used.
//
// Entry points: ipdl_builtin_package_table, ipdl_builtin_packages.
#include <mutex>

#include "ip.h"
#if defined(IPDL_STANDARD_IMAGES)
#include "coldrave.h"
#endif

namespace {

ipdl_package_row rows[IPDL_PACKAGE_ROWS] = {
    {nullptr, "STANDARD", 4, 0},   {nullptr, "STANDARD", 8, 0},   {nullptr, "TOOLS", 4, 1},
    {nullptr, "TOOLS", 8, 1},      {nullptr, "MERROW4C", 4, 1},   {nullptr, "MERROW4C", 8, 1},
    {nullptr, "SQLMERROW", 4, 1},  {nullptr, "SQLMERROW", 8, 1},  {nullptr, "MERROW4W", 4, 1},
    {nullptr, "MERROW4W", 8, 1},   {nullptr, "MERROW4G", 4, 1},   {nullptr, "MERROW4G", 8, 1},
    {nullptr, "MERROW40", 4, 1},   {nullptr, "MERROW40", 8, 1},   {nullptr, "VBX", 4, 0},
    {nullptr, "VBX", 8, 0},        {nullptr, "MERROW_OLE", 4, 0}, {nullptr, "MERROW_OLE", 8, 0},
    {nullptr, "WEB", 4, 0},        {nullptr, "WEB", 8, 0},        {nullptr, "HALVENOR", 4, 1},
    {nullptr, "HALVENOR", 8, 1},   {nullptr, "ZIZO", 4, 0},       {nullptr, "ZIZO", 8, 0},
    {nullptr, "TEXT_IO", 4, 0},    {nullptr, "TEXT_IO", 8, 0},    {nullptr, "STPROC", 4, 0},
    {nullptr, "STPROC", 8, 0},     {nullptr, "ZQN_DE", 4, 0},     {nullptr, "ZQN_DE", 8, 0},
    {nullptr, "ZQN_FFI", 4, 0},    {nullptr, "ZQN_FFI", 8, 0},    {nullptr, "DEBUG", 4, 0},
    {nullptr, "TOOL_RES", 4, 0},   {nullptr, "TOOL_RES", 8, 0},   {nullptr, "ZQN_NLS", 4, 0},
    {nullptr, "TOOL_ENV", 4, 0},   {nullptr, "DDE", 4, 0},        {nullptr, "OLE2", 4, 0},
    {nullptr, "TOOL_ERR", 4, 0},   {nullptr, "TOOL_ERR", 8, 0},
};

std::once_flag filled;

}  // namespace

void ipdl_builtin_package_table()
{
    std::call_once(filled, [] {
#if defined(IPDL_STANDARD_IMAGES)
        // STANDARD is the one package whose compiled images the language runtime exports; the
        // others it supplies (TEXT_IO to TOOL_ERR) are compiled from their texts into each
        // session that registers them, so their rows carry no image.
        rows[0].image = STANDA_S;
        rows[1].image = STANDA_B;
#endif
    });
}

const ipdl_package_row *ipdl_builtin_packages() { return rows; }
