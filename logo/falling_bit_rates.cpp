/*
 * Calls the supplied encoder at ever smaller target sizes, keeping only the newest stream.
 */
#include "logo/falling_bit_rates.h"

#include <utility>

namespace {

// Each attempt aims 2 KiB lower than the one before.
constexpr int64_t ATTEMPT_STEP_BYTES = 0x800;

}  // namespace

Result<FallingRateStream> EncodeAtFallingBitRates(int64_t frameRate, int64_t budget, const BitRateAttempt& attempt)
{
    FallingRateStream fitted;
    // A budget of 5000 gives targets 5000, 2952 and 904; -1144 ends the loop.
    for (int64_t target = budget; target > 0 && !fitted.bFits; target -= ATTEMPT_STEP_BYTES) {
        Result<std::vector<uint8_t>> stream = attempt(static_cast<double>(target * 8 * frameRate));
        if (!stream)
            return stream.Error();
        fitted.stream = std::move(stream).Value();
        ++fitted.nAttempts;
        // Measured against the whole budget, so a stream above its lowered target can still fit.
        fitted.bFits = static_cast<int64_t>(fitted.stream.size()) <= budget;
    }
    return fitted;
}
