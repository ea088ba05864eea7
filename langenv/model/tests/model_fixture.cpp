// The shared test session (model_fixture.h).
#include "model_fixture.h"

static const uint8_t standard_image[4] = {1, 2, 3, 4};

const depbu_descriptor model_standard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, standard_image, 0, 0, 0};

ModelSession::ModelSession(depcx_request *extra, bool compiler)
{
    context = caxcreate(nullptr);
    depcx_request request{};
    if (extra)
        request = *extra;
    // The bit is set after the caller's request is copied, so it holds with or without one; a
    // built-in list already in the request is kept.
    request.mask0 |= 0x4;
    if (!request.builtins) {
        request.builtins = &model_standard;
        request.builtin_count = 1;
    }
    session = compiler ? depcccreate(context, &request) : depcxcreate(context, &request);
}

ModelSession::~ModelSession()
{
    // The session was created in the context, so it goes first.
    depcxdestroy(session);
    caxdestroy(context);
}

