/* The public header used from plain C, as a host written in C does. */
#include <VelmoraBMPFilterFrame.h>

#include <stdio.h>

/* The results are constants a C host can switch on, with their values. */
_Static_assert(BMPFFrameLoadFailed == 1, "a failed load gives 1");
_Static_assert(BMPFFrameFramed == 999, "a framed file gives 999");

static const char* Described(int32_t result) {
    switch (result) {
    case BMPFFrameLoadFailed: return "not loaded";
    case BMPFFrameFramed: return "framed";
    default: return "unknown";
    }
}

int main(void) {
    int32_t(VELMORA_CALL * frame)(const wchar_t*, const wchar_t*) = BMPFFrame;
    if (frame(NULL, NULL) != BMPFFrameLoadFailed) {
        fputs("BMPFFrame(NULL, NULL) should fail to load\n", stderr);
        return 1;
    }
    const int32_t missing = BMPFFrame(L"/nonexistent/input.bmp", L"/nonexistent/output.bmp");
    if (missing != BMPFFrameLoadFailed) {
        fprintf(stderr, "a missing input should fail to load, not be %s\n", Described(missing));
        return 1;
    }
    return 0;
}
