// insignio-image run as a program: sample images, chunk listing, extraction.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "firmware/firmware_image.h"
#include "tests/support/firmware_files.h"
#include "tests/support/test_files.h"

namespace {

// INSIGNIO_BIN_DIR is a string set at compile time, so the tests run the program from that folder
// whatever the working directory is.
const std::filesystem::path TOOL = std::filesystem::path(INSIGNIO_BIN_DIR) / "insignio-image";

// Each test gets a temporary folder of its own. tool() runs the program with that folder as its
// working directory, so plain names such as fw.abs in the arguments mean the same files that
// path() gives the test itself.
class ImageTool : public testing::Test {
protected:
    ProgramResult tool(const std::vector<std::string>& args) { return run_program(TOOL, args, dir.path()); }
    std::string path(const std::string& name) const { return dir.file(name).string(); }

    TempDir dir;
};

TEST_F(ImageTool, CreatedImageScansWithEveryKnownChunk)
{
    ASSERT_EQ(tool({"create", "fw.abs", "--version", "SAMPLE-1.0", "--room", "boot=0x8000", "--room", "db=4096"})
                  .exit_code,
              0);
    // The image is read back through the library and not through the tool's own list command, so a
    // mistake shared by create and list would not hide itself.
    CFirmwareImage image;
    const Result<int> scanned = image.ScanFile(path("fw.abs"));
    ASSERT_TRUE(scanned) << scanned.Error().Describe();
    EXPECT_EQ(*scanned, 9);
    // The two given rooms show that --room takes hexadecimal and decimal numbers. The menu's room
    // was not given and keeps its default of 0x10000.
    EXPECT_EQ(image.Location(ChunkKind::BootLogo).nRoom, 0x8000u);
    EXPECT_EQ(image.Location(ChunkKind::MenuLogo).nRoom, 0x10000u);
    EXPECT_EQ(image.Location(ChunkKind::DefaultDb).nRoom, 4096u);
    for (const ChunkLocation* l : {&image.Location(ChunkKind::MenuLogo), &image.Location(ChunkKind::RadioLogo), &image.Location(ChunkKind::BlockData),
                                   &image.Location(ChunkKind::DefaultLang)})
        EXPECT_TRUE(l->IsPresent());
    const Result<std::string> version = ReadVersionText(path("fw.abs"));
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, "SAMPLE-1.0");
}

