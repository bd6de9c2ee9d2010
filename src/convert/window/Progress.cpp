/*
 * Turns any asked bar value into the whole number shown, clamping before rounding so the result
 * stays in 0..100.
 */
#include "convert/window/Progress.h"

#include <algorithm>
#include <cmath>

int Progress::shownValue(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double clamped = std::clamp(value, 0.0, 100.0);
    double whole = std::floor(clamped);
    const double rest = clamped - whole;
    // An exact half rounds up only from an odd floor, so 99.5 gives 100.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    return static_cast<int>(whole);
}
