// Fault injection on whole batch updates through the built insignio: three
// picture logos and three data files, killed with SIGKILL at many moments,
// with writes that fail (full disk, I/O error, quota, a byte written wrong),
// two updates of one image at once, a read-only image, a linked image and a
// folder named like an image. After each the image must be exactly the old
// one or exactly the new one and scan with every CRC right, and no temporary
// file may be left behind (after SIGKILL the next run removes what is left).

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "firmware/firmware_image.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";
const fs::path IMAGE_TOOL = fs::path(INSIGNIO_BIN_DIR) / "insignio-image";

// SIGKILLs spread evenly over the length of one update.
constexpr int TIMED_KILLS = 50;

// Totals printed at the end.
struct Counts {
    int timedKills = 0;
    int callKills = 0;
    int injectedFailures = 0;
    int concurrentRuns = 0;
    int leftBehindAfterKill = 0;
    int oldAfterKill = 0;
    int newAfterKill = 0;
};
Counts g_counts;

using Environment = std::map<std::string, std::string>;

// A started program with its output streams going to files.
struct Child {
    pid_t pid = -1;
    fs::path out;
    fs::path err;
};

// A started program's standard output goes to OUTPUT_FD when one is given,
// else to a file. It starts with SIGPIPE at its default action, as from a
// shell, whatever this test program was started with.
Child start(const std::vector<std::string>& args, const Environment& extra, const fs::path& logs, const std::string& tag,
            std::optional<int> output_fd = std::nullopt)
{
    Child child{-1, logs / (tag + ".out"), logs / (tag + ".err")};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!extra.contains(text.substr(0, text.find('='))))
            environment.push_back(text);
    }
    for (const auto& [name, value] : extra)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{INSIGNIO.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output_fd)
        posix_spawn_file_actions_adddup2(&actions, *output_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start insignio: " + std::string(std::strerror(error)));
    return child;
}

// How a program ended: its exit code, or the signal that ended it without
// its own handler (then code is 128 + the signal).
struct Ending {
    int code = -1;
    bool killed = false;
};

Ending wait_for_end(const Child& child)
{
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool killed = !WIFEXITED(status);
    return {killed ? 128 + WTERMSIG(status) : WEXITSTATUS(status), killed};
}

// The exit code, or 128 + the signal that ended the program.
int finish(const Child& child)
{
    return wait_for_end(child).code;
}

std::string text_of(const fs::path& path)
{
    const Bytes bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool scans(const Bytes& bytes)
{
    CFirmwareImage image;
    return image.ScanBytes(bytes, "image").Ok();
}

// One image folder, the pictures and data files, and the image before and
// after the whole job, made once for all the tests.
class SafeUpdate : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        for (const char* folder : {"images", "pics", "tmp", "logs"})
            fs::create_directory(s_dir->file(folder));
        tool({"create", image().string()});
        tool({"bitmap", pics("boot.bmp"), "card", "720x576"});
        tool({"bitmap", pics("menu.bmp"), "gradient", "720x480"});
        tool({"bitmap", pics("radio.bmp"), "card", "720x576"});
        write_file_bytes(pics("block.bin"), Bytes(3000, 0xB1));
        write_file_bytes(pics("lang.txt"), std::string(1500, 'l'));
        write_file_bytes(pics("chan.df2"), Bytes(2500, 0xDF));
        s_old = new Bytes(read_file_bytes(image()));

        const auto start_time = Clock::now();
        const Child child = start(whole_job(), child_environment(), logs(), "first");
        const int code = finish(child);
        s_runTime = Clock::now() - start_time;
        ASSERT_EQ(code, 0) << text_of(child.err);
        s_new = new Bytes(read_file_bytes(image()));
        ASSERT_NE(*s_new, *s_old);
        ASSERT_TRUE(scans(*s_new));
        write_file_bytes(image(), *s_old);
    }
    static void TearDownTestSuite()
    {
        std::cout << "[fault injection] kills: " << g_counts.timedKills + g_counts.callKills << " ("
                  << g_counts.timedKills << " timed over a run of "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(s_runTime).count() << " ms, "
                  << g_counts.callKills << " at system calls; image old after " << g_counts.oldAfterKill
                  << ", new after " << g_counts.newAfterKill << ", temporary files left by "
                  << g_counts.leftBehindAfterKill << "), injected failures: " << g_counts.injectedFailures
                  << ", concurrent runs: " << g_counts.concurrentRuns << std::endl;
        delete s_dir;
        delete s_old;
        delete s_new;
    }
    void SetUp() override { write_file_bytes(image(), *s_old); }

    static void tool(const std::vector<std::string>& args)
    {
        const ProgramResult r = run_program(IMAGE_TOOL, args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static fs::path image() { return s_dir->file("images/fw.abs"); }
    static std::string pics(const std::string& name) { return s_dir->file("pics/" + name).string(); }
    static fs::path logs() { return s_dir->file("logs"); }
    static fs::path tmp() { return s_dir->file("tmp"); }
    static std::vector<std::string> whole_job(const fs::path& target = image())
    {
        return {target.string(), "-t", pics("boot.bmp"), "-m", pics("menu.bmp"), "-r", pics("radio.bmp"),
                "-b", pics("block.bin"), "-d", pics("lang.txt"), "-db", pics("chan.df2")};
    }
    static Environment child_environment(Environment extra = {})
    {
        extra["TMPDIR"] = tmp().string();
        return extra;
    }
    static Environment fault(const std::string& call, int index, const std::string& action,
                             const std::string& match = "/.fw.abs.insignio-")
    {
        return child_environment({{"LD_PRELOAD", WRITE_FAULT_SHIM},
                                  {"INSIGNIO_FAULT_CALL", call},
                                  {"INSIGNIO_FAULT_INDEX", std::to_string(index)},
                                  {"INSIGNIO_FAULT_ACTION", action},
                                  {"INSIGNIO_FAULT_MATCH", match},
                                  {"INSIGNIO_FAULT_LOG", (logs() / "faults").string()}});
    }
    static int faults_made()
    {
        const fs::path log = logs() / "faults";
        if (!fs::exists(log))
            return 0;
        const std::string text = text_of(log);
        fs::remove(log);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // The image is the old one or the new one, and it scans.
    static void expect_whole(const Bytes& image_bytes, const std::vector<const Bytes*>& allowed)
    {
        EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(), [&](const Bytes* b) { return *b == image_bytes; }))
            << "the image is neither the old one nor the new one";
        EXPECT_TRUE(scans(image_bytes));
    }
    static bool nothing_left_behind() { return names_in(image().parent_path()) == std::vector<std::string>{"fw.abs"} && fs::is_empty(tmp()); }
    static std::string nothing_written() { return "nothing was written to " + image().string() + "\n"; }
    // Runs insignio to measure its peak memory. Started by fork, its peak
    // begins at this process's present size, not at this process's peak, as
    // it would when started by posix_spawn (the memory is shared until exec);
    // what this process has freed is handed back first.
    static ProgramResult run_measured(const std::vector<std::string>& args)
    {
        malloc_trim(0);
        ScopedEnvironment environment;
        environment.set("TMPDIR", tmp().string());
        return run_program(INSIGNIO, args);
    }

    static TempDir* s_dir;
    static Bytes* s_old;
    static Bytes* s_new;
    static Clock::duration s_runTime;
};

