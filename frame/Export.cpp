#include "VelmoraBMPFilterFrame.h"

#include "BMPImage.h"
#include "CircularFrame.h"
#include "NarrowPath.h"

namespace {
int32_t FrameFile(const wchar_t* inputPath, const wchar_t* outputPath, bool& loaded) {
    BMPImage image;
    const auto input = NarrowPath(inputPath);
    if (!image.LoadFile(input.get())) return BMPFFrameLoadFailed;
    loaded = true;
    ApplyCircularFrame(image);
    const auto output = NarrowPath(outputPath);  // only now: a failed load never looks at it
    image.SaveFile(output.get());
    return BMPFFrameFramed;
}
}  // namespace

extern "C" VELMORA_API int32_t VELMORA_CALL BMPFFrame(const wchar_t* inputPath, const wchar_t* outputPath) {
    bool loaded = false;
    try {
        return FrameFile(inputPath, outputPath, loaded);
    } catch (...) {  // bad_alloc, say: before the load succeeded it is a load failure
        return loaded ? BMPFFrameFramed : BMPFFrameLoadFailed;
    }
}
