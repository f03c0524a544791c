// insignio-image: looks into firmware images and makes sample ones.
//   list IMAGE                  the chunk chain, the CRC state of every chunk, the version text and
//                               the picture size and bytes used of every logo chunk
//   extract IMAGE KIND OUTPUT   the payload of a known chunk, or a logo as a PNG picture
//   diff OLD NEW                the chunks that differ, and the logos that differ with their
//                               picture sizes and the luma PSNR of the new against the old
//   create OUTPUT [options]     a valid image with the six known chunks and a few others
//   bitmap OUTPUT KIND SIZE     a 24-bit sample logo bitmap (test card or gradient)
// create and bitmap make new files; an existing OUTPUT is replaced only with --force.
// Exit codes: 0 done, 1 the image is not valid or a file could not be used, 2 wrong arguments;
// diff's as cmp's: 0 the images are the same, 1 they differ, 2 trouble.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "firmware/chunk_format.h"
#include "firmware/chunk_kinds.h"
#include "firmware/chunk_rewriting.h"
#include "firmware/crc32.h"
#include "firmware/firmware_image.h"
#include "logo/logos_in_image.h"
#include "media/display_shape.h"
#include "media/picture_file.h"
#include "media/picture_quality.h"
#include "media/png_file.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "tools/bitmap_writer.h"
#include "tools/sample_logo_streams.h"
#include "tools/sample_logos.h"

namespace {

const char* KindName(uint32_t chunkId)
{
    const ChunkKindInfo* kind = ChunkKindWithId(chunkId);
    return kind ? kind->toolName : "-";
}

// "boot, menu, radio, blockdata, lang, db".
std::string KindNames()
{
    std::string names;
    for (const ChunkKindInfo& kind : CHUNK_KINDS)
        names += (names.empty() ? "" : ", ") + std::string(kind.toolName);
    return names;
}

std::string Usage()
{
    return "Usage:\n"
           "  insignio-image list IMAGE\n"
           "  insignio-image extract IMAGE KIND OUTPUT\n"
           "  insignio-image extract [--raw] IMAGE boot|menu|radio PICTURE.png\n"
           "  insignio-image diff OLD NEW\n"
           "  insignio-image create [--force] OUTPUT [--version TEXT] [--room KIND=BYTES]... [--omit KIND]... [--ncrc KIND]...\n"
           "KIND is one of " + KindNames() + ".\n"
           "list shows the chunk chain, then for each logo its picture size and the bytes\n"
           "its stream uses of the chunk's room. extract writes the chunk's payload as it\n"
           "is; to a name ending in .png (any case) it decodes a logo into a picture shaped\n"
           "as a 4:3 screen shows it (720x576 as 768x576, 720x480 as 640x480), or as stored\n"
           "with --raw. A name of another picture format (.jpg, .bmp, ...) is refused.\n"
           "extract never writes over the image it reads.\n"
           "diff shows the chunks of NEW that differ from OLD's at the same place in the\n"
           "chain (both headers), and for each logo that differs both picture sizes and\n"
           "streams and the luma PSNR of the new picture against the old; it ends with 0\n"
           "when the images are the same, 1 when they differ, 2 when one cannot be read\n"
           "or is not a valid image.\n"
           "create makes an image of a first chunk holding the version text, the six known\n"
           "chunks, an unknown chunk between the logos and the data chunks and an unknown\n"
           "last chunk. Each logo chunk holds a logo stream of the gradient sample at 720x576\n"
           "(at most 16 KiB) where its room has space for one, else 256 bytes that do not\n"
           "decode; the other chunks hold 256 bytes each (a smaller room is filled). --room\n"
           "sets a known chunk's room (128 to 0x200000 bytes; default 0x10000 for logos,\n"
           "0x1000 for data), --omit leaves a known chunk out, --ncrc marks it \"NCRC\" (not\n"
           "checked). The version text has at most 16 characters (default V1.0).\n"
           "  insignio-image bitmap [--force] OUTPUT KIND WIDTHxHEIGHT\n"
           "bitmap writes a 24-bit Windows bitmap of a sample logo, KIND card (colour bars,\n"
           "ramps, fine lines and lettering) or gradient (smooth colours), of 1 to 4096\n"
           "pixels each way; logos are 720x576 (PAL) or 720x480 (NTSC).\n"
           "create and bitmap refuse an OUTPUT that exists unless --force is given; with\n"
           "--force it is replaced whole.\n"
           "  insignio-image --help\n"
           "Exit codes: 0 done, 1 the image is not valid or a file could not be used,\n"
           "2 wrong arguments.\n";
}

int UsageError(const std::string& problem)
{
    std::cerr << UsageErrorLines("insignio-image", problem);
    return 2;
}

int Fail(const std::string& problem)
{
    std::cerr << "insignio-image: " << problem << "\n";
    return 1;
}

// Whether PATH (links followed) is the file IMAGE (links followed), by device
// and inode: another name of the image is still the image.
bool IsSameFile(const std::string& path, const std::string& image)
{
    const std::optional<FileState> pathState = StateOfPath(path);
    const std::optional<FileState> imageState = StateOfPath(image);
    return pathState && imageState && pathState->IsSameFile(*imageState);
}

int RefuseImageAsOutput(const std::string& output, const std::string& image)
{
    return UsageError(output + " is the image " + image + " itself; extract writes into another file");
}

// A file that create or bitmap makes: a new one, or with FORCE the existing
// one replaced whole. An existing file without FORCE is a usage error.
int WriteMadeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool force)
{
    if (force) {
        if (Status written = WriteFileReplacing(path, bytes); !written)
            return Fail("cannot write " + written.Error().Describe());
        return 0;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST)
        return UsageError(path + " exists; give --force to replace it");
    if (fd < 0)
        return Fail("cannot write " + SystemFailure(path, errno).Describe());
    int error = 0;
    const bool written = WriteAll(fd, bytes.data(), bytes.size(), error);
    if (::close(fd) != 0 && written)
        error = errno;
    if (!written || error != 0) {
        ::unlink(path.c_str());
        return Fail("cannot write " + SystemFailure(path, error).Describe());
    }
    return 0;
}