TEST_F(ImageTool, OmittedAndUncheckedChunks)
{
    // The two options act differently: --omit leaves the chunk out of the chain, so the count
    // falls from 9 to 8, while --ncrc keeps the chunk and marks it as having no CRC to check.
    ASSERT_EQ(tool({"create", "fw.abs", "--omit", "radio", "--ncrc", "lang"}).exit_code, 0);
    const ProgramResult r = tool({"list", "fw.abs"});
    EXPECT_EQ(r.exit_code, 0);
    // 0x02FD0300 is the radio logo's chunk_id. It must be missing from the chain, although the
    // logo table further down still has a line for radio.
    EXPECT_EQ(r.out.find("0x02FD0300"), std::string::npos);
    EXPECT_NE(r.out.find("\nradio  -          no chunk\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0x08F78080  lang       0x00001000  0x00000170   NCRC\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("8 chunks\nversion: V1.0\n"), std::string::npos) << r.out;
}

TEST_F(ImageTool, ListShowsEveryChunk)
{
    write_file_bytes(path("fw.abs"), make_image(standard_chunks(), "V1.2"));
    const ProgramResult r = tool({"list", "fw.abs"});
    EXPECT_EQ(r.exit_code, 0);
    // Each offset is the one before plus its room, as in 0x100 + 0x400 = 0x500, and the room of 0
    // marks the end of the chain. A logo's room of 0x400 is 1024 bytes, of which 896 are left for
    // the stream. The 40-byte test payloads are no real streams, so list reports that they do not
    // decode and still succeeds.
    EXPECT_EQ(r.out,
              "offset      chunk_id    kind       room        data_length  crc\n"
              "0x00000000  0x00000001  -          0x00000100  0x00000098   ok\n"
              "0x00000100  0x02FD0100  boot       0x00000400  0x00000098   ok\n"
              "0x00000500  0x02FD0200  menu       0x00000400  0x00000098   ok\n"
              "0x00000900  0x02FD0300  radio      0x00000400  0x00000098   ok\n"
              "0x00000D00  0x06F90000  -          0x00000180  0x00000098   ok\n"
              "0x00000E80  0x08F79990  blockdata  0x00000200  0x00000098   ok\n"
              "0x00001080  0x08F78080  lang       0x00000200  0x00000098   ok\n"
              "0x00001280  0x03FC0100  db         0x00000200  0x00000098   ok\n"
              "0x00001480  0x07F80000  -          0x00000000  0x00000098   ok\n"
              "9 chunks\n"
              "version: V1.2\n"
              "logo   picture    stream\n"
              "boot   -          40 of 896 bytes (does not decode: the stream is incomplete: it does not end with a "
              "sequence end code)\n"
              "menu   -          40 of 896 bytes (does not decode: the stream is incomplete: it does not end with a "
              "sequence end code)\n"
              "radio  -          40 of 896 bytes (does not decode: the stream is incomplete: it does not end with a "
              "sequence end code)\n");
}

TEST_F(ImageTool, ListOfARejectedImageShowsTheBadChunkAndFails)
{
    std::vector<uint8_t> bytes = make_image(standard_chunks());
    // 0x500 is where the menu chunk starts. Byte 130 lies within its data_length of 0x98 (152), so
    // one flipped bit spoils the CRC while the chain itself stays intact.
    bytes[0x500 + 130] ^= 1;
    write_file_bytes(path("fw.abs"), bytes);
    const ProgramResult r = tool({"list", "fw.abs"});
    EXPECT_EQ(r.exit_code, 1);
    // The rows still go to standard output with the bad chunk marked, and the verdict goes to
    // standard error. The message counts chunks from one: offsets 0, 0x100 and 0x500 make this the
    // third.
    EXPECT_NE(r.out.find("0x00000500  0x02FD0200  menu       0x00000400  0x00000098   bad\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "insignio-image: fw.abs: not a firmware image (chunk 3 at offset 0x500: wrong CRC)\n");
}

// list computes a chunk's CRC over its own bytes only. The same header
// every ROOM bytes, its data_length half the file, made each chunk's CRC
// read on over the chunks after it: a few megabytes took hours.
TEST_F(ImageTool, ListReadsNoChunkDataPastItsRoom)
{
    constexpr size_t LENGTH = size_t{1} << 16;
    const struct {
        uint32_t room;
        const char* state;
    } cases[] = {
        {16, "bad (past its room)"},
        {15, "not checked (its room is below 16 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        // The fields are big-endian: bytes 4 to 7 are the data_length 0x8000, half of the
        // 65536-byte file, and bytes 8 to 11 the room. The last four stand where the CRC belongs
        // and are an arbitrary value.
        const uint8_t header[16] = {0x01, 0xFE, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, static_cast<uint8_t>(c.room),
                                    0x12, 0x34, 0x56, 0x78};
        std::vector<uint8_t> bytes(LENGTH);
        // With a room of 15 the header's last byte is never written, and each chunk's sixteenth
        // byte is the first one of the next chunk.
        for (size_t i = 0; i < LENGTH; ++i)
            bytes[i] = header[i % c.room];
        write_file_bytes(path("fw.abs"), bytes);
        const ProgramResult r = tool({"list", "fw.abs"});
        EXPECT_EQ(r.exit_code, 1);
        const std::string line = std::string("  0x01FE0000  -          0x") + (c.room == 16 ? "00000010" : "0000000F") +
                                 "  0x00008000   " + c.state + "\n";
        size_t lines = 0;
        // The search goes on one character after each hit, so every row is counted once.
        for (size_t at = r.out.find(line); at != std::string::npos; at = r.out.find(line, at + 1))
            ++lines;
        // A row is due for every start that still leaves space for a whole header. With 16 header
        // bytes that is 65520 / 16 + 1 = 4096 rows, or 4369 for a room of 15. The printed text is
        // cut to 400 characters because a failure would otherwise dump them all.
        EXPECT_EQ(lines, (LENGTH - CHUNK_HEADER_SIZE) / c.room + 1) << r.out.substr(0, 400);
    }
}

TEST_F(ImageTool, ExtractGivesThePayloadOfAKnownChunk)
{
    const std::vector<TestChunk> chunks = standard_chunks();
    write_file_bytes(path("fw.abs"), make_image(chunks));
    const char* kinds[] = {"boot", "menu", "radio", "blockdata", "lang", "db"};
    // The places of these kinds in standard_chunks(). Chunks 0, 4 and 8 are left out because they
    // have no kind name that extract could be given.
    const size_t indexes[] = {1, 2, 3, 5, 6, 7};
    for (size_t i = 0; i < 6; ++i) {
        // Every round writes to the same out.bin, so this also shows that extract replaces an
        // existing output without being asked to.
        ASSERT_EQ(tool({"extract", "fw.abs", kinds[i], "out.bin"}).exit_code, 0) << kinds[i];
        EXPECT_EQ(read_file_bytes(dir.file("out.bin")), chunks[indexes[i]].payload) << kinds[i];
    }
}

TEST_F(ImageTool, ExtractFailsForAnAbsentChunkOrAnInvalidImage)
{
    ASSERT_EQ(tool({"create", "fw.abs", "--omit", "menu"}).exit_code, 0);
    // The image is valid here and only the wanted chunk is absent. That is a failure with code 1,
    // not a wrong argument, which would be code 2.
    ProgramResult r = tool({"extract", "fw.abs", "menu", "out.bin"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("has no menu chunk"), std::string::npos);
    write_file_bytes(path("bad.abs"), std::string("nothing"));
    EXPECT_EQ(tool({"extract", "bad.abs", "boot", "out.bin"}).exit_code, 1);
    // Neither failed attempt may leave an output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bin")));
}

TEST_F(ImageTool, WrongArgumentsGiveCodeTwo)
{
    // The large negative number is 256 - 2^64, which a parser that lets unsigned values wrap would
    // take for 256. The one with a leading blank would pass a parser that skips white space. The
    // version has 17 characters, and "logo" and "x" are not kinds.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"list"}, {"create", "fw.abs", "--room", "boot=100"},
          {"create", "fw.abs", "--room", "boot=0x200001"},
          {"create", "fw.abs", "--room", "boot=-18446744073709551360"}, {"create", "fw.abs", "--room", "boot= 4096"},
          {"create", "fw.abs", "--version", "12345678901234567"},
          {"create", "fw.abs", "--omit", "logo"}, {"create", "fw.abs", "--ncrc"}, {"extract", "fw.abs", "x", "o"}}) {
        const ProgramResult r = tool(args);
        EXPECT_EQ(r.exit_code, 2) << testing::PrintToString(args);
        EXPECT_TRUE(r.err.starts_with("insignio-image: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'insignio-image --help' for more information.\n")) << r.err;
        // Exactly two lines are allowed: the reason and the hint. The two checks before this one
        // would not notice extra text between them.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
}

// A file that cannot be read as an image is named with the reason, by
// every command that reads one, and nothing is listed.
TEST_F(ImageTool, AnImageThatCannotBeOpenedIsNamedWithTheReason)
{
    ASSERT_EQ(tool({"create", "fw.abs"}).exit_code, 0);
    std::filesystem::create_directory(dir.file("folder.abs"));
    // /dev/zero never ends, so a tool that simply read it to the end would not return. It has to
    // be turned down by its file type.
    std::filesystem::create_symlink("/dev/zero", dir.file("device.abs"));
    const struct {
        const char* image;
        const char* reason;
    } images[] = {
        {"absent.abs", "No such file or directory"},
        {"folder.abs", "Is a directory"},
        {"device.abs", "not a regular file"},
    };
    for (const auto& image : images) {
        // extract appears with a stream name and with a picture name because both kinds of output
        // have to report the unreadable image in the same way. In diff only the first image is
        // unreadable.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"list", image.image},
                                                      {"extract", image.image, "boot", "out.m2v"},
                                                      {"extract", image.image, "boot", "out.png"},
                                                      {"diff", image.image, "fw.abs"}}) {
            SCOPED_TRACE(testing::PrintToString(args));
            const ProgramResult r = tool(args);
            // diff uses code 1 to say that the images differ, so its failures need code 2. The
            // other commands report this failure with 1.
            EXPECT_EQ(r.exit_code, args[0] == "diff" ? 2 : 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "insignio-image: " + std::string(image.image) + ": " + image.reason + "\n");
        }
    }
}

// extract never writes into the image it reads, whatever name reaches it.
TEST_F(ImageTool, ExtractRefusesTheImageItselfAsOutput)
{
    ASSERT_EQ(tool({"create", "fw.abs"}).exit_code, 0);
    // The image gets three more names. A symbolic link can be resolved to its target, but a hard
    // link is an equal name for the same file, so comparing paths is not enough to recognise it.
    // link.png does the same for the picture output.
    std::filesystem::create_symlink("fw.abs", dir.file("link.abs"));
    std::filesystem::create_hard_link(dir.file("fw.abs"), dir.file("hard.abs"));
    std::filesystem::create_symlink("fw.abs", dir.file("link.png"));
    const std::vector<uint8_t> before = read_file_bytes(path("fw.abs"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"extract", "fw.abs", "boot", "fw.abs"},
          {"extract", "fw.abs", "db", "link.abs"},
          {"extract", "link.abs", "lang", "hard.abs"},
          {"extract", "fw.abs", "boot", "./sub/../fw.abs"},
          {"extract", "fw.abs", "menu", "link.png"},
          {"extract", "--raw", "hard.abs", "radio", "link.png"}}) {
        // The path "./sub/../fw.abs" only resolves while sub exists, so the folder has to be there
        // before the tool runs.
        std::filesystem::create_directories(dir.file("sub"));
        const ProgramResult r = tool(args);
        EXPECT_EQ(r.exit_code, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("is the image"), std::string::npos) << r.err;
        // The refusal has to come before the output is opened for writing, since opening it could
        // already have cut the image short.
        EXPECT_EQ(read_file_bytes(path("fw.abs")), before) << testing::PrintToString(args);
    }
}

// An extract that cannot write its output (a full disk, a folder in its
// place) says which file and why, and leaves a file of that name as it was,
// with nothing else beside it: the old stream or picture is not lost to a
// part of the new one.
TEST_F(ImageTool, ExtractThatCannotWriteLeavesTheOutputAsItWas)
{
    ASSERT_EQ(tool({"create", "fw.abs"}).exit_code, 0);
    const std::vector<uint8_t> CUSTOMER_FILE = {'o', 'l', 'd', 0, 1, 2};
    // Neighbouring string literals are joined, so this is one "NAME=value" argument for env.
    const std::string fullDisk = "LD_PRELOAD=" WRITE_FAULT_SHIM;
    const struct {
        const char* output;
        bool folder;
        // A folder in the output's place has to be reported as such, even though the write fault
        // is set up for those cases too.
        const char* reason;
    } cases[] = {
        {"out.m2v", false, ": No space left on device"},
        {"out.png", false, ": No space left on device"},
        {"out.bin", true, ": Is a directory"},
        {"out.png", true, ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + std::string(c.folder ? " (a folder)" : ""));
        // out.png is used twice, first as a file and then as a folder, so whatever has the name is
        // cleared before each case.
        std::filesystem::remove_all(dir.file(c.output));
        if (c.folder)
            std::filesystem::create_directory(dir.file(c.output));
        else
            write_file_bytes(path(c.output), CUSTOMER_FILE);
        const std::vector<std::string> extract = {TOOL.string(), "extract", "fw.abs", "boot", c.output};
        // env sets these variables for the tool alone. The test's own process runs without the
        // fault and can still prepare and read its files. The match on the output's name ties the
        // fault to that file.
        std::vector<std::string> args = {fullDisk, "INSIGNIO_FAULT_CALL=write", "INSIGNIO_FAULT_INDEX=1",
                                         "INSIGNIO_FAULT_ACTION=ENOSPC", "INSIGNIO_FAULT_MATCH=" + std::string(c.output)};
        args.insert(args.end(), extract.begin(), extract.end());
        const ProgramResult r = run_program("/usr/bin/env", args, dir.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.output + std::string(c.reason)), std::string::npos) << r.err;
        if (c.folder)
            EXPECT_TRUE(std::filesystem::is_empty(dir.file(c.output)));
        else
            EXPECT_EQ(read_file_bytes(path(c.output)), CUSTOMER_FILE);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no fixed order, so the names are sorted before they
        // are compared. The whole list is compared because a temporary file left beside the output
        // would count as a failure.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"fw.abs", c.output}));
        std::filesystem::remove_all(dir.file(c.output));
    }
    // A device takes the payload as it is written: it is no file to keep.
    EXPECT_EQ(tool({"extract", "fw.abs", "boot", "/dev/null"}).exit_code, 0);
    // /dev/full refuses every write with "No space left on device", so the error is seen here
    // without the preloaded library.
    const ProgramResult full = tool({"extract", "fw.abs", "boot", "/dev/full"});
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err, "insignio-image: cannot write /dev/full: No space left on device\n");
}