TempDir* SafeUpdate::s_dir = nullptr;
Bytes* SafeUpdate::s_old = nullptr;
Bytes* SafeUpdate::s_new = nullptr;
Clock::duration SafeUpdate::s_runTime{};

// Killed at evenly spread moments of the run, and at the system calls that
// write, flush and rename the new image: every time the image is whole, and
// the next run removes whatever the killed one left.
TEST_F(SafeUpdate, KilledAtAnyMomentLeavesTheOldImageOrTheNew)
{
    for (int i = 0; i < TIMED_KILLS; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        write_file_bytes(image(), *s_old);
        const Child child = start(whole_job(), child_environment(), logs(), "killed");
        std::this_thread::sleep_for(s_runTime * (2 * i + 1) / (2 * TIMED_KILLS));
        kill(child.pid, SIGKILL);
        finish(child);
        ++g_counts.timedKills;
        const Bytes after = read_file_bytes(image());
        expect_whole(after, {s_old, s_new});
        (after == *s_old ? g_counts.oldAfterKill : g_counts.newAfterKill)++;
        if (!nothing_left_behind())
            ++g_counts.leftBehindAfterKill;
    }
    // Before the write, before the flush, before the rename (old image), and
    // after the rename before the folder is flushed (new image; the folder's
    // flush is the second flush of a file under the image folder).
    const struct {
        const char* call;
        int index;
        std::string match;
        const Bytes* expected;
    } moments[] = {
        {"write", 1, "/.fw.abs.insignio-", s_old},
        {"fsync", 1, "/.fw.abs.insignio-", s_old},
        {"rename", 1, "/.fw.abs.insignio-", s_old},
        {"fsync", 2, s_dir->file("images").string(), s_new},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(std::string(moment.call) + " " + std::to_string(moment.index));
        write_file_bytes(image(), *s_old);
        const Child child = start(whole_job(), fault(moment.call, moment.index, "KILL", moment.match), logs(), "killed");
        EXPECT_EQ(finish(child), 128 + SIGKILL);
        EXPECT_EQ(faults_made(), 1);
        ++g_counts.callKills;
        const Bytes after = read_file_bytes(image());
        EXPECT_EQ(after, *moment.expected);
        expect_whole(after, {s_old, s_new});
        (after == *s_old ? g_counts.oldAfterKill : g_counts.newAfterKill)++;
        if (!nothing_left_behind())
            ++g_counts.leftBehindAfterKill;
    }

    write_file_bytes(image(), *s_old);
    const Child next = start(whole_job(), child_environment(), logs(), "next");
    EXPECT_EQ(finish(next), 0) << text_of(next.err);
    EXPECT_EQ(read_file_bytes(image()), *s_new);
    EXPECT_TRUE(nothing_left_behind()) << "left behind after the run that follows the kills";
    EXPECT_GT(g_counts.oldAfterKill, 0);
    EXPECT_GT(g_counts.newAfterKill, 0);
}