// Takes the option --force out of ARGS; whether it was there.
bool TakeForceOption(std::vector<std::string>& args)
{
    const auto option = std::find(args.begin(), args.end(), "--force");
    if (option == args.end())
        return false;
    args.erase(option);
    return true;
}

// Ten characters and the terminating zero, for example 0x00000400 for 1024, so the 16-byte buffer
// is large enough for every value.
std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

// ---- list ----

// The piece in which a chunk's data is read to compute its CRC.
constexpr size_t CRC_PIECE_SIZE = 64 * 1024;

// Only a chunk's own bytes are read for its CRC: the data of a chunk that is
// not the last must end inside its room. Chunks whose data ran on over the
// chunks after them would each read up to the whole file again, hours for a
// few megabytes of repeated headers. A room below 16 bytes leaves no data
// inside it; the scan still follows such a chain, so its CRC is only said
// to be unchecked here.
const char* CrcState(const CFileReader& image, uint64_t length, uint64_t pos, const ChunkHeader& header)
{
    if (header.crc == CHUNK_CRC_NONE)
        return "NCRC";
    if (header.next_offset != 0 && header.next_offset < CHUNK_CRC_START)
        return "not checked (its room is below 16 bytes)";
    if (header.next_offset != 0 && header.data_length > header.next_offset - CHUNK_CRC_START)
        return "bad (past its room)";
    if (pos + CHUNK_CRC_START + header.data_length > length)
        return "bad (past the end of the file)";
    std::vector<uint8_t> piece(CRC_PIECE_SIZE);
    uint32_t crc = CRC_INITIAL;
    for (uint64_t at = pos + CHUNK_CRC_START, left = header.data_length; left > 0;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        if (image.ReadAt(at, piece.data(), count) != count)
            return "bad (cannot be read)";
        crc = CrcUpdate(crc, piece.data(), count);
        at += count;
        left -= count;
    }
    return crc == header.crc ? "ok" : "bad";
}

