// Rectangle helpers (union, intersection, where a point lies) and the automation entry
// points, which an outside automation tool finds present and inert.
#include "kolvane.h"

namespace {

// Both sizes must be -1; a rectangle with just one of them at -1 goes through the ordinary
// arithmetic.
bool unbounded(const ui_rect *r)
{
    return r->width == -1 && r->height == -1;
}

}  // namespace

extern "C" {

void uirtun(ui_rect *out, const ui_rect *a, const ui_rect *b)
{
    // An unbounded operand absorbs the other, whatever its position.
    if (unbounded(a) || unbounded(b)) {
        *out = ui_rect{0, 0, -1, -1};
        return;
    }
    // An empty operand is not skipped: {0,0,0,0} with {10,10,5,5} gives {0,0,15,15}.
    int x = a->x < b->x ? a->x : b->x;
    int y = a->y < b->y ? a->y : b->y;
    int right = a->x + a->width > b->x + b->width ? a->x + a->width : b->x + b->width;
    int bottom = a->y + a->height > b->y + b->height ? a->y + a->height : b->y + b->height;
    *out = ui_rect{int16_t(x), int16_t(y), int16_t(right - x), int16_t(bottom - y)};
}

void uirtx(ui_rect *out, const ui_rect *a, const ui_rect *b)
{
    // Unbounded is the neutral operand here, so the other rectangle comes back unchanged, even
    // when empty.
    if (unbounded(a)) {
        *out = *b;
        return;
    }
    if (unbounded(b)) {
        *out = *a;
        return;
    }
    int x = a->x > b->x ? a->x : b->x;
    int y = a->y > b->y ? a->y : b->y;
    int right = a->x + a->width < b->x + b->width ? a->x + a->width : b->x + b->width;
    int bottom = a->y + a->height < b->y + b->height ? a->y + a->height : b->y + b->height;
    int width = right - x, height = bottom - y;
    // Zeroing both sizes also keeps a one-unit gap on both axes, which computes as -1 by -1, from
    // reading as unbounded.
    if (width < 1 || height < 1)
        width = height = 0;
    *out = ui_rect{int16_t(x), int16_t(y), int16_t(width), int16_t(height)};
}

// Returns 0 for a point inside, else one bit per axis. Right and bottom edges count as outside:
// (10,-1) against {0,0,10,10} gives 0x8 | 0x1 = 0x9.
int uirtwh(const ui_rect *rect, int x, int y)
{
    if (unbounded(rect))
        return 0;
    int code = 0;
    if (x < rect->x)
        code |= 0x4;
    else if (x >= rect->x + rect->width)
        code |= 0x8;
    if (y < rect->y)
        code |= 0x1;
    else if (y >= rect->y + rect->height)
        code |= 0x2;
    return code;
}

void uiqacp_ChildProc(void) {}
void uiqaec_EnumChildren(void) {}
void uiqagap_GetAtPoint(void) {}
void uiqagp_GetParent(void) {}
void uiqafga_FieldGetAttr(void) {}
void uiqafel_FieldEnumLines(void) {}
void uiqafgsr_FieldGetSelRange(void) {}
void uiqafssr_FieldSetSelRange(void) {}
void uiqavwg(void) {}

}  // extern "C"
