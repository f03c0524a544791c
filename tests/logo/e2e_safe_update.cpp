// Fault injection on whole batch updates through the built insignio: three
// picture logos and three data files, killed with SIGKILL at many moments,
// with writes that fail (full disk, I/O error, quota, a byte written wrong),
// two updates of one image at once, a read-only image, a linked image and a
// folder named like an image. After each the image must be exactly the old
// one or exactly the new one and scan with every CRC right, and no temporary
// file may be left behind (after SIGKILL the next run removes what is left).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>

#include "image/firmware_image.h"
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

Child start(const std::vector<std::string>& args, const Environment& extra, const fs::path& logs, const std::string& tag)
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
    posix_spawn_file_actions_addopen(&actions, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start insignio: " + std::string(std::strerror(error)));
    return child;
}

// The exit code, or 128 + the signal that ended the program.
int finish(const Child& child)
{
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

    // A byte of the new image written wrong is found when it is read back.
    const Child child = start(whole_job(), fault("write", 1, "FLIP"), logs(), "flipped");
    EXPECT_EQ(finish(child), 1);
    EXPECT_EQ(faults_made(), 1);
    ++g_counts.injectedFailures;
    const std::string err = text_of(child.err);
    EXPECT_NE(err.find(image().string() + ": the new image did not read back as meant: "), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with(nothing_written())) << err;
    EXPECT_EQ(read_file_bytes(image()), *s_old);
    EXPECT_TRUE(nothing_left_behind());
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
            with_rooms_of(*s_old, *s_new, {scan.m_locBootLogo, scan.m_locMenuLogo, scan.m_locRadioLogo});
        const Bytes data_only =
            with_rooms_of(*s_old, *s_new, {scan.m_locBlockData, scan.m_locDefaultLang, scan.m_locDefaultDb});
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

}  // namespace