// Shows every chunk whose header lies inside the file, following the chain
// until its last chunk or the end of the file. Only the headers and the data
// each CRC covers are read, a piece at a time.
void PrintChunkTable(const CFileReader& image)
{
    std::printf("%-10s  %-10s  %-9s  %-10s  %-11s  %s\n", "offset", "chunk_id", "kind", "room",
                "data_length", "crc");
    const uint64_t length = image.Length();
    uint64_t pos = 0;
    while (pos + CHUNK_HEADER_SIZE <= length) {
        uint8_t words[CHUNK_CRC_START];
        if (image.ReadAt(pos, words, sizeof words) != sizeof words)
            break;
        const ChunkHeader header = DecodeChunkHeader(words);
        std::printf("%-10s  %-10s  %-9s  %-10s  %-11s  %s\n", Hex32(static_cast<uint32_t>(pos)).c_str(),
                    Hex32(header.chunk_id).c_str(), KindName(header.chunk_id), Hex32(header.next_offset).c_str(),
                    Hex32(header.data_length).c_str(), CrcState(image, length, pos, header));
        if (header.next_offset == 0)
            break;
        pos += header.next_offset;
    }
}

// One line per logo chunk: its kind, the picture size and the bytes its
// stream uses of the room; a stream that does not decode says why.
int PrintLogos(const std::string& path)
{
    // Reads the file anew by its path; only a failure of this step makes the command fail. A
    // missing logo or one that does not decode gets its own line, and the result is still 0.
    const auto logos = ReadLogosInImage(path);
    if (!logos)
        return Fail(logos.Error().Describe());
    std::printf("%-6s %-10s %s\n", "logo", "picture", "stream");
    for (const LogoInImage& logo : *logos) {
        if (!logo.bPresent) {
            std::printf("%-6s %-10s %s\n", LogoKindName(logo.kind), "-", "no chunk");
            continue;
        }
        const Result<YCbCrPicture> picture = DecodeLogo(logo);
        const std::string size = picture ? std::to_string(picture->width) + "x" + std::to_string(picture->height) : "-";
        const std::string used = BytesOfRoomText(logo.stream.size(), logo.nStreamRoom);
        if (picture)
            std::printf("%-6s %-10s %s\n", LogoKindName(logo.kind), size.c_str(), used.c_str());
        else
            std::printf("%-6s %-10s %s (does not decode: %s)\n", LogoKindName(logo.kind), size.c_str(), used.c_str(),
                        picture.Error().reason.c_str());
    }
    return 0;
}

int List(const std::string& path)
{
    CFileReader image;
    if (Status opened = image.Open(path); !opened)
        return Fail(opened.Error().Describe());
    PrintChunkTable(image);
    CFirmwareImage scanner;
    const Result<int> count = scanner.ScanFile(path);
    if (!count) {
        std::fflush(stdout);
        return Fail(count.Error().Describe());
    }
    const Result<std::string> version = ReadVersionText(path);
    std::printf("%d chunks\nversion: %s\n", *count, version ? version->c_str() : "");
    return PrintLogos(path);
}

// ---- extract ----

int Extract(const std::string& path, const std::string& kindName, const std::string& output)
{
    const ChunkKindInfo* kind = ChunkKindNamed(kindName);
    if (!kind)
        return UsageError("unknown chunk kind " + kindName);
    if (IsSameFile(output, path))
        return RefuseImageAsOutput(output, path);
    CFirmwareImage scanner;
    if (const Result<int> scanned = scanner.ScanFile(path); !scanned)
        return Fail(scanned.Error().Describe());
    const ChunkLocation location = scanner.Location(kind->kind);
    if (!location.IsPresent())
        return Fail(path + " has no " + kindName + " chunk");
    CFileReader file;
    const auto chunk = file.Open(path) ? file.ReadRange(location.nOffset, location.nRoom, path)
                                       : Result<std::vector<uint8_t>>(Failure{path, "cannot be opened"});
    if (!chunk)
        return Fail("cannot read " + path);
    const Result<std::span<const uint8_t>> payload = ChunkPayload(*chunk);
    if (!payload)
        return Fail(path + ": the " + kindName + " chunk's " + payload.Error().reason);
    const std::vector<uint8_t> bytes(payload->begin(), payload->end());
    if (Status written = WriteFileOrDevice(output, bytes); !written)
        return Fail("cannot write " + Failure{output, written.Error().reason}.Describe());
    return 0;
}

