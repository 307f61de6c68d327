/* Frames one BMP file through the kit's import library for Microsoft's
 * linkers (VelmoraBMPFilterFrame.lib):
 *
 *   nocrt_host.exe INPUT.bmp OUTPUT.bmp
 *
 * prints the name of BMPFFrame's result; exit status as examples/frame.c's.
 * It is linked with lld-link and no C runtime, for there is no Microsoft C
 * runtime where the kit is checked: its entry point, HostMain, uses only
 * kernel32 and shell32. */
#include "VelmoraBMPFilterFrame.h"

/* The few Windows functions it calls, declared here: the Windows SDK's
 * headers come with Microsoft's toolchain, and mingw-w64's windows.h does
 * not compile for Microsoft's target. */
typedef void* Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) int __stdcall lstrlenA(const char* text);
__declspec(dllimport) wchar_t* __stdcall GetCommandLineW(void);
__declspec(dllimport) void* __stdcall LocalFree(void* memory);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int status);
__declspec(dllimport) wchar_t** __stdcall CommandLineToArgvW(const wchar_t* commandLine, int* count);

static const unsigned long StandardOutput = (unsigned long)-11; /* STD_OUTPUT_HANDLE */

static void Print(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle(StandardOutput), text, (unsigned long)lstrlenA(text), &written, NULL);
}

void HostMain(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == NULL || argc != 3) {
        Print("usage: nocrt_host INPUT.bmp OUTPUT.bmp\n");
        ExitProcess(2);
    }
    const int32_t result = BMPFFrame(argv[1], argv[2]);
    LocalFree(argv);
    switch (result) {
    case BMPFFrameFramed:
        Print("BMPFFrameFramed\n");
        ExitProcess(0);
    case BMPFFrameLoadFailed:
        Print("BMPFFrameLoadFailed\n");
        ExitProcess(1);
    default:
        Print("unexpected result\n");
        ExitProcess(3);
    }
}
