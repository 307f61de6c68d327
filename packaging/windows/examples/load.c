/* Frames one BMP file with the DLL, loaded at run time with LoadLibraryW and
 * GetProcAddress, without an import library:
 *
 *   load.exe INPUT.bmp OUTPUT.bmp
 *
 * prints the name of BMPFFrame's result. Exit status: 0 framed, 1 the input
 * could not be loaded (nothing was written), 2 wrong arguments, 3 the DLL or
 * its export was not found. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

#include "VelmoraBMPFilterFrame.h"

/* VELMORA_CALL makes the pointer's calling convention the export's. */
typedef int32_t(VELMORA_CALL* BMPFFrameFunction)(const wchar_t* inputPath, const wchar_t* outputPath);

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fputs("usage: load INPUT.bmp OUTPUT.bmp\n", stderr);
        return 2;
    }
    HMODULE dll = LoadLibraryW(L"VelmoraBMPFilterFrame.dll");
    if (dll == NULL) {
        printf("cannot load VelmoraBMPFilterFrame.dll: error %lu\n", GetLastError());
        return 3;
    }
    /* Through void (*)(void), which compilers take as "any function", since
     * GetProcAddress's own type does not match. */
    BMPFFrameFunction frame = (BMPFFrameFunction)(void (*)(void))GetProcAddress(dll, "BMPFFrame");
    if (frame == NULL) {
        printf("VelmoraBMPFilterFrame.dll has no BMPFFrame: error %lu\n", GetLastError());
        FreeLibrary(dll);
        return 3;
    }
    const int32_t result = frame(argv[1], argv[2]);
    FreeLibrary(dll);
    switch (result) {
    case BMPFFrameFramed:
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