bool HasPngSuffix(const std::string& name)
{
    const std::string suffix = ".png";
    return name.size() > suffix.size() && EndsWithNoCase(name, suffix);
}

// The logo KIND of the image as a PNG picture, at the 4:3 screen's shape
// unless RAW.
int ExtractPicture(const std::string& path, LogoKind kind, const std::string& output, bool raw)
{
    if (IsSameFile(output, path))
        return RefuseImageAsOutput(output, path);
    const auto logos = ReadLogosInImage(path);
    if (!logos)
        return Fail(logos.Error().Describe());
    const LogoInImage& logo = (*logos)[static_cast<size_t>(kind)];
    if (!logo.bPresent)
        return Fail(path + " has no " + LogoKindName(kind) + " chunk");
    const Result<YCbCrPicture> picture = DecodeLogo(logo);
    if (!picture)
        return Fail(path + ": the " + LogoKindName(kind) + " logo does not decode: " + picture.Error().reason);
    const RgbPicture stored = ToRgbPicture(*picture);
    const Status written = WritePng(output, raw ? stored : ToDisplayAspect(stored));
    if (!written)
        return Fail(written.Error().Describe());
    return 0;
}

std::optional<LogoKind> LogoKindNamed(const std::string& name)
{
    for (LogoKind kind : ALL_LOGO_KINDS) {
        if (name == LogoKindName(kind))
            return kind;
    }
    return std::nullopt;
}

// extract [--raw] IMAGE KIND OUTPUT: a PNG picture for a logo when OUTPUT
// ends in .png (any letter case), the payload for a name that is no picture's;
// another picture format's name is refused, since the payload under it would
// pass for a picture.
int ExtractCommand(std::vector<std::string> args)
{
    const auto rawOption = std::find(args.begin(), args.end(), "--raw");
    const bool raw = rawOption != args.end();
    if (raw)
        args.erase(rawOption);
    if (args.size() != 3)
        return UsageError("extract takes IMAGE KIND OUTPUT");
    if (!HasPngSuffix(args[2]) && HasPictureExtension(args[2]))
        return UsageError(args[2] + ": extract writes PNG pictures; name the output .png for the picture, or .m2v "
                          "for the stream");
    if (!HasPngSuffix(args[2])) {
        if (raw)
            return UsageError("--raw is for a logo extracted as a PNG picture (OUTPUT ending in .png)");
        return Extract(args[0], args[1], args[2]);
    }
    if (!ChunkKindNamed(args[1]))
        return UsageError("unknown chunk kind " + args[1]);
    const std::optional<LogoKind> kind = LogoKindNamed(args[1]);
    if (!kind)
        return UsageError("only a logo (boot, menu or radio) can be extracted as a PNG picture");
    return ExtractPicture(args[0], *kind, args[2], raw);
}

// ---- diff ----

// diff's exit codes, as cmp's: the images are the same, they differ, or one
// could not be compared.
constexpr int DIFF_SAME = 0;
constexpr int DIFF_DIFFERENT = 1;
constexpr int DIFF_TROUBLE = 2;

int DiffTrouble(const std::string& problem)
{
    std::cerr << "insignio-image: " << problem << "\n";
    return DIFF_TROUBLE;
}

// One chunk of a chain: where it lies, its header, and the bytes it spans
// (its room, or for the last chunk its header and data).
struct ChainChunk {
    uint64_t offset = 0;
    ChunkHeader header;
    std::vector<uint8_t> bytes;
};

// An image whose chain scans, its chunks read one at a time in chain order:
// a chain of many small chunks (one every 15 bytes scans) takes no more
// memory than its largest chunk.
struct ScannedImage {
    CFileReader file;
    uint64_t chainEnd = 0;
    // Where the next chunk starts; none comes after the last one.
    uint64_t next = 0;
    bool lastRead = false;
};