// create and bitmap make new files: an existing one stays unless --force.
TEST_F(ImageTool, CreateAndBitmapReplaceAnExistingFileOnlyWithForce)
{
    const std::vector<uint8_t> CUSTOMER_FILE = {'f', 'w', 0, 1, 2};
    // Both commands write to the same name "out", which lets one loop body serve them. Only the
    // command and its own arguments differ.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"create", "out"}, {"bitmap", "out", "card", "16x8"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        write_file_bytes(path("out"), CUSTOMER_FILE);
        const ProgramResult refused = tool(args);
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_NE(refused.err.find("out exists; give --force to replace it"), std::string::npos) << refused.err;
        // A refusal must leave the old bytes alone, so the check for an existing file has to come
        // before anything is written.
        EXPECT_EQ(read_file_bytes(path("out")), CUSTOMER_FILE);

        std::vector<std::string> forced = args;
        // The option goes in right after the command name, ahead of the output name.
        forced.insert(forced.begin() + 1, "--force");
        ASSERT_EQ(tool(forced).exit_code, 0);
        const std::vector<uint8_t> made = read_file_bytes(path("out"));
        EXPECT_NE(made, CUSTOMER_FILE);
        std::filesystem::remove(dir.file("out"));
        // The same command without --force now finds no file and succeeds. Equal bytes show that
        // --force changes only the permission to replace, and that nothing of the old file remains
        // in the result.
        ASSERT_EQ(tool(args).exit_code, 0);
        EXPECT_EQ(read_file_bytes(path("out")), made);
    }
}