// A write, flush or rename that fails, or a byte written wrong: the update
// fails saying so, the image is the old one, nothing is left behind.
TEST_F(SafeUpdate, FailedWritesLeaveTheOldImage)
{
    const struct {
        const char* call;
        const char* action;
        std::string reason;
    } faults[] = {
        {"write", "ENOSPC", "No space left on device"}, {"write", "EIO", "Input/output error"},
        {"write", "EDQUOT", "Disk quota exceeded"},     {"fsync", "EIO", "Input/output error"},
        {"fsync", "ENOSPC", "No space left on device"}, {"rename", "EIO", "Input/output error"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(std::string(f.call) + " " + f.action);
        const Child child = start(whole_job(), fault(f.call, 1, f.action), logs(), "failed");
        EXPECT_EQ(finish(child), 1);
        EXPECT_EQ(faults_made(), 1);
        ++g_counts.injectedFailures;
        const std::string err = text_of(child.err);
        EXPECT_TRUE(err.ends_with("can't write binary file\n" + image().string() + ": " + f.reason + "\n" +
                                  nothing_written()))
            << err;
        EXPECT_EQ(read_file_bytes(image()), *s_old);
        EXPECT_TRUE(nothing_left_behind());
    }

    // A byte of the new image written wrong is found when it is read back:
    // the middle byte of the chain lies in the menu logo's chunk, which the
    // whole job rewrites and a job of data files only does not.
    const struct {
        std::vector<std::string> job;
        std::string what;
    } flips[] = {
        {whole_job(), "the menu chunk at offset 0x10400 does not hold exactly its new payload"},
        {{image().string(), "-b", pics("block.bin"), "-d", pics("lang.txt"), "-db", pics("chan.df2")},
         "a byte outside the changed chunks differs"},
    };
    for (const auto& flip : flips) {
        SCOPED_TRACE(flip.what);
        const Child child = start(flip.job, fault("write", 1, "FLIP"), logs(), "flipped");
        EXPECT_EQ(finish(child), 1);
        EXPECT_EQ(faults_made(), 1);
        ++g_counts.injectedFailures;
        const std::string err = text_of(child.err);
        EXPECT_NE(err.find(image().string() + ": the new image did not read back as meant: "), std::string::npos) << err;
        EXPECT_NE(err.find(flip.what), std::string::npos) << err;
        EXPECT_TRUE(err.ends_with(nothing_written())) << err;
        EXPECT_EQ(read_file_bytes(image()), *s_old);
        EXPECT_TRUE(nothing_left_behind());
    }
}

// A real full disk: the image on a file system with room for it but not for
// a second copy.
TEST_F(SafeUpdate, FullFileSystemLeavesTheOldImage)
{
    const fs::path small = s_dir->file("small");
    fs::create_directory(small);
    const std::string options = "size=" + std::to_string(s_old->size() + 64 * 1024);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, options.c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                     << "); the injected ENOSPC above covers the same path";
    const struct Unmount {
        const fs::path& folder;
        ~Unmount() { umount(folder.c_str()); }
    } unmount{small};
    const fs::path target = small / "fw.abs";
    write_file_bytes(target, *s_old);
    const Child child = start(whole_job(target), child_environment(), logs(), "full");
    EXPECT_EQ(finish(child), 1);
    ++g_counts.injectedFailures;
    EXPECT_TRUE(text_of(child.err).ends_with("can't write binary file\n" + target.string() +
                                             ": No space left on device\nnothing was written to " + target.string() + "\n"))
        << text_of(child.err);
    EXPECT_EQ(read_file_bytes(target), *s_old);
    EXPECT_EQ(names_in(small), std::vector<std::string>{"fw.abs"});
}

// Two updates of one image at once take turns: each ends with the image
// whole, as one of them or both made it, never a mixture.
TEST_F(SafeUpdate, TwoUpdatesAtOnceTakeTurns)
{
    // The same job twice: the image ends new whether the second one waited
    // for the first or gave up.
    {
        const Child first = start(whole_job(), child_environment(), logs(), "same1");
        const Child second = start(whole_job(), child_environment(), logs(), "same2");
        const int codes[] = {finish(first), finish(second)};
        g_counts.concurrentRuns += 2;
        for (const auto& [code, child] : {std::pair{codes[0], first}, std::pair{codes[1], second}}) {
            if (code != 0) {
                EXPECT_EQ(text_of(child.err), image().string() + " is being updated by another program\n" + nothing_written());
            }
        }
        EXPECT_TRUE(codes[0] == 0 || codes[1] == 0);
        EXPECT_EQ(read_file_bytes(image()), *s_new);
        EXPECT_TRUE(nothing_left_behind());
    }
    // Logos in one, data files in the other: the image holds what the runs
    // that succeeded wrote, all of it.
    {
        write_file_bytes(image(), *s_old);
        CFirmwareImage scan;
        ASSERT_TRUE(scan.ScanBytes(*s_new, "image"));
        const auto with_rooms_of = [](Bytes base, const Bytes& from, const std::vector<ChunkLocation>& rooms) {
            for (const ChunkLocation& room : rooms)
                std::copy_n(from.begin() + room.nOffset, room.nRoom, base.begin() + room.nOffset);
            return base;
        };
        const Bytes logos_only =
            with_rooms_of(*s_old, *s_new, {scan.Location(ChunkKind::BootLogo), scan.Location(ChunkKind::MenuLogo), scan.Location(ChunkKind::RadioLogo)});
        const Bytes data_only =
            with_rooms_of(*s_old, *s_new, {scan.Location(ChunkKind::BlockData), scan.Location(ChunkKind::DefaultLang), scan.Location(ChunkKind::DefaultDb)});
        const Child logos = start({image().string(), "-t", pics("boot.bmp"), "-m", pics("menu.bmp"), "-r", pics("radio.bmp")},
                                  child_environment(), logs(), "logos");
        const Child data = start({image().string(), "-b", pics("block.bin"), "-d", pics("lang.txt"), "-db", pics("chan.df2")},
                                 child_environment(), logs(), "data");
        const int logos_code = finish(logos);
        const int data_code = finish(data);
        g_counts.concurrentRuns += 2;
        ASSERT_TRUE(logos_code == 0 || logos_code == 1);
        ASSERT_TRUE(data_code == 0 || data_code == 1);
        const Bytes& expected = logos_code == 0 ? (data_code == 0 ? *s_new : logos_only) : (data_code == 0 ? data_only : *s_old);
        EXPECT_EQ(read_file_bytes(image()), expected) << "logos " << logos_code << ", data " << data_code;
        EXPECT_TRUE(scans(read_file_bytes(image())));
        EXPECT_TRUE(nothing_left_behind());
    }
}

// An image that cannot be written is refused before anything is encoded
// (nothing on standard output), and left as it was.
TEST_F(SafeUpdate, ImageThatCannotBeReplacedIsRefusedBeforeEncoding)
{
    chmod(image().c_str(), 0444);
    const bool permissionsBind = access(image().c_str(), W_OK) != 0;
    Child child = start(whole_job(), child_environment(), logs(), "readonly");
    int code = finish(child);
    if (permissionsBind) {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(text_of(child.out), "");
        EXPECT_EQ(text_of(child.err), "can't write binary file\n" + image().string() + ": Permission denied\n" + nothing_written());
        EXPECT_EQ(read_file_bytes(image()), *s_old);
    } else {
        // Root writes whatever the permission bits say, as it did in place;
        // the new image keeps the bits.
        EXPECT_EQ(code, 0) << text_of(child.err);
        EXPECT_EQ(read_file_bytes(image()), *s_new);
    }
    struct stat st {};
    ASSERT_EQ(stat(image().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(nothing_left_behind());
    chmod(image().c_str(), 0644);

    // An immutable image (where the file system and the rights allow one)
    // binds root too.
    write_file_bytes(image(), *s_old);
    if (run_program("/usr/bin/chattr", {"+i", image().string()}).exit_code != 0)
        GTEST_SKIP() << "chattr +i is not possible here";
    child = start(whole_job(), child_environment(), logs(), "immutable");
    code = finish(child);
    run_program("/usr/bin/chattr", {"-i", image().string()});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(text_of(child.out), "");
    EXPECT_EQ(text_of(child.err),
              "can't write binary file\n" + image().string() + ": Operation not permitted\n" + nothing_written());
    EXPECT_EQ(read_file_bytes(image()), *s_old);
    EXPECT_TRUE(nothing_left_behind());
}

// A link is followed: its target becomes the new image, the link stays.
TEST_F(SafeUpdate, LinkedImageHasItsTargetReplaced)
{
    const fs::path link_folder = s_dir->file("links");
    fs::create_directory(link_folder);
    const fs::path link = link_folder / "fw-link.abs";
    fs::create_symlink(image(), link);
    const Child child = start(whole_job(link), child_environment(), logs(), "link");
    EXPECT_EQ(finish(child), 0) << text_of(child.err);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file_bytes(image()), *s_new);
    EXPECT_EQ(names_in(link_folder), std::vector<std::string>{"fw-link.abs"});
    EXPECT_TRUE(nothing_left_behind());
    fs::remove_all(link_folder);
}

TEST_F(SafeUpdate, FolderNamedLikeAnImageIsRefused)
{
    const fs::path folder = s_dir->file("images/other.abs");
    fs::create_directory(folder);
    const Child child = start(whole_job(folder), child_environment(), logs(), "folder");
    EXPECT_EQ(finish(child), 1);
    EXPECT_EQ(text_of(child.out), "");
    EXPECT_EQ(text_of(child.err), "can't recognize binary file\n" + folder.string() +
                                      ": Is a directory\nnothing was written to " + folder.string() + "\n");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove(folder);
    EXPECT_TRUE(nothing_left_behind());
}

// The one line a signal that ends an update leaves on standard error, by
// whether the new image is in place.
std::string interrupted_line(const fs::path& image_path, bool written)
{
    return written ? "interrupted: the update of " + image_path.string() + " is complete\n"
                   : "interrupted: nothing was written to " + image_path.string() + "\n";
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::mt19937 seeded_random(const char* test)
{
    const unsigned seed = std::random_device{}();
    std::cout << "[" << test << "] random seed " << seed << std::endl;
    return std::mt19937(seed);
}

// SIGINT just before the new image is written, just before it is renamed
// over the old, and just after (before the folder is flushed): exit 130 and
// one line saying whether the image was written, which it then is or is not
// byte for byte; nothing left behind.
TEST_F(SafeUpdate, SigintSaysWhetherTheImageWasWritten)
{
    const struct {
        const char* call;
        int index;
        std::string match;
        bool written;
    } moments[] = {
        {"write", 1, "/.fw.abs.insignio-", false},
        {"rename", 1, "/.fw.abs.insignio-", false},
        {"fsync", 2, s_dir->file("images").string(), true},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(std::string(moment.call) + " " + std::to_string(moment.index));
        write_file_bytes(image(), *s_old);
        const Child child = start(whole_job(), fault(moment.call, moment.index, "INT", moment.match), logs(), "sigint");
        const Ending ending = wait_for_end(child);
        EXPECT_FALSE(ending.killed);
        EXPECT_EQ(ending.code, 128 + SIGINT);
        EXPECT_EQ(faults_made(), 1);
        const std::string err = text_of(child.err);
        EXPECT_TRUE(err.ends_with(interrupted_line(image(), moment.written))) << err;
        EXPECT_EQ(count_of(err, "interrupted: "), 1u) << err;
        EXPECT_EQ(read_file_bytes(image()), moment.written ? *s_new : *s_old);
        EXPECT_TRUE(nothing_left_behind());
    }
}

// SIGINT, SIGTERM or SIGHUP at random moments: in the first milliseconds,
// when the temporary image is made, and anywhere in the run. Nothing is ever
// left behind; the image is the old or the new one; a run ended by its
// handler exits with 128 + the signal and says in one line which it is. (A
// signal before the update has begun ends the program at once, without a
// word: then nothing was begun.)
TEST_F(SafeUpdate, SignalAtRandomMomentsLeavesNothingBehindAndSaysWhatHappened)
{
    constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
    std::mt19937 random = seeded_random("signals");
    const struct {
        const char* phase;
        int runs;
        std::chrono::microseconds latest;
    } phases[] = {
        {"early", 300, std::chrono::microseconds(10000)},
        {"whole run", 60, std::chrono::duration_cast<std::chrono::microseconds>(s_runTime)},
    };
    for (const auto& phase : phases) {
        std::map<std::string, int> outcomes;
        for (int i = 0; i < phase.runs; ++i) {
            SCOPED_TRACE(std::string(phase.phase) + " " + std::to_string(i));
            write_file_bytes(image(), *s_old);
            const int signal_number = SIGNALS[i % 3];
            const auto delay = std::uniform_int_distribution<long>(0, phase.latest.count())(random);
            const Child child = start(whole_job(), child_environment(), logs(), "signalled");
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            kill(child.pid, signal_number);
            const Ending ending = wait_for_end(child);
            const Bytes after = read_file_bytes(image());
            expect_whole(after, {s_old, s_new});
            EXPECT_TRUE(nothing_left_behind()) << names_in(image().parent_path()).size() << " names beside the image";
            const std::string err = text_of(child.err);
            const bool written = after == *s_new;
            if (ending.killed) {
                EXPECT_EQ(ending.code, 128 + signal_number);
                EXPECT_FALSE(written);
                ++outcomes["ended before the update began"];
            } else if (ending.code == 0) {
                EXPECT_TRUE(written);
                ++outcomes["done before the signal"];
            } else {
                EXPECT_EQ(ending.code, 128 + signal_number) << err;
                EXPECT_TRUE(err.ends_with(interrupted_line(image(), written))) << err;
                EXPECT_EQ(count_of(err, "interrupted: "), 1u) << err;
                ++outcomes[written ? "interrupted, image new" : "interrupted, image old"];
            }
        }
        std::cout << "[signals] " << phase.phase << ", " << phase.runs << " runs, delays up to "
                  << phase.latest.count() << " us:";
        for (const auto& [outcome, count] : outcomes)
            std::cout << " " << outcome << " " << count << ";";
        std::cout << std::endl;
        EXPECT_GT(outcomes["interrupted, image old"], 0) << phase.phase;
    }
}

// Standard output is a pipe nobody reads any more (a script's reader that
// has ended): the first line written raises SIGPIPE, which ends the update
// as SIGINT would, with 128 + the signal, one line saying whether the image
// was written, and no temporary file left beside the image.
TEST_F(SafeUpdate, StandardOutputClosedByItsReaderLeavesNothingBehind)
{
    for (const bool withPreview : {false, true}) {
        SCOPED_TRACE(withPreview ? "with previews" : "without previews");
        write_file_bytes(image(), *s_old);
        std::vector<std::string> job = whole_job();
        const fs::path previews = s_dir->file("previews");
        if (withPreview)
            job.insert(job.end(), {"--preview", previews.string()});
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        const Child child = start(job, child_environment(), logs(), "closed", ends[1]);
        close(ends[1]);
        const Ending ending = wait_for_end(child);
        const std::string err = text_of(child.err);
        EXPECT_FALSE(ending.killed) << "ended by SIGPIPE without its handler";
        EXPECT_EQ(ending.code, 128 + SIGPIPE) << err;
        const Bytes after = read_file_bytes(image());
        expect_whole(after, {s_old, s_new});
        EXPECT_TRUE(err.ends_with(interrupted_line(image(), after == *s_new))) << err;
        EXPECT_TRUE(nothing_left_behind()) << names_in(image().parent_path()).size() << " names beside the image";
        if (withPreview) {
            for (const std::string& name : names_in(previews))
                EXPECT_FALSE(name.starts_with(".")) << name;
        }
        fs::remove_all(previews);
    }
}

// The new image is in place, but the folder's new entry cannot be flushed
// to the disk (an I/O error): the update is done (exit 0, the new image),
// and standard error warns that a power cut could still bring the old image
// back, instead of the run reading as safely on the disk.
TEST_F(SafeUpdate, FolderThatCannotBeFlushedIsWarnedOf)
{
    const std::string folder = image().parent_path().string();
    const Child child = start(whole_job(), fault("fsync", 2, "EIO", folder), logs(), "unflushed");
    EXPECT_EQ(finish(child), 0) << text_of(child.err);
    EXPECT_EQ(faults_made(), 1);
    const std::string err = text_of(child.err);
    EXPECT_NE(err.find("warning: the new image is in place, but its folder could not be flushed to the disk (" + folder +
                       ": Input/output error): a power cut now may bring the old image back as " + image().string() +
                       "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file_bytes(image()), *s_new);
    EXPECT_TRUE(nothing_left_behind());

    // Flushed as it should be, nothing is said of it.
    write_file_bytes(image(), *s_old);
    const Child flushed = start(whole_job(), child_environment(), logs(), "flushed");
    EXPECT_EQ(finish(flushed), 0);
    EXPECT_EQ(text_of(flushed.err).find("flushed"), std::string::npos) << text_of(flushed.err);
}

// Another program saves a file of its own under the image's name (a new
// file renamed into place, as editors save) while the update makes its
// backup copy, or at the very moment the update renames its new image: the
// update does not put its image over that file. It fails saying the image
// was changed, the other program's file is the image, and no copy is left.
TEST_F(SafeUpdate, ImageReplacedByAnotherProgramDuringTheUpdateIsNotLost)
{
    const struct {
        const char* moment;
        std::vector<std::string> options;
        std::string renamed;
    } moments[] = {
        {"while the copy is made", {"--backup=simple"}, "/.fw.abs~.insignio-"},
        {"at the rename of the new image", {}, "/.fw.abs.insignio-"},
    };
    const fs::path others = s_dir->file("others.abs");
    const Bytes others_image(s_old->begin(), s_old->end() - 1);
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.moment);
        write_file_bytes(image(), *s_old);
        write_file_bytes(others, others_image);
        std::vector<std::string> job = whole_job();
        job.insert(job.end(), moment.options.begin(), moment.options.end());
        const Child child = start(job, fault("rename", 1, "STOP", moment.renamed), logs(), "replaced");
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, WUNTRACED), child.pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the rename was never reached";
        ASSERT_EQ(rename(others.c_str(), image().c_str()), 0);
        kill(child.pid, SIGCONT);
        EXPECT_EQ(finish(child), 1);
        const std::string err = text_of(child.err);
        EXPECT_TRUE(err.ends_with(image().string() + " was changed by another program during the update\n" +
                                  nothing_written()))
            << err;
        EXPECT_EQ(read_file_bytes(image()), others_image);
        EXPECT_TRUE(nothing_left_behind()) << names_in(image().parent_path()).size() << " names beside the image";
    }
}

// The update, having found another program's file under the image's name
// at its exchange of names, puts that file back, and at that moment SIGINT
// comes (and the signal's own exchange back fails too), or the exchange
// back fails (an I/O error): the file is the image
// all the same (not removed as the update's temporary file, not left under
// a hidden name with the new image in its place), the last line says
// nothing was written, an older copy is back, and nothing is left beside
// the image.
TEST_F(SafeUpdate, AnotherProgramsFileIsPutBackWhateverHappensAtThatMoment)
{
    const fs::path others = s_dir->file("others.abs");
    const fs::path copy = image().string() + "~";
    const Bytes others_image(s_old->begin(), s_old->end() - 1);
    const Bytes older_copy(10, 0x0C);
    // Stopped at the exchange of names (rename 1), then the actions at the
    // exchange back and, for the signal, at its own.
    const struct {
        const char* indexes;
        const char* actions;
        int exitCode;
        std::string lastLines;
    } endings[] = {
        {"1,2", "STOP,INT", 128 + SIGINT, interrupted_line(image(), false)},
        {"1,2,3", "STOP,INT,EIO", 128 + SIGINT, interrupted_line(image(), false)},
        {"1,2", "STOP,EIO", 1, image().string() + " was changed by another program during the update\n" + nothing_written()},
    };
    for (const auto& ending : endings) {
        for (const bool withBackup : {false, true}) {
            SCOPED_TRACE(std::string(ending.actions) + (withBackup ? ", with an older copy" : ", without a copy"));
            write_file_bytes(image(), *s_old);
            write_file_bytes(others, others_image);
            std::vector<std::string> job = whole_job();
            if (withBackup) {
                write_file_bytes(copy, older_copy);
                job.push_back("--backup=simple");
            }
            Environment faults = fault("rename", 1, ending.actions);
            faults["INSIGNIO_FAULT_INDEX"] = ending.indexes;
            const std::string indexes = ending.indexes;
            const int faultCount = static_cast<int>(std::count(indexes.begin(), indexes.end(), ',')) + 1;
            faults_made();  // what earlier tests left in the log
            const Child child = start(job, faults, logs(), "put-back");
            int status = 0;
            ASSERT_EQ(waitpid(child.pid, &status, WUNTRACED), child.pid);
            ASSERT_TRUE(WIFSTOPPED(status)) << "the exchange was never reached";
            ASSERT_EQ(rename(others.c_str(), image().c_str()), 0);
            kill(child.pid, SIGCONT);
            EXPECT_EQ(finish(child), ending.exitCode);
            EXPECT_EQ(faults_made(), faultCount) << "the exchange back was never reached";
            const std::string err = text_of(child.err);
            EXPECT_TRUE(err.ends_with(ending.lastLines)) << err;
            EXPECT_EQ(read_file_bytes(image()), others_image);
            if (withBackup) {
                EXPECT_EQ(read_file_bytes(copy), older_copy);
                fs::remove(copy);
            }
            EXPECT_TRUE(nothing_left_behind()) << names_in(image().parent_path()).size() << " names beside the image";
        }
    }
}

// A file system without the exchange of names (renameat2 refuses it with
// EINVAL, as FUSE, NFS and vfat do): the new image takes the name by a plain
// rename, and the update is done as anywhere else.
TEST_F(SafeUpdate, FileSystemWithoutTheExchangeOfNamesTakesAPlainRename)
{
    const Child child = start(whole_job(), fault("rename", 1, "EINVAL"), logs(), "no-exchange");
    EXPECT_EQ(finish(child), 0) << text_of(child.err);
    EXPECT_EQ(faults_made(), 1) << "the exchange was never tried";
    EXPECT_EQ(read_file_bytes(image()), *s_new);
    EXPECT_TRUE(nothing_left_behind()) << names_in(image().parent_path()).size() << " names beside the image";
}

// An image with other names (hard links): the name updated leads to the new
// image, each other name still to the old one, byte for byte, and standard
// error says so. A dry run changes no name and says nothing of them.
TEST_F(SafeUpdate, HardLinkedImageSaysItsOtherNamesKeepTheOldImage)
{
    const fs::path link_folder = s_dir->file("hardlinks");
    fs::create_directory(link_folder);
    const struct {
        int others;
        bool dryRun;
        std::string warning;
    } cases[] = {
        {1, false, image().string() + " had another name (a hard link), which still leads to the old image"},
        {2, false, image().string() + " had 2 other names (hard links), which still lead to the old image"},
        {1, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.others) + (c.dryRun ? " dry run" : ""));
        write_file_bytes(image(), *s_old);
        for (int i = 0; i < c.others; ++i)
            fs::create_hard_link(image(), link_folder / ("other" + std::to_string(i) + ".abs"));
        std::vector<std::string> job = whole_job();
        if (c.dryRun)
            job.push_back("--dry-run");
        const Child child = start(job, child_environment(), logs(), "hardlink");
        EXPECT_EQ(finish(child), 0) << text_of(child.err);
        const std::string err = text_of(child.err);
        EXPECT_EQ(read_file_bytes(image()), c.dryRun ? *s_old : *s_new);
        for (int i = 0; i < c.others; ++i) {
            EXPECT_EQ(read_file_bytes(link_folder / ("other" + std::to_string(i) + ".abs")), *s_old);
        }
        EXPECT_EQ(count_of(err, "hard link"), c.warning.empty() ? 0u : 1u) << err;
        if (!c.warning.empty()) {
            EXPECT_NE(err.find("warning: " + c.warning + "\n"), std::string::npos) << err;
        }
        EXPECT_TRUE(nothing_left_behind());
        for (const std::string& name : names_in(link_folder))
            fs::remove(link_folder / name);
    }
    fs::remove(link_folder);
}

// Another program that writes into the image without taking the lock, at a
// random moment of an update: its bytes are never lost. Either they were
// there when the update read the image and are in the new one, or the update
// sees the change, replaces nothing and fails saying so.
TEST_F(SafeUpdate, AnotherProgramsWritesDuringAnUpdateAreNeverLost)
{
    constexpr int RUNS_PER_KIND = 100;
    const std::vector<std::string> data_job = {image().string(), "-b", pics("block.bin"), "-d", pics("lang.txt"),
                                               "-db", pics("chan.df2")};
    write_file_bytes(image(), *s_old);
    const auto start_time = Clock::now();
    ASSERT_EQ(finish(start(data_job, child_environment(), logs(), "data")), 0);
    const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_time);
    const Bytes data_new = read_file_bytes(image());

    CFirmwareImage scan;
    ASSERT_TRUE(scan.ScanBytes(*s_old, "image"));
    // Inside the unknown chunk after the radio logo, which no update rewrites.
    const uint64_t inside = uint64_t{scan.Location(ChunkKind::RadioLogo).nOffset} + scan.Location(ChunkKind::RadioLogo).nRoom + 200;
    const std::string marker = "another program";
    const struct {
        const char* kind;
        bool append;
    } writers[] = {{"append", true}, {"write in place", false}};
    std::mt19937 random = seeded_random("other writers");
    for (const auto& writer : writers) {
        std::map<std::string, int> outcomes;
        for (int i = 0; i < RUNS_PER_KIND; ++i) {
            SCOPED_TRACE(std::string(writer.kind) + " " + std::to_string(i));
            write_file_bytes(image(), *s_old);
            const auto delay = std::uniform_int_distribution<long>(0, run_time.count() * 3 / 2)(random);
            const Child child = start(data_job, child_environment(), logs(), "raced");
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            const int fd = open(image().c_str(), O_WRONLY | (writer.append ? O_APPEND : 0));
            ASSERT_GE(fd, 0);
            const off_t at = writer.append ? 0 : static_cast<off_t>(inside);
            ASSERT_EQ(writer.append ? write(fd, marker.data(), marker.size()) : pwrite(fd, marker.data(), marker.size(), at),
                      static_cast<ssize_t>(marker.size()));
            close(fd);
            const int code = finish(child);
            const Bytes after = read_file_bytes(image());
            const uint64_t marker_at = writer.append ? after.size() - marker.size() : inside;
            const bool kept = after.size() >= marker_at + marker.size() &&
                              std::equal(marker.begin(), marker.end(), after.begin() + static_cast<ptrdiff_t>(marker_at));
            EXPECT_TRUE(kept) << "the other program's bytes are lost, exit " << code << ": " << text_of(child.err);
            EXPECT_TRUE(nothing_left_behind());
            const std::string err = text_of(child.err);
            if (code == 0) {
                // The new data chunks, and the other program's bytes written
                // into the new image once it was in place.
                Bytes expected = data_new;
                if (writer.append)
                    expected.insert(expected.end(), marker.begin(), marker.end());
                else
                    std::copy(marker.begin(), marker.end(), expected.begin() + static_cast<ptrdiff_t>(inside));
                EXPECT_EQ(after, expected);
                ++outcomes["kept in the new image"];
            } else {
                EXPECT_EQ(code, 1) << err;
                const bool changed = err == image().string() + " was changed by another program during the update\n" +
                                                nothing_written();
                const bool refused = err.starts_with("can't recognize binary file\n") && err.ends_with(nothing_written());
                EXPECT_TRUE(changed || refused) << err;
                ++outcomes[changed ? "update failed: changed during the update" : "update failed: not an image"];
            }
        }
        std::cout << "[other writers] " << writer.kind << ", " << RUNS_PER_KIND << " runs of about "
                  << run_time.count() << " us:";
        for (const auto& [outcome, count] : outcomes)
            std::cout << " " << outcome << " " << count << ";";
        std::cout << std::endl;
    }
}