Result<ScannedImage> ReadScannedImage(const std::string& path)
{
    ScannedImage image;
    if (Status opened = image.file.Open(path); !opened)
        return opened.Error();
    CFirmwareImage scanner;
    if (const Result<int> scanned = scanner.ScanFile(image.file, path); !scanned)
        return scanned.Error();
    image.chainEnd = scanner.m_nChainEnd;
    return image;
}

// The next chunk of IMAGE's chain; nothing after the last one.
Result<std::optional<ChainChunk>> NextChunk(ScannedImage& image, const std::string& path)
{
    if (image.lastRead || image.next >= image.chainEnd)
        return std::optional<ChainChunk>();
    const uint64_t pos = image.next;
    Result<std::vector<uint8_t>> header = image.file.ReadRange(pos, CHUNK_HEADER_SIZE, path);
    if (!header)
        return header.Error();
    ChainChunk chunk{pos, DecodeChunkHeader(header->data()), {}};
    const uint64_t span =
        chunk.header.next_offset == 0 ? uint64_t{CHUNK_CRC_START} + chunk.header.data_length : chunk.header.next_offset;
    Result<std::vector<uint8_t>> bytes = image.file.ReadRange(pos, std::min(span, image.chainEnd - pos), path);
    if (!bytes)
        return bytes.Error();
    chunk.bytes = std::move(*bytes);
    image.lastRead = chunk.header.next_offset == 0;
    image.next = pos + span;
    return std::optional<ChainChunk>(std::move(chunk));
}

// Whether the bytes of both files after their chains are the same, compared
// a piece at a time.
bool SameTails(const ScannedImage& oldImage, const ScannedImage& newImage)
{
    const uint64_t oldLength = oldImage.file.Length() - oldImage.chainEnd;
    if (oldLength != newImage.file.Length() - newImage.chainEnd)
        return false;
    std::vector<uint8_t> oldPiece(CRC_PIECE_SIZE);
    std::vector<uint8_t> newPiece(CRC_PIECE_SIZE);
    for (uint64_t done = 0; done < oldLength;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(CRC_PIECE_SIZE, oldLength - done));
        if (oldImage.file.ReadAt(oldImage.chainEnd + done, oldPiece.data(), count) != count ||
            newImage.file.ReadAt(newImage.chainEnd + done, newPiece.data(), count) != count ||
            !std::equal(oldPiece.begin(), oldPiece.begin() + static_cast<ptrdiff_t>(count), newPiece.begin()))
            return false;
        done += count;
    }
    return true;
}

void PrintDiffRow(size_t number, const char* side, const ChainChunk* chunk)
{
    if (!chunk) {
        std::printf("%-5zu  %-3s  (no chunk)\n", number, side);
        return;
    }
    const ChunkHeader& h = chunk->header;
    std::printf("%-5zu  %-3s  %-10s  %-10s  %-9s  %-10s  %-11s  %s\n", number, side, Hex32(static_cast<uint32_t>(chunk->offset)).c_str(),
                Hex32(h.chunk_id).c_str(), KindName(h.chunk_id), Hex32(h.next_offset).c_str(),
                Hex32(h.data_length).c_str(), h.crc == CHUNK_CRC_NONE ? "NCRC" : Hex32(h.crc).c_str());
}

// "720x576, 30,566 of 65,408 bytes", or why the logo cannot be shown.
std::string LogoStateText(const LogoInImage& logo, const Result<YCbCrPicture>& picture)
{
    if (!logo.bPresent)
        return "no chunk";
    const std::string used = BytesOfRoomText(logo.stream.size(), logo.nStreamRoom);
    if (!picture)
        return used + " (does not decode: " + picture.Error().reason + ")";
    return std::to_string(picture->width) + "x" + std::to_string(picture->height) + ", " + used;
}

PlaneView LumaOf(const YCbCrPicture& picture)
{
    return {picture.y.data(), picture.width, picture.height, picture.width};
}

