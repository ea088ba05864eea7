// The semantic error report family: every phase-2 error goes through ph2_report, which hands
// the message to the host, fails the unit from severity 2 on, and from severity 3 on abandons
// the element under analysis by raising kernel error 6540 to the innermost guarded list.
#include "semantic.h"

#include <cstdio>

extern "C" {

void ph2_report(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, const char *text1,
                const char *text2, const char *text3, const char *text4)
{
    psi_engine_context *ectx = ctx->ectx;
    const int32_t line = node ? phdgln(ectx, node) : 0;
    const int32_t column = node ? phdgco(ectx, node) : 0;
    pcmmsg(ectx, number, severity, line, column, place, text1 ? text1 : "", text2 ? text2 : "", text3 ? text3 : "",
           text4 ? text4 : "");
    // The message and both failure marks come before the raise, since nothing after the raise
    // runs. Severity 1 only sends the message, 2 also sets status -101 and compile_failed, and 3
    // does all that and then leaves through error 6540.
    if (severity >= 2) {
        ctx->status = -101;
        ectx->compile_failed = 1;
    }
    if (severity >= 3)
        kgesec0(ectx->kctx, nullptr, 6540);
}

void ph2_error(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place)
{
    ph2_report(ctx, number, severity, node, place, "", "", "", "");
}

void ph2_error_text(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                    const char *text)
{
    ph2_report(ctx, number, severity, node, place, text, "", "", "");
}

// The position comes from node and the text from e, so an error can point at one node while naming
// another.
void ph2_error_image(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, uint32_t e)
{
    ph2_report(ctx, number, severity, node, place, tre_image_text(ctx->ectx, e), "", "", "");
}

void ph2_error_number(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, int32_t n)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 bytes
    // never truncate. The buffer lives only as long as this call.
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    ph2_report(ctx, number, severity, node, place, text, "", "", "");
}

void ph2_error_image2(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place, uint32_t e,
                      const char *b, const char *c)
{
    ph2_report(ctx, number, severity, node, place, tre_image_text(ctx->ectx, e), b, c, "");
}

void ph2_error_images_number(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                             uint32_t e, uint32_t f, int32_t g)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", g);
    // C++ leaves the order of the two image calls open, and both results must stay valid together
    // until the message is sent.
    ph2_report(ctx, number, severity, node, place, tre_image_text(ctx->ectx, e), tre_image_text(ctx->ectx, f), text,
               "");
}

void ph2_error_texts(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                     const char *text1, const char *text2, const char *text3, const char *text4)
{
    ph2_report(ctx, number, severity, node, place, text1, text2, text3, text4);
}

// Gives the same report as ph2_error_image, reached through ph2_error_texts.
void ph2_error_image_only(ph2_context *ctx, int32_t number, int32_t severity, uint32_t node, int32_t place,
                          uint32_t e)
{
    ph2_error_texts(ctx, number, severity, node, place, tre_image_text(ctx->ectx, e), "", "", "");
}

} // extern "C"
