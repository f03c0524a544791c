// Values of the stream's syntax that every stage speaks of.
#pragma once

#include <cstdint>

// Picture coding types, picture structures and macroblock_type bits keep the
// video standard's names and values.
enum PictureCodingType : int32_t { I_TYPE = 1, P_TYPE = 2, B_TYPE = 3 };
enum PictureStructure : int32_t { TOP_FIELD = 1, BOTTOM_FIELD = 2, FRAME_PICTURE = 3 };
enum MacroblockTypeBits : int32_t {
    MB_INTRA = 1,
    MB_PATTERN = 2,
    MB_BACKWARD = 4,
    MB_FORWARD = 8,
    MB_QUANT = 16,
};
enum MotionType : int32_t { MC_FIELD = 1, MC_FRAME = 2, MC_16X8 = 2, MC_DMV = 3 };
