// The falling bit rates a logo is encoded at until its stream fits its chunk,
// shared by the logo update and the tool that makes sample images.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/result.h"

// The stream of the last attempt at falling bit rates.
struct FallingRateStream {
    // Empty when there was no attempt (a budget of no bytes).
    std::vector<uint8_t> stream;
    int nAttempts = 0;
    // The stream fits the budget; the last attempt's stream stays even when
    // it does not.
    bool bFits = false;
};

// One encoding of the picture at a bit rate, in bits a second.
using BitRateAttempt = std::function<Result<std::vector<uint8_t>>(double bitRate)>;

// Attempt k aims at a picture of BUDGET - 2048 k bytes, at bit rate
// 8 x target x FRAMERATE, until a stream fits the budget; there are at most
// ceil(budget / 2048) attempts. Sizes are 64-bit so that no room overflows
// them. The first failed attempt ends the loop with its Failure.
Result<FallingRateStream> EncodeAtFallingBitRates(int64_t frameRate, int64_t budget, const BitRateAttempt& attempt);