// Where the last chunk of the chain in BYTES begins: the chunk whose room is 0.
size_t last_chunk_offset(const Bytes& bytes)
{
    size_t at = 0;
    while (const uint32_t room = get_be32(bytes, at + 8))
        at += room;
    return at;
}

// IMAGE with CHUNKS put in before its last chunk.
Bytes with_chunks_before_last(const Bytes& image, const Bytes& chunks)
{
    const auto last = image.begin() + static_cast<ptrdiff_t>(last_chunk_offset(image));
    Bytes bigger(image.begin(), last);
    bigger.insert(bigger.end(), chunks.begin(), chunks.end());
    bigger.insert(bigger.end(), last, image.end());
    return bigger;
}

// An image whose chain is 24 MiB longer, in chunks that no update rewrites:
// the update holds about one copy of the chain beside what it holds for the
// small image (the original, the edited copy and the copy read back would be
// three), and the chunks come through byte for byte.
TEST_F(SafeUpdate, LongChainIsHeldAboutOnce)
{
    constexpr int LARGE_CHUNKS = 12;
    constexpr uint32_t LARGE_ROOM = 0x200000;  // the largest room a chunk may have
    // One copy of the added chain and a third of one more: room for the
    // pieces the new image is read back in and for differences between runs.
    constexpr double COPIES_ALLOWED = 1.3;
    const auto large_chunks = [] {
        std::vector<TestChunk> large;
        for (int i = 0; i < LARGE_CHUNKS; ++i)
            large.push_back({0x06F90000u + static_cast<uint32_t>(i), LARGE_ROOM,
                             pattern_bytes(LARGE_ROOM - 128 - 4096 * static_cast<size_t>(i), static_cast<uint8_t>(i))});
        return make_image(large);
    };
    const fs::path folder = s_dir->file("long");
    fs::create_directory(folder);
    const fs::path big = folder / "fw.abs";
    write_file_bytes(big, with_chunks_before_last(*s_old, large_chunks()));
    const long added_kib = static_cast<long>((fs::file_size(big) - s_old->size()) / 1024);

    // The chunks made above are freed by now: they are not in the peak.
    const ProgramResult plain = run_measured(whole_job());
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const ProgramResult with_chain = run_measured(whole_job(big));
    ASSERT_EQ(with_chain.exit_code, 0) << with_chain.err;
    std::cout << "[memory] update of the image: peak " << plain.peak_kib << " KiB; with a chain " << added_kib
              << " KiB longer: " << with_chain.peak_kib << " KiB (" << std::fixed << std::setprecision(2)
              << static_cast<double>(with_chain.peak_kib - plain.peak_kib) / static_cast<double>(added_kib)
              << " copies of the added chain)" << std::endl;
    EXPECT_LT(with_chain.peak_kib, plain.peak_kib + static_cast<long>(COPIES_ALLOWED * static_cast<double>(added_kib)));
    EXPECT_EQ(read_file_bytes(big), with_chunks_before_last(*s_new, large_chunks()));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"fw.abs"});
    fs::remove_all(folder);
}

