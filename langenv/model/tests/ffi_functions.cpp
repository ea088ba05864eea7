// C functions of every type the foreign-function package describes, for its tests: a shared
// library that Quarro code loads and calls.
#include <cctype>
#include <cstddef>

extern "C" {

// Small, predictable operations show whether a value or pointer crossed the call intact. C linkage
// keeps the names unmangled, so a lookup by plain name finds them. Only ffi_box and ffi_unbox work
// together, through one static int.
char ffi_next_char(char c) { return static_cast<char>(c + 1); }
// The test's 70000 does not fit 16 bits: it arrives as 4464 and returns as -4464.
short ffi_negate_short(short s) { return static_cast<short>(-s); }
int ffi_add_ints(int a, int b) { return a + b; }
int ffi_times_long(int a, int b) { return a * b; }
// A float parameter arrives as a double, as the package passes it.
float ffi_third(double x) { return static_cast<float>(x / 3); }
double ffi_half(double x) { return x / 2; }
void ffi_upcase(char *s)
{
    // A null pointer is left alone; without the unsigned char cast, a negative char would be
    // undefined for toupper.
    for (; s && *s; ++s)
        *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}
void ffi_bump_short(short *p) { *p = static_cast<short>(*p - 7); }
void ffi_bump(int *p) { *p += 5; }
void ffi_scale_float(float *p) { *p *= 1.5f; }
void ffi_scale(double *p) { *p *= 2; }
const char *ffi_greeting() { return "hello"; }
int *ffi_no_int() { return nullptr; }
// Static storage keeps the address valid after ffi_box returns; ffi_unbox then gives 41 + 1 = 42.
static int box = 41;
void *ffi_box() { return &box; }
int ffi_unbox(void *p) { return p ? *static_cast<int *>(p) + 1 : -1; }
// Sixty ints take 240 bytes; the test expects a further double to be refused at registration.
int ffi_sum60(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11,
              int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22,
              int a23, int a24, int a25, int a26, int a27, int a28, int a29, int a30, int a31, int a32, int a33,
              int a34, int a35, int a36, int a37, int a38, int a39, int a40, int a41, int a42, int a43, int a44,
              int a45, int a46, int a47, int a48, int a49, int a50, int a51, int a52, int a53, int a54, int a55,
              int a56, int a57, int a58, int a59)
{
    return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15 + a16 + a17 + a18 +
           a19 + a20 + a21 + a22 + a23 + a24 + a25 + a26 + a27 + a28 + a29 + a30 + a31 + a32 + a33 + a34 + a35 +
           a36 + a37 + a38 + a39 + a40 + a41 + a42 + a43 + a44 + a45 + a46 + a47 + a48 + a49 + a50 + a51 + a52 +
           a53 + a54 + a55 + a56 + a57 + a58 + a59;
}
}