// One line per logo whose stream differs: both states and the luma PSNR of
// the new picture against the old one, when both decode to one size.
void PrintLogoDifferences(const std::array<LogoInImage, 3>& oldLogos, const std::array<LogoInImage, 3>& newLogos)
{
    for (size_t i = 0; i < oldLogos.size(); ++i) {
        const LogoInImage& oldLogo = oldLogos[i];
        const LogoInImage& newLogo = newLogos[i];
        if (oldLogo.bPresent == newLogo.bPresent && oldLogo.stream == newLogo.stream)
            continue;
        const Result<YCbCrPicture> oldPicture = DecodeLogo(oldLogo);
        const Result<YCbCrPicture> newPicture = DecodeLogo(newLogo);
        std::string psnr = "-";
        if (oldPicture && newPicture && oldPicture->width == newPicture->width &&
            oldPicture->height == newPicture->height) {
            const double db = LumaPsnr(LumaOf(*newPicture), LumaOf(*oldPicture));
            char text[32];
            std::snprintf(text, sizeof text, std::isinf(db) ? "inf" : "%.1f dB", db);
            psnr = text;
        }
        std::printf("%s logo: %s -> %s; luma PSNR of the new against the old: %s\n", LogoKindName(oldLogo.kind),
                    LogoStateText(oldLogo, oldPicture).c_str(), LogoStateText(newLogo, newPicture).c_str(),
                    psnr.c_str());
    }
}

// The chunks of NEW that differ from OLD's at the same place in the chain,
// each as the two rows of its headers, then the logos that differ.
int Diff(const std::string& oldPath, const std::string& newPath)
{
    Result<ScannedImage> oldImage = ReadScannedImage(oldPath);
    if (!oldImage)
        return DiffTrouble(oldImage.Error().Describe());
    Result<ScannedImage> newImage = ReadScannedImage(newPath);
    if (!newImage)
        return DiffTrouble(newImage.Error().Describe());
    bool differ = false;
    for (size_t number = 1;; ++number) {
        Result<std::optional<ChainChunk>> oldNext = NextChunk(*oldImage, oldPath);
        Result<std::optional<ChainChunk>> newNext = oldNext ? NextChunk(*newImage, newPath) : oldNext;
        if (!newNext) {
            std::fflush(stdout);
            return DiffTrouble(newNext.Error().Describe());
        }
        const ChainChunk* oldChunk = oldNext->has_value() ? &**oldNext : nullptr;
        const ChainChunk* newChunk = newNext->has_value() ? &**newNext : nullptr;
        if (!oldChunk && !newChunk)
            break;
        if (oldChunk && newChunk && oldChunk->offset == newChunk->offset && oldChunk->bytes == newChunk->bytes)
            continue;
        if (!differ)
            std::printf("%-5s  %-3s  %-10s  %-10s  %-9s  %-10s  %-11s  %s\n", "chunk", "in", "offset", "chunk_id",
                        "kind", "room", "data_length", "crc");
        differ = true;
        PrintDiffRow(number, "old", oldChunk);
        PrintDiffRow(number, "new", newChunk);
    }
    if (!SameTails(*oldImage, *newImage)) {
        differ = true;
        std::printf("the bytes after the last chunk differ\n");
    }
    if (!differ)
        return DIFF_SAME;
    const auto oldLogos = ReadLogosInImage(oldPath);
    const auto newLogos = ReadLogosInImage(newPath);
    if (!oldLogos || !newLogos) {
        std::fflush(stdout);
        return DiffTrouble((oldLogos ? newLogos : oldLogos).Error().Describe());
    }
    PrintLogoDifferences(*oldLogos, *newLogos);
    return DIFF_DIFFERENT;
}

// ---- create ----

struct SampleChunk {
    uint32_t chunkId;
    uint32_t room;  // 0 for the last chunk
    uint32_t payloadSize;
    bool ncrc = false;
    bool omitted = false;
    std::vector<uint8_t> stream{};  // a logo's real stream, the payload in place of the pattern when not empty
};

constexpr uint32_t FIRST_CHUNK_ID = 0x00000001;
constexpr uint32_t UNKNOWN_CHUNK_ID = 0x06F90000;
constexpr uint32_t LAST_CHUNK_ID = 0x07F80000;
constexpr uint32_t DEFAULT_LOGO_ROOM = 0x10000;
constexpr uint32_t DEFAULT_DATA_ROOM = 0x1000;
constexpr uint32_t SAMPLE_PAYLOAD_SIZE = 256;
// A sample logo's stream is small, so that a modest chunk holds it: the
// smooth gradient comes to about 9 KB at 720 x 576 (the test card, with its
// fine lines, needs over 20 KB).
constexpr int64_t SAMPLE_LOGO_BUDGET = 0x4000;

