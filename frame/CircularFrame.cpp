#include "CircularFrame.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "BMPImage.h"

// The defining distance test below is exact only where a double is computed
// as a double; wider intermediate results would decide some rim pixels the
// other way than on other targets.
static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated at double precision (use SSE2 on 32-bit x86)");

namespace {
// Below this radius the double-precision test "1 - d / R < 0" is exactly the
// integer test dx^2 + dy^2 > R^2: squares are exact, a rim pixel gives k of 0
// or just above, and the next one out is at least 2^-49 below.
constexpr int32_t ExactRadiusLimit = int32_t{1} << 24;

void Blacken(ColorQuad* pixel, int64_t count) {
    for (int64_t i = 0; i < count; ++i) pixel[i] = Blackened(pixel[i]);
}

// The defining test of a pixel dx, dy away from the centre. With a radius of
// 0 (a 1 x 1 image) k is NaN and the pixel stays.
bool OutsideByDistance(double dx, double dy, double inverseRadius) {
    const double d = std::sqrt(std::pow(dy, 2.0) + std::pow(dx, 2.0));
    const double k = 1.0 - d * inverseRadius;
    return k < 0.0;
}

// The defining computation, pixel by pixel. Used where the integer form is not
// proven equal: a radius of 0 and radii of 2^24 or more.
void ApplyByDistance(BMPImage& image, int32_t cx, int32_t cy, int32_t radius) {
    const double inverseRadius = 1.0 / double(radius);
    for (int32_t y = 0; y < image.Height(); ++y) {
        const double dy = double(y) - double(cy);
        for (int32_t x = 0; x < image.Width(); ++x) {
            ColorQuad& pixel = image.PixelAt(x, y);
            if (OutsideByDistance(double(x) - double(cx), dy, inverseRadius)) Blacken(&pixel, 1);
        }
    }
}

// The span of a row by the defining test. d grows with |dx| and every step
// after it (square root, product, difference) keeps the order, so the pixels
// that stay are those up to some distance from the centre, found by bisection.
KeptSpan SpanByDistance(int32_t width, int32_t cx, int32_t cy, int32_t radius, int32_t y) {
    const double inverseRadius = 1.0 / double(radius);
    const double dy = double(y) - double(cy);
    if (OutsideByDistance(0.0, dy, inverseRadius)) return KeptSpan();
    int64_t inside = 0;                                  // a reach that stays
    int64_t outside = std::max<int64_t>(cx, width - cx);  // one beyond every pixel, or one that goes
    if (!OutsideByDistance(double(outside), dy, inverseRadius)) return KeptSpan{0, width};
    while (outside - inside > 1) {
        const int64_t middle = inside + (outside - inside) / 2;
        if (OutsideByDistance(double(middle), dy, inverseRadius)) {
            outside = middle;
        } else {
            inside = middle;
        }
    }
    return KeptSpan{int32_t(std::max<int64_t>(0, cx - inside)), int32_t(std::min<int64_t>(width, cx + inside + 1))};
}

// Largest h with h * h <= value.
int64_t FloorSqrt(int64_t value) {
    int64_t root = int64_t(std::sqrt(double(value)));
    while (root * root > value) --root;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}
}  // namespace

void ApplyCircularFrame(BMPImage& image) {
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;
    const int32_t radius = std::max(cx, cy);
    if (radius == 0 || radius >= ExactRadiusLimit) {
        ApplyByDistance(image, cx, cy, radius);
        return;
    }
    // Column by column, as the pixels are stored: each column keeps one run
    // around the centre row and loses what lies above and below it.
    const int64_t radiusSquared = int64_t{radius} * radius;
    for (int32_t x = 0; x < width; ++x) {
        ColorQuad* column = image.columns[x];
        const int64_t dx = int64_t{x} - cx;
        if (dx * dx > radiusSquared) {
            Blacken(column, height);
            continue;
        }
        const int64_t reach = FloorSqrt(radiusSquared - dx * dx);
        const int64_t top = std::max<int64_t>(0, cy - reach);
        const int64_t bottom = std::min<int64_t>(height, cy + reach + 1);
        Blacken(column, top);
        Blacken(column + bottom, height - bottom);
    }
}

KeptSpan KeptSpanOfRow(int32_t width, int32_t height, int32_t y) {
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;
    const int32_t radius = std::max(cx, cy);
    if (radius == 0 || radius >= ExactRadiusLimit) return SpanByDistance(width, cx, cy, radius, y);
    const int64_t radiusSquared = int64_t{radius} * radius;
    const int64_t dy = int64_t{y} - cy;
    if (dy * dy > radiusSquared) return KeptSpan();
    const int64_t reach = FloorSqrt(radiusSquared - dy * dy);
    return KeptSpan{int32_t(std::max<int64_t>(0, cx - reach)), int32_t(std::min<int64_t>(width, cx + reach + 1))};
}