// list reads the chain and the chunks it shows, never the whole file: a
// 4 GiB file, an image followed by a hole or nothing but a hole, is listed
// with a small fraction of its length in memory.
TEST_F(ImageTool, ListOfAFourGibibyteFileReadsOnlyTheChain)
{
    // 4 GiB is 2^32, one more than a 32-bit length can hold.
    constexpr uintmax_t LENGTH = uintmax_t{4} << 30;
    // A sixteenth of the file; the program itself needs a few megabytes.
    constexpr long PEAK_LIMIT_KIB = static_cast<long>(LENGTH / 16 / 1024);
    ASSERT_EQ(tool({"create", "fw.abs"}).exit_code, 0);
    // Growing a file adds zeros after its old end, as a hole on file systems that support one. The
    // chain has ended before that point, so the image must still list as nine chunks.
    std::filesystem::resize_file(dir.file("fw.abs"), LENGTH);
    write_file_bytes(path("hole.abs"), std::string());
    std::filesystem::resize_file(dir.file("hole.abs"), LENGTH);
    const struct {
        const char* name;
        int exit_code;
        const char* says;
    } cases[] = {
        {"fw.abs", 0, "9 chunks\nversion: V1.0\n"},
        {"hole.abs", 1, "insignio-image: hole.abs: not a firmware image (no chunk chain at offset 0)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = tool({"list", c.name});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // Success is reported on standard output and the rejection on standard error, so both are
        // joined and searched for the text.
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
        // The limit is 4 GiB / 16 = 262144 KiB, far below what holding the file would take.
        EXPECT_LT(r.peak_kib, PEAK_LIMIT_KIB);
        std::cout << "[memory] list of a 4 GiB " << c.name << ": peak " << r.peak_kib << " KiB" << std::endl;
    }
}

// diff walks both chains side by side instead of holding every chunk: a
// chain that scans may have a chunk every 15 bytes (rooms below 16 bytes
// pass the scan, NCRC chunks are not read), and holding them took 15 times
// the file's length. One chunk changed in the middle is still found.
TEST_F(ImageTool, DiffOfAChainOfTinyChunksTakesLittleMemory)
{
    constexpr size_t LENGTH = size_t{16} << 20;
    constexpr size_t ROOM = 15;
    // Less than the file's length; holding the chunks took 240 MB.
    constexpr long PEAK_LIMIT_KIB = static_cast<long>(LENGTH / 1024);
    // 16777216 / 15 gives 1118481 rooms, and 16 fewer are used. That leaves 256 bytes from the
    // start of the last chunk to the end of the file, enough for its header and its data_length of
    // 0x70.
    const size_t chunks = LENGTH / ROOM - 16;
    const size_t changed = chunks / 2;
    {
        // Each 15-byte room holds the 16 header bytes' first 15; the 16th is
        // the next chunk's first: kind bytes 0x43 0xBC, data_length 0x70,
        // room 15, "NCRC". (The bytes are freed before the program runs: a
        // child counts its parent's memory until it starts the program.)
        const uint8_t header[ROOM] = {0x43, 0xBC, 0, 0, 0, 0, 0, 0x70, 0, 0, 0, ROOM, 'N', 'C', 'R'};
        std::vector<uint8_t> bytes(LENGTH);
        for (size_t i = 0; i < LENGTH; ++i)
            bytes[i] = header[i % ROOM];
        const size_t last = (chunks - 1) * ROOM;
        // Byte 8 starts the room field, and a room of 0 ends the chain. Without it the repeated
        // pattern would carry the chain on into the bytes left at the end.
        put_be32(bytes, last + 8, 0);
        put_be32(bytes, last + CHUNK_CRC_OFFSET, CHUNK_CRC_NONE);
        write_file_bytes(path("old.abs"), bytes);
        // old.abs is already written, so the two files differ only in this one data_length, 0x70
        // against 0x71, halfway along the chain.
        put_be32(bytes, changed * ROOM + CHUNK_DATA_LENGTH_OFFSET, 0x71);
        write_file_bytes(path("new.abs"), bytes);
    }

    const ProgramResult same = tool({"diff", "old.abs", "old.abs"});
    EXPECT_EQ(same.exit_code, 0) << same.err;
    // Equal images print nothing at all, and the exit code alone tells the result.
    EXPECT_EQ(same.out, "");
    EXPECT_LT(same.peak_kib, PEAK_LIMIT_KIB);
    std::cout << "[memory] diff of a 16 MiB chain of 15-byte chunks: peak " << same.peak_kib << " KiB" << std::endl;

    const ProgramResult different = tool({"diff", "old.abs", "new.abs"});
    EXPECT_EQ(different.exit_code, 1) << different.err;
    // diff numbers chunks from one, while changed is an index from zero.
    const std::string number = std::to_string(changed + 1);
    EXPECT_NE(different.out.find("\n" + number + "  old  "), std::string::npos) << different.out;
    EXPECT_NE(different.out.find("0x0000000F  0x00000071   NCRC\n"), std::string::npos) << different.out;
    // Three lines for more than a million chunks show that the equal chunks on both sides of the
    // changed one are not listed.
    EXPECT_EQ(std::count(different.out.begin(), different.out.end(), '\n'), 3) << different.out;
}

}  // namespace
