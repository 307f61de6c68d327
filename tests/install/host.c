/* host.c: frames argv[1] into argv[2]. */
#include <VelmoraBMPFilterFrame.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

/* Counts wide characters with a NULL target first, then converts into length + 1 slots so the
   terminator fits; gives NULL for bytes invalid in the locale or a failed allocation, and the
   caller frees it. */
static wchar_t* Widen(const char* path) {
    size_t length = mbstowcs(NULL, path, 0);
    wchar_t* wide;
    if (length == (size_t)-1) return NULL;
    wide = malloc((length + 1) * sizeof(wchar_t));
    if (wide != NULL) mbstowcs(wide, path, length + 1);
    return wide;
}

int main(int argc, char** argv) {
    wchar_t* input;
    wchar_t* output;
    int32_t result;
    if (argc != 3) return 2;
    setlocale(LC_ALL, ""); /* so mbstowcs reads UTF-8 file names */
    input = Widen(argv[1]);
    output = Widen(argv[2]);
    result = BMPFFrame(input, output);
    free(input);
    free(output);
    if (result == BMPFFrameLoadFailed) fprintf(stderr, "%s: cannot load\n", argv[1]);
    /* Every result other than framed exits 1, but only a load failure gets a message. */
    return result == BMPFFrameFramed ? 0 : 1;
}