struct CreateOptions {
    std::string version = "V1.0";
    std::array<SampleChunk, CHUNK_KIND_COUNT> known;
};

std::vector<SampleChunk> SampleChain(const CreateOptions& options)
{
    std::vector<SampleChunk> chain{{FIRST_CHUNK_ID, 0x400, 64}};
    for (size_t i = 0; i < options.known.size(); ++i) {
        if (i > 0 && CHUNK_KINDS[i - 1].IsLogo() && !CHUNK_KINDS[i].IsLogo())
            chain.push_back({UNKNOWN_CHUNK_ID, 0x800, 512});
        if (!options.known[i].omitted)
            chain.push_back(options.known[i]);
    }
    chain.push_back({LAST_CHUNK_ID, 0, 64});
    return chain;
}

std::vector<uint8_t> BuildImage(const CreateOptions& options)
{
    std::vector<uint8_t> image;
    for (const SampleChunk& chunk : SampleChain(options)) {
        const size_t pos = image.size();
        const uint32_t payloadSize =
            !chunk.stream.empty()
                ? static_cast<uint32_t>(chunk.stream.size())
                : (chunk.room == 0 ? chunk.payloadSize : std::min(chunk.payloadSize, chunk.room - CHUNK_HEADER_SIZE));
        image.resize(pos + (chunk.room == 0 ? CHUNK_HEADER_SIZE + payloadSize : chunk.room), 0);
        uint8_t* header = image.data() + pos;
        WriteBigEndian32(header, chunk.chunkId);
        WriteBigEndian32(header + 4, CHUNK_HEADER_BODY_SIZE + payloadSize);
        WriteBigEndian32(header + 8, chunk.room);
        for (uint32_t i = 0; i < payloadSize; ++i)
            header[CHUNK_HEADER_SIZE + i] = static_cast<uint8_t>(i * 7 + (chunk.chunkId >> 8));
        std::copy(chunk.stream.begin(), chunk.stream.end(), header + CHUNK_HEADER_SIZE);
        if (pos == 0)
            std::copy(options.version.begin(), options.version.end(), header + VERSION_TEXT_OFFSET);
        const uint32_t crc = chunk.ncrc ? CHUNK_CRC_NONE
                                        : CrcUpdate(CRC_INITIAL, header + CHUNK_CRC_START,
                                                    CHUNK_HEADER_BODY_SIZE + payloadSize);
        WriteBigEndian32(header + CHUNK_CRC_OFFSET, crc);
    }
    return image;
}

