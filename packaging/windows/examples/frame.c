/* Frames one BMP file with the DLL, linked through an import library:
 *
 *   frame.exe INPUT.bmp OUTPUT.bmp
 *
 * prints the name of BMPFFrame's result. Exit status: 0 framed, 1 the input
 * could not be loaded (nothing was written), 2 wrong arguments. */
#include <stdio.h>
#include <wchar.h>

#include "VelmoraBMPFilterFrame.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fputs("usage: frame INPUT.bmp OUTPUT.bmp\n", stderr);
        return 2;
    }
    const int32_t result = BMPFFrame(argv[1], argv[2]);
    switch (result) {
    case BMPFFrameFramed:
        /* The input loaded; the output is written unless saving it failed. */
        puts("BMPFFrameFramed");
        return 0;
    case BMPFFrameLoadFailed:
        puts("BMPFFrameLoadFailed");
        return 1;
    default:
        printf("unexpected result %ld\n", (long)result);
        return 3;
    }
}
