// The firmware image as an update treats it, in memory: the scan, the version
// stamp and the rewrite of every replaceable chunk the scan found. Whatever
// the bytes, nothing may crash, and an image that scanned must still scan
// after each change, with the same chain and only the changed bytes
// different; a refused change leaves the image as it was.
#include <algorithm>
#include <array>
#include <span>

#include "fuzz/fuzz_support.h"
#include "firmware/chunk_format.h"
#include "firmware/chunk_rewriting.h"
#include "firmware/firmware_image.h"

namespace {

constexpr const char* IMAGE_NAME = "fuzzed.bin";

struct ScanResult {
    int chunks = 0;
    std::array<ChunkLocation, CHUNK_KIND_COUNT> locations{};
};

ScanResult Scan(std::span<const uint8_t> bytes)
{
    CFirmwareImage image;
    const Result<int> count = image.ScanBytes(bytes, IMAGE_NAME);
    ScanResult result;
    if (!count) {
        FUZZ_CHECK(!count.Error().reason.empty());
        return result;
    }
    FUZZ_CHECK(*count > 0);
    result.chunks = *count;
    result.locations = image.Locations();
    return result;
}

bool SameChain(const ScanResult& a, const ScanResult& b)
{
    return a.chunks == b.chunks && a.locations == b.locations;
}

// Bytes outside [FIRST, LAST) are unchanged.
bool SameOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, size_t first, size_t last)
{
    return before.size() == after.size() && std::equal(before.begin(), before.begin() + first, after.begin()) &&
           std::equal(before.begin() + last, before.end(), after.begin() + last);
}

// The fuzz input also picks the choices of the update from its last bytes, so
// that the image itself stays the input's leading part.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_used < m_size ? m_data[m_size - 1 - m_used++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_used = 0;
};

void CheckVersionStamp(std::vector<uint8_t>& image, const ScanResult& scanned, Choices& choices)
{
    const size_t length = choices.Next() % (VERSION_TEXT_SIZE + 2);
    std::string version;
    for (size_t i = 0; i < length; ++i)
        version.push_back(static_cast<char>(' ' + choices.Next() % 95));
    const std::vector<uint8_t> before = image;
    const Status stamped = StampVersion(image, version);
    if (!stamped) {
        FUZZ_CHECK(image == before);
        return;
    }
    FUZZ_CHECK(version.size() <= VERSION_TEXT_SIZE);
    FUZZ_CHECK(SameChain(Scan(image), scanned));
    FUZZ_CHECK(SameOutside(before, image, CHUNK_CRC_OFFSET, VERSION_TEXT_OFFSET + VERSION_TEXT_SIZE));
    FUZZ_CHECK(VersionText(image) == version);
}

// A payload that fits exactly, one byte too long, empty, or of a length in between.
size_t PayloadLength(uint32_t room, uint8_t choice)
{
    const size_t capacity = static_cast<size_t>(std::max<int64_t>(PayloadCapacity(room), 0));
    switch (choice % 4) {
    case 0: return capacity;
    case 1: return capacity + 1;
    case 2: return 0;
    default: return capacity / 2;
    }
}

void CheckChunkRewrite(std::vector<uint8_t>& image, const ScanResult& scanned, const ChunkLocation& location,
                       Choices& choices)
{
    const size_t length = PayloadLength(location.nRoom, choices.Next());
    std::vector<uint8_t> payload(length);
    for (size_t i = 0; i < length; ++i)
        payload[i] = static_cast<uint8_t>(i * 131 + location.nOffset);

    const std::vector<uint8_t> before = image;
    const Status replaced = ReplaceChunkData(image, location, payload);
    if (!replaced) {
        FUZZ_CHECK(image == before);
        return;
    }
    FUZZ_CHECK(static_cast<int64_t>(length) <= PayloadCapacity(location.nRoom));
    FUZZ_CHECK(SameChain(Scan(image), scanned));
    const size_t chunk = location.nOffset;
    FUZZ_CHECK(SameOutside(before, image, chunk + CHUNK_DATA_LENGTH_OFFSET, chunk + location.nRoom));
    FUZZ_CHECK(std::equal(payload.begin(), payload.end(), image.begin() + chunk + CHUNK_HEADER_SIZE));
    FUZZ_CHECK(std::all_of(image.begin() + chunk + CHUNK_HEADER_SIZE + length, image.begin() + chunk + location.nRoom,
                           [](uint8_t b) { return b == 0; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    const ScanResult scanned = Scan(image);
    if (scanned.chunks == 0)
        return 0;

    Choices choices(data, size);
    CheckVersionStamp(image, scanned, choices);
    for (const ChunkLocation& location : scanned.locations) {
        if (location.IsPresent())
            CheckChunkRewrite(image, scanned, location, choices);
    }
    return 0;
}