// An image with 1 GiB after its last chunk, mostly a hole: the update holds
// no more of it in memory than of the image without it, the bytes after the
// last chunk come through byte for byte, and the holes stay holes.
TEST_F(SafeUpdate, LongSparseTailIsCopiedThroughWithoutBeingHeld)
{
    constexpr uint64_t TAIL_LENGTH = uint64_t{1} << 30;
    // Room for the piece the tail is copied in and for differences between runs.
    constexpr long PEAK_SLACK_KIB = 8 * 1024;
    const fs::path folder = s_dir->file("big");
    fs::create_directory(folder);
    const fs::path big = folder / "fw.abs";
    write_file_bytes(big, *s_old);
    const auto island = [](uint64_t at) { return std::string("data in the tail at ") + std::to_string(at); };
    const uint64_t islands[] = {s_old->size(), s_old->size() + (TAIL_LENGTH / 2), s_old->size() + TAIL_LENGTH - 64};
    {
        const int fd = open(big.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        for (const uint64_t at : islands)
            ASSERT_GT(pwrite(fd, island(at).data(), island(at).size(), static_cast<off_t>(at)), 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(s_old->size() + TAIL_LENGTH)), 0);
        close(fd);
    }
    struct stat before {};
    ASSERT_EQ(stat(big.c_str(), &before), 0);

    write_file_bytes(image(), *s_old);
    const ProgramResult plain = run_measured(whole_job());
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const ProgramResult with_tail = run_measured(whole_job(big));
    ASSERT_EQ(with_tail.exit_code, 0) << with_tail.err;
    std::cout << "[memory] update of the image: peak " << plain.peak_kib << " KiB; with a 1 GiB sparse tail: "
              << with_tail.peak_kib << " KiB" << std::endl;
    EXPECT_LT(with_tail.peak_kib, plain.peak_kib + PEAK_SLACK_KIB);

    struct stat after {};
    ASSERT_EQ(stat(big.c_str(), &after), 0);
    EXPECT_EQ(static_cast<uint64_t>(after.st_size), s_old->size() + TAIL_LENGTH);
    std::cout << "[sparse] allocated before " << before.st_blocks / 2 << " KiB, after " << after.st_blocks / 2
              << " KiB" << std::endl;
    EXPECT_LT(after.st_blocks, before.st_blocks + 1024);  // at most half a megabyte more
    const int fd = open(big.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes chain(s_new->size());
    ASSERT_EQ(pread(fd, chain.data(), chain.size(), 0), static_cast<ssize_t>(chain.size()));
    EXPECT_EQ(chain, *s_new);
    for (const uint64_t at : islands) {
        std::string back(island(at).size(), '\0');
        ASSERT_EQ(pread(fd, back.data(), back.size(), static_cast<off_t>(at)), static_cast<ssize_t>(back.size()));
        EXPECT_EQ(back, island(at));
    }
    // Everything else in the tail reads as zeros: the holes, as before.
    uint64_t data_bytes = 0;
    for (off_t at = lseek(fd, static_cast<off_t>(s_new->size()), SEEK_DATA); at >= 0;) {
        const off_t hole = lseek(fd, at, SEEK_HOLE);
        Bytes range(static_cast<size_t>(hole - at));
        ASSERT_EQ(pread(fd, range.data(), range.size(), at), static_cast<ssize_t>(range.size()));
        for (const uint64_t island_at : islands) {
            if (island_at >= static_cast<uint64_t>(at) && island_at < static_cast<uint64_t>(hole))
                std::fill_n(range.begin() + static_cast<ptrdiff_t>(island_at - static_cast<uint64_t>(at)),
                            std::min<size_t>(island(island_at).size(), range.size() - (island_at - static_cast<uint64_t>(at))), 0);
        }
        EXPECT_TRUE(std::all_of(range.begin(), range.end(), [](uint8_t b) { return b == 0; }));
        data_bytes += range.size();
        at = lseek(fd, hole, SEEK_DATA);
    }
    close(fd);
    EXPECT_LT(data_bytes, uint64_t{1} << 20);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"fw.abs"});
    fs::remove_all(folder);
}

}  // namespace