// A count of bytes, in decimal or 0x hexadecimal; stoul alone would also
// take leading blanks and a minus sign (and wrap it round).
std::optional<uint32_t> ParseRoom(const std::string& text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    try {
        size_t used = 0;
        const unsigned long value = std::stoul(text, &used, 0);
        if (used != text.size() || value < CHUNK_HEADER_SIZE || value > CHUNK_MAX_ROOM)
            return std::nullopt;
        return static_cast<uint32_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Real streams of the sample gradient for the logo chunks that have room for
// one.
Status AddSampleLogoStreams(CreateOptions& options)
{
    for (size_t i = 0; i < options.known.size(); ++i) {
        SampleChunk& chunk = options.known[i];
        if (!CHUNK_KINDS[i].IsLogo() || chunk.omitted)
            continue;
        const int64_t budget = std::min<int64_t>(SAMPLE_LOGO_BUDGET, PayloadCapacity(chunk.room));
        Result<std::optional<std::vector<uint8_t>>> stream = sample_logo_stream(SampleLogo::Gradient, budget);
        if (!stream)
            return stream.Error();
        if (*stream)
            chunk.stream = std::move(**stream);
    }
    return Success();
}

int Create(std::vector<std::string> args)
{
    const bool force = TakeForceOption(args);
    if (args.empty())
        return UsageError("create takes OUTPUT");
    CreateOptions options;
    for (size_t i = 0; i < options.known.size(); ++i) {
        const ChunkKindInfo& kind = CHUNK_KINDS[i];
        options.known[i] = {kind.chunkId, kind.IsLogo() ? DEFAULT_LOGO_ROOM : DEFAULT_DATA_ROOM, SAMPLE_PAYLOAD_SIZE};
    }
    auto chunkOf = [&](const std::string& name) -> SampleChunk* {
        const ChunkKindInfo* kind = ChunkKindNamed(name);
        return kind ? &options.known[static_cast<size_t>(kind->kind)] : nullptr;
    };

    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return UsageError(args[i] + " needs a value");
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        if (option == "--version") {
            if (value.size() > VERSION_TEXT_SIZE)
                return UsageError("the version text has more than 16 characters");
            options.version = value;
            continue;
        }
        const std::string kindName = option == "--room" ? value.substr(0, value.find('=')) : value;
        SampleChunk* chunk = chunkOf(kindName);
        if (!chunk)
            return UsageError("unknown chunk kind " + kindName);
        if (option == "--room") {
            const auto room = value.find('=') == std::string::npos ? std::nullopt
                                                                   : ParseRoom(value.substr(value.find('=') + 1));
            if (!room)
                return UsageError("--room takes KIND=BYTES with 128 to 0x200000 bytes");
            chunk->room = *room;
        } else if (option == "--omit") {
            chunk->omitted = true;
        } else if (option == "--ncrc") {
            chunk->ncrc = true;
        } else {
            return UsageError("unknown option " + option);
        }
    }
    if (Status streams = AddSampleLogoStreams(options); !streams)
        return Fail("cannot encode the sample logos: " + streams.Error().Describe());
    return WriteMadeFile(args[0], BuildImage(options), force);
}

// ---- bitmap ----

constexpr int MAX_BITMAP_SIDE = 4096;

// The whole text must be a decimal number: "720" passes, while "", "+720", "720 " and "0" do not.
// The upper limit also bounds the memory, as 4096 x 4096 pixels of 3 bytes are already 48 MiB.
std::optional<int> ParseSide(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > MAX_BITMAP_SIDE)
        return std::nullopt;
    return value;
}

int Bitmap(const std::string& output, const std::string& kindName, const std::string& size, bool force)
{
    const std::optional<SampleLogo> kind = sample_logo_kind(kindName);
    if (!kind)
        return UsageError("unknown picture kind " + kindName);
    const size_t cross = size.find('x');
    const std::optional<int> width = cross == std::string::npos ? std::nullopt : ParseSide(size.substr(0, cross));
    const std::optional<int> height = cross == std::string::npos ? std::nullopt : ParseSide(size.substr(cross + 1));
    if (!width || !height)
        return UsageError("the size is WIDTHxHEIGHT with 1 to 4096 pixels each way");
    return WriteMadeFile(output, make_bmp24(*width, *height, sample_logo(*kind, *width, *height)), force);
}

int RunCommand(const std::vector<std::string>& args)
{
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::cout << Usage();
        return 0;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "list" && rest.size() == 1)
        return List(rest[0]);
    if (command == "extract")
        return ExtractCommand(rest);
    if (command == "diff" && rest.size() == 2)
        return Diff(rest[0], rest[1]);
    if (command == "create" && !rest.empty())
        return Create(rest);
    if (command == "bitmap") {
        const bool force = TakeForceOption(rest);
        if (rest.size() == 3)
            return Bitmap(rest[0], rest[1], rest[2], force);
    }
    return UsageError("wrong command or number of arguments");
}

// What a command printed must have reached its reader: a listing lost on
// a full disk is a failure (diff's trouble), not a command done.
int WithStandardOutputWritten(const std::string& command, int code)
{
    const int error = std::fflush(stdout) == 0 ? 0 : errno;
    if (error == 0 && !std::ferror(stdout) && std::cout.good())
        return code;
    std::cerr << "insignio-image: cannot write the standard output"
              << (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()) << "\n";
    return command == "diff" ? DIFF_TROUBLE : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return UsageError("no command given");
    return WithStandardOutputWritten(args[0], RunCommand(args));
}
