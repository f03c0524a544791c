// Reading files with a reason for every failure, locking, replacing a file
// whole through a temporary file, and temporary paths that signals and later
// runs clean up.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/temp_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged_user.h"

namespace {

using namespace std::chrono_literals;

// Directory iteration has no fixed order, so the names are sorted by byte value. Lists compared
// with the result must be in that order too, which puts a leading '.' before letters.
std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs BODY in a child process and returns its exit status as a shell shows
// it: the exit code, or 128 + the signal that ended it.
template <typename Body>
int in_child(Body body)
{
    // The child works on a copy of the parent's memory, including any TempDir alive at the call.
    // It leaves through _exit, which runs no destructors or exit handlers, so it neither deletes
    // the parent's folders nor carries on with the remaining tests.
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by SIGTERM (15) and one that calls _exit(143) both give 143 here, so callers
    // cannot tell the two apart.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FileIo, OnlyRegularFilesAreReadAndFailuresSayWhy)
{
    TempDir dir;
    write_file_bytes(dir.file("a"), std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(*ReadFileContents(dir.file("a").string()), (std::vector<uint8_t>{1, 2, 3}));
    const std::string fifo = dir.file("pipe").string();
    // Nothing opens the other end of this pipe. A plain blocking open for reading would wait for a
    // writer for ever, so a reader that lacks the check hangs the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> failures[] = {
        {dir.file("none").string(), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {"/dev/zero", "not a regular file"},
        {fifo, "not a regular file"},
    };
    for (const auto& [path, reason] : failures) {
        const Result<std::vector<uint8_t>> read = ReadFileContents(path);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.Error().path, path);
        EXPECT_EQ(read.Error().reason, reason);
    }
}

TEST(FileIo, StdioStreamsAreOpenedOnRegularFilesOnlyWithoutWaitingForAPipe)
{
    TempDir dir;
    write_file_bytes(dir.file("a"), std::string("text"));
    Result<StdioFile> file = OpenRegularStdioFile(dir.file("a").string());
    ASSERT_TRUE(file) << file.Error().Describe();
    char text[8] = {};
    // Eight bytes are asked for and the file holds four, so fread comes back short. The untouched
    // zeros after them end the string for the next comparison.
    EXPECT_EQ(std::fread(text, 1, sizeof text, file->get()), 4u);
    EXPECT_STREQ(text, "text");
    const std::string fifo = dir.file("pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A folder gets the general reason here, whereas ReadFileContents reports the system's "Is a
    // directory" for it.
    const std::pair<std::string, std::string> failures[] = {
        {dir.file("none").string(), "No such file or directory"},
        {dir.path().string(), REASON_NOT_REGULAR_FILE},
        {"/dev/zero", REASON_NOT_REGULAR_FILE},
        {fifo, REASON_NOT_REGULAR_FILE},
    };
    for (const auto& [path, reason] : failures) {
        const Result<StdioFile> refused = OpenRegularStdioFile(path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.Error().path, path);
        EXPECT_EQ(refused.Error().reason, reason);
    }
}

TEST(FileIo, ReaderComesBackShortAtTheEnd)
{
    TempDir dir;
    write_file_bytes(dir.file("a"), std::vector<uint8_t>{1, 2, 3, 4, 5});
    CFileReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a").string()));
    EXPECT_EQ(reader.Length(), 5u);
    uint8_t buffer[4] = {};
    // Offset 3 of five bytes leaves two, the values 4 and 5, though four were asked for. An offset
    // past the end, such as 9, gives a count of 0.
    EXPECT_EQ(reader.ReadAt(3, buffer, 4), 2u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(reader.ReadAt(9, buffer, 4), 0u);
}

TEST(FileIo, ResolvingFollowsLinksToTheTarget)
{
    TempDir dir;
    write_file_bytes(dir.file("real.abs"), std::string("x"));
    std::filesystem::create_symlink(dir.file("real.abs"), dir.file("link.abs"));
    // The expected path goes through canonical as well, because the temporary folder may itself be
    // reached through a link.
    EXPECT_EQ(*ResolveFilePath(dir.file("link.abs").string()),
              std::filesystem::canonical(dir.file("real.abs")).string());
    EXPECT_EQ(ResolveFilePath(dir.file("none").string()).Error().reason, "No such file or directory");
}

class Replacement : public testing::Test {
protected:
    Replacement()
    {
        write_file_bytes(target, std::vector<uint8_t>{1, 2, 3});
        // 0640 differs from the 0600 that mkstemp gives and from the 0644 of a usual umask, so a
        // replacement that did not copy the mode would show.
        chmod(target.c_str(), 0640);
    }
    // EXPECT is used because a fatal assertion can only return from a void function. The caller
    // has to keep the returned lock in a variable for as long as the target must stay locked.
    CFileLock lock_target()
    {
        CFileLock lock;
        Failure failure;
        EXPECT_EQ(CFileLock::Acquire(target, 100ms, lock, failure), CFileLock::Outcome::Locked);
        return lock;
    }

    // Members are initialised in declaration order and target is built from dir, so dir must stay
    // first. Both are ready before the constructor body writes the file.
    TempDir dir;
    std::string target = dir.file("fw.abs").string();
};

TEST_F(Replacement, CommitReplacesTheFileWholeAndKeepsItsPermissionBits)
{
    CFileLock lock = lock_target();
    Result<CFileReplacement> replacement = CFileReplacement::Begin(target, lock);
    ASSERT_TRUE(replacement) << replacement.Error().Describe();
    const std::string temporary = replacement->TemporaryPath();
    // The temporary file has to sit beside the target, since rename cannot move a file across file
    // systems.
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // leading dot and the target's own name are part of the prefix.
    EXPECT_EQ(std::filesystem::path(temporary).filename().string().rfind(".fw.abs.insignio-", 0), 0u);
    ASSERT_TRUE(replacement->Write({7, 8, 9, 10}));
    // Until Commit the new bytes exist only in the temporary file: the target still reads 1, 2, 3
    // while ReadBack gives 7, 8, 9, 10.
    EXPECT_EQ(read_file_bytes(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(*replacement->ReadBack(), (std::vector<uint8_t>{7, 8, 9, 10}));
    ASSERT_TRUE(replacement->Commit());
    EXPECT_EQ(read_file_bytes(target), (std::vector<uint8_t>{7, 8, 9, 10}));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"fw.abs"});
}

TEST_F(Replacement, WithoutCommitTheTemporaryFileGoesAndTheTargetStays)
{
    CFileLock lock = lock_target();
    {
        // The inner scope destroys the uncommitted replacement while the lock is still held, so
        // the checks below see what its destructor leaves behind.
        Result<CFileReplacement> replacement = CFileReplacement::Begin(target, lock);
        ASSERT_TRUE(replacement);
        ASSERT_TRUE(replacement->Write({7, 8}));
    }
    EXPECT_EQ(read_file_bytes(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"fw.abs"});
}

// A folder where no file can be made refuses the replacement before anything
// is written.
TEST_F(Replacement, FolderWithoutRoomForTheTemporaryFileIsRefused)
{
    const UnprivilegedUser user({dir.path()});
    CFileLock lock = lock_target();
    chmod(dir.path().c_str(), 0500);
    Result<CFileReplacement> replacement = CFileReplacement::Begin(target, lock);
    chmod(dir.path().c_str(), 0700);
    ASSERT_FALSE(replacement);
    EXPECT_EQ(replacement.Error().Describe(), dir.path().string() + ": Permission denied");
}

// Only the temporary files of this target that a process now ended made go:
// not those of a process still running (this one), of another target, nor
// a user's file of a like name.
TEST_F(Replacement, StaleTemporaryFilesOfThisTargetAreRemovedOthersKept)
{
    const std::string ended = std::to_string(ended_process_number());
    const std::string running = std::to_string(getpid());
    const std::vector<std::string> stale = {".fw.abs.insignio-" + ended + "-a1B2c3",
                                            ".fw.abs.insignio-" + ended + "-zzzzzz"};
    const std::vector<std::string> kept = {
        ".fw.abs.insignio-" + running + "-a1B2c3",  // being written
        ".fw.abs.insignio-backup",                  // the user's
        ".fw.abs.insignio-" + ended + "-short",
        ".fw.abs.insignio-" + ended + "-a1B2c!",
        ".fw.abs.insignio-0" + ended + "-a1B2c3",
        ".fw.abs.insignio--a1B2c3",
        ".fw.abs.insignio-12345678901-a1B2c3",
        ".other.abs.insignio-" + ended + "-a1B2c3",
        "fw.abs.insignio-" + ended + "-a1B2c3",
        "notes.txt",
    };
    for (const std::vector<std::string>* names : {&stale, &kept}) {
        for (const std::string& name : *names)
            write_file_bytes(dir.file(name), std::string("x"));
    }
    EXPECT_EQ(RemoveStaleReplacements(target), 2);
    std::vector<std::string> left = kept;
    left.push_back("fw.abs");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(dir.path()), left);

    // With its copies: those of "fw.abs~" and "fw.abs.~3~" too, nothing else.
    const std::vector<std::string> ofCopies = {".fw.abs~.insignio-" + ended + "-a1B2c3",
                                               ".fw.abs.~3~.insignio-" + ended + "-zzzzzz"};
    for (const std::string& name : ofCopies)
        write_file_bytes(dir.file(name), std::string("x"));
    EXPECT_EQ(RemoveStaleReplacements(target), 0);
    EXPECT_EQ(RemoveStaleReplacements(target, StaleFiles::OfTargetAndItsCopies), 2);
    EXPECT_EQ(names_in(dir.path()), left);
}

// A file whose name is as long as a name may be is replaced like any other:
// its temporary file's name is cut to fit beside it, and a stale one left
// by a killed run is still found as this target's.
TEST_F(Replacement, TargetOfTheLongestNameIsReplacedAndItsStaleFilesFound)
{
    for (const size_t length : {size_t{200}, size_t{238}, size_t{239}, size_t{NAME_MAX}}) {
        SCOPED_TRACE(length);
        const std::string longTarget = dir.file(std::string(length - 4, 'n') + ".abs").string();
        write_file_bytes(longTarget, std::vector<uint8_t>{1, 2, 3});
        ASSERT_TRUE(WriteFileReplacing(longTarget, {4, 5}));
        EXPECT_EQ(read_file_bytes(longTarget), (std::vector<uint8_t>{4, 5}));
        // A temporary file kept past its replacement, as a killed run leaves
        // it, under the number of a process that has ended.
        std::string stalePath;
        {
            Result<CFileReplacement> stale = CFileReplacement::BeginUnlocked(longTarget);
            ASSERT_TRUE(stale) << stale.Error().Describe();
            stalePath = stale->TemporaryPath();
            ASSERT_EQ(link(stalePath.c_str(), dir.file("kept").c_str()), 0);
        }
        const std::string running = "-" + std::to_string(getpid()) + "-";
        const size_t number = stalePath.rfind(running);
        ASSERT_NE(number, std::string::npos) << stalePath;
        stalePath.replace(number, running.size(), "-" + std::to_string(ended_process_number()) + "-");
        ASSERT_EQ(rename(dir.file("kept").c_str(), stalePath.c_str()), 0);
        EXPECT_EQ(RemoveStaleReplacements(longTarget), 1);
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"fw.abs", std::filesystem::path(longTarget).filename().string()}));
        std::filesystem::remove(longTarget);
    }
}

// A new head and the old file's bytes after it, holes and all; the read-back
// check of those bytes sees a copy that no longer matches its source.
TEST_F(Replacement, TailIsCopiedWithItsHolesAndCheckedAgainstItsSource)
{
    constexpr off_t HOLE = 8 << 20;
    const std::string tail_data = "after the hole";
    {
        const int fd = open(target.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, tail_data.data(), tail_data.size(), HOLE), static_cast<ssize_t>(tail_data.size()));
        ASSERT_EQ(ftruncate(fd, 2 * HOLE), 0);
        close(fd);
    }
    CFileLock lock = lock_target();
    const uint64_t length = lock.Reader().Length();
    Result<CFileReplacement> replacement = CFileReplacement::Begin(target, lock);
    ASSERT_TRUE(replacement) << replacement.Error().Describe();
    const std::vector<uint8_t> head = {7, 8};
    ASSERT_TRUE(replacement->WriteWithTail(head, lock.Reader(), length));
    EXPECT_TRUE(replacement->CheckTailReadsBack(lock.Reader(), head.size(), length));

    CFileReader copy;
    ASSERT_TRUE(copy.Open(replacement->TemporaryPath()));
    EXPECT_EQ(copy.Length(), length);
    EXPECT_EQ(*copy.ReadRange(0, 3, "copy"), (std::vector<uint8_t>{7, 8, 3}));
    const Result<std::vector<uint8_t>> moved = copy.ReadRange(HOLE, tail_data.size(), "copy");
    EXPECT_EQ(std::string(moved->begin(), moved->end()), tail_data);
    struct stat st {};
    ASSERT_EQ(fstat(copy.Descriptor(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were written out";

    // The source changed after the copy, or is longer than the copy.
    const struct {
        const char* change;
        uint64_t length;
        const char* reason;
    } changes[] = {
        {"a byte after the hole", length, "the bytes after the last chunk differ"},
        {"", length + 1, "its length differs"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.reason);
        if (*change.change) {
            const int fd = open(target.c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(fd, "X", 1, HOLE + 1), 1);
            close(fd);
        }
        const Status checked = replacement->CheckTailReadsBack(lock.Reader(), head.size(), change.length);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.Error().reason, change.reason);
    }
}

TEST_F(Replacement, SecondLockWaitsThenGivesUp)
{
    CFileLock first = lock_target();
    CFileLock second;
    Failure failure;
    const auto start = std::chrono::steady_clock::now();
    // Both locks belong to the same process, yet the second is refused, so a lock excludes other
    // openings of the file and not just other processes.
    EXPECT_EQ(CFileLock::Acquire(target, 300ms, second, failure), CFileLock::Outcome::Busy);
    // Only the lower bound is checked, so a slow machine cannot fail the test. The steady clock
    // keeps changes to the system time out of the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(failure.path, target);
}

// A program that waited for the lock while the holder renamed a new file over
// the path must lock and read the new file, not the old one it opened.
TEST_F(Replacement, LockFollowsAFileRenamedIntoPlaceWhileWaiting)
{
    const int holder = open(target.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(holder);  // the inherited descriptor shares the parent's lock
        CFileLock lock;
        Failure failure;
        // Exit code 10 means the lock was not obtained and 11 that the wrong bytes were read,
        // which tells the two failures apart in the parent.
        if (CFileLock::Acquire(target, 5s, lock, failure) != CFileLock::Outcome::Locked)
            _exit(10);
        const Result<std::vector<uint8_t>> bytes = lock.Reader().ReadAll(target);
        _exit(bytes && *bytes == std::vector<uint8_t>{4, 5} ? 0 : 11);
    }
    // The pause lets the child open the old file and start waiting. A child that starts later than
    // this opens the new file directly, and the test passes without reaching the case it is meant
    // for.
    std::this_thread::sleep_for(200ms);
    write_file_bytes(dir.file("new"), std::vector<uint8_t>{4, 5});
    ASSERT_EQ(rename(dir.file("new").c_str(), target.c_str()), 0);
    // The lock ends when the last descriptor of this opening is closed. The child has closed its
    // copy, so this call releases the old file and wakes the waiter.
    close(holder);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConsoleInterface, FailureIsItsMessageThenTheFileAndTheReason)
{
    std::ostringstream err;
    std::ostringstream out;
    CConsoleInterface ui(err, out);
    ui.FailureBox("can't recognize binary file", Failure{"/tmp/fw.abs", "No such file or directory"});
    // An empty Failure adds no second line, so only the message is printed.
    ui.FailureBox("Update boot logo fail", Failure{});
    ui.ShowNothingWritten("/tmp/fw.abs");
    ui.ShowReport({"boot   logo.bmp   30,566 of 30,592 bytes"});
    EXPECT_EQ(err.str(), "can't recognize binary file\n/tmp/fw.abs: No such file or directory\n"
                         "Update boot logo fail\nnothing was written to /tmp/fw.abs\n");
    EXPECT_EQ(out.str(), "boot   logo.bmp   30,566 of 30,592 bytes\n");
}

TEST(ConsoleInterface, ProgressLinesGoWhereTheReportGoes)
{
    std::ostringstream err;
    std::ostringstream out;
    CConsoleInterface ui(err, out);
    ui.ShowProgress("width: 720, height: 576");
    ui.ShowReport({"boot   logo.bmp   30,566 of 30,592 bytes"});
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "width: 720, height: 576\nboot   logo.bmp   30,566 of 30,592 bytes\n");
}

// The work folders carry the number of the process that made them.
TEST(TempFolder, NameCarriesTheProcessNumber)
{
    const std::optional<CTempFolder> folder = CTempFolder::Create();
    ASSERT_TRUE(folder);
    // Path() ends in a separator. For "/tmp/insignio-12-x/" parent_path drops just the empty last
    // part, and filename then gives the folder's own name.
    const std::string name = std::filesystem::path(folder->Path()).parent_path().filename().string();
    EXPECT_EQ(name.rfind("insignio-" + std::to_string(getpid()) + "-", 0), 0u) << name;
}

TEST(TempFolder, StaleFoldersOfEndedProcessesAreRemoved)
{
    TempDir root;
    // A process that has ended: a child that is already reaped.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    // Until it is reaped, an ended child still occupies its process number and would pass for a
    // running one.
    waitpid(ended, nullptr, 0);
    const std::string stale = "insignio-" + std::to_string(ended) + "-AbC123";
    // The parent process is sure to have been running when this number was taken, and it is not
    // the process doing the cleanup.
    const std::string live = "insignio-" + std::to_string(getppid()) + "-AbC123";
    for (const std::string& name : {stale, live, std::string("insignio-12x-AbC123"), std::string("other-1-AbC123")}) {
        std::filesystem::create_directory(root.file(name));
        write_file_bytes(root.file(name) / "out.m2v", std::string("x"));
    }
    EXPECT_EQ(RemoveStaleTempFolders(root.path().string() + "/"), 1);
    std::vector<std::string> kept{"insignio-12x-AbC123", live, "other-1-AbC123"};
    // The digits of the live process number decide whether it sorts before or after "12x", so the
    // expected order is worked out at run time.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(root.path()), kept);
}

// SIGINT, SIGTERM and SIGHUP remove every registered file and folder and end
// the program with 128 + the signal's number.
TEST(TemporaryPaths, TerminatingSignalsRemoveThemAndExitWith128PlusTheSignal)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const std::string folder = dir.file("work").string();
        const std::string file = dir.file(".fw.abs.insignio-XXXXXX").string();
        const int status = in_child([&] {
            std::filesystem::create_directory(folder);
            for (int i = 0; i < 40; ++i)
                write_file_bytes(folder + "/file" + std::to_string(i), std::string(100, 'x'));
            write_file_bytes(file, std::string("x"));
            // The flag is true for a folder, which has to go with its contents, and false for a
            // single file.
            RegisterTemporaryPath(folder, true);
            RegisterTemporaryPath(file, false);
            raise(signal_number);
            // Reached only if raise returns, so a status of 99 means the signal did not end the
            // process.
            _exit(99);
        });
        EXPECT_EQ(status, 128 + signal_number);
        EXPECT_TRUE(names_in(dir.path()).empty());
    }
}

// A signal that comes while the program names the next image of the report
// still ends it with one whole line, the one for the image before or the
// one for the next: never without a word, never with a mixed line.
TEST(TemporaryPaths, SignalWhileTheReportIsRenewedWritesOneWholeLine)
{
    constexpr int RUNS = 200;
    constexpr int LATEST_SIGNAL_US = 300;
    const std::string lines[2] = {"nothing was written to /images/first.abs\n",
                                  "nothing was written to /images/second one.abs\n"};
    std::mt19937 random(12345);
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE(run);
        int err[2];
        int started[2];
        ASSERT_EQ(pipe(err), 0);
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(err[1], STDERR_FILENO);
            SetInterruptionReport("/images/first.abs", lines[0], "done\n");
            const char one = 1;
            if (write(started[1], &one, 1) != 1)
                _exit(98);
            for (int i = 1;; ++i)
                SetInterruptionReport(i % 2 ? "/images/second one.abs" : "/images/first.abs", lines[i % 2], "done\n");
        }
        close(err[1]);
        close(started[1]);
        char byte = 0;
        ASSERT_EQ(read(started[0], &byte, 1), 1);
        close(started[0]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, LATEST_SIGNAL_US)(random)));
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        close(err[0]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
        EXPECT_TRUE(said == lines[0] || said == lines[1]) << "'" << said << "'";
    }
}

// A file nobody locks, made or replaced whole: a new file gets the mode
// files are made with, a replaced one keeps its own, a link is followed, and
// a failure leaves the target and its folder as they were.
TEST(WriteFileReplacing, MakesOrReplacesTheWholeFileAndNothingElse)
{
    TempDir dir;
    const std::string fresh = dir.file("new.m2v").string();
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileReplacing(fresh, {1, 2, 3}));
    EXPECT_EQ(read_file_bytes(fresh), (std::vector<uint8_t>{1, 2, 3}));
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    const std::string old = dir.file("old.m2v").string();
    write_file_bytes(old, std::string(1000, 'x'));
    ::chmod(old.c_str(), 0640);
    ::symlink(old.c_str(), dir.file("link.m2v").c_str());
    ASSERT_TRUE(WriteFileReplacing(dir.file("link.m2v").string(), {4, 5}));
    ::umask(mask);
    EXPECT_EQ(read_file_bytes(old), (std::vector<uint8_t>{4, 5}));
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.m2v")));

    // A link to a file not made yet, relative and through a second link, stays
    // a link: the file it leads to is made; one that leads into a folder that
    // does not exist stays too.
    std::filesystem::create_directory(dir.file("streams"));
    ::symlink("streams/made.m2v", dir.file("streams.link").c_str());
    ::symlink("streams.link", dir.file("ahead.m2v").c_str());
    ASSERT_TRUE(WriteFileReplacing(dir.file("ahead.m2v").string(), {7, 8}));
    EXPECT_EQ(read_file_bytes(dir.file("streams/made.m2v")), (std::vector<uint8_t>{7, 8}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("ahead.m2v")));
    ::symlink("none/lost.m2v", dir.file("lost.m2v").c_str());
    const Status noTargetFolder = WriteFileReplacing(dir.file("lost.m2v").string(), {9});
    ASSERT_FALSE(noTargetFolder);
    EXPECT_EQ(noTargetFolder.Error().reason, "No such file or directory");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("lost.m2v")));
    for (const char* name : {"ahead.m2v", "lost.m2v", "streams.link"})
        std::filesystem::remove(dir.file(name));
    std::filesystem::remove_all(dir.file("streams"));

    std::filesystem::create_directory(dir.file("folder.m2v"));
    const Status refused = WriteFileReplacing(dir.file("folder.m2v").string(), {6});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().Describe(), dir.file("folder.m2v").string() + ": Is a directory");
    const Status noFolder = WriteFileReplacing(dir.file("none/x.m2v").string(), {6});
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.Error().reason, "No such file or directory");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.m2v", "link.m2v", "new.m2v", "old.m2v"}));
}

// A revocable commit puts the new file in place at once; revoked, the
// target is as it was before (the earlier file, or none), kept, it is the new
// file; either way nothing else is left in the folder.
TEST(RevocableCommit, RevokingPutsTheTargetBackAsItWas)
{
    const std::vector<uint8_t> earlier = {1, 2, 3};
    const std::vector<uint8_t> fresh = {7, 8};
    for (const bool hadEarlier : {false, true}) {
        for (const bool revoke : {false, true}) {
            SCOPED_TRACE(std::string(hadEarlier ? "earlier file" : "no file") + (revoke ? ", revoked" : ", kept"));
            TempDir dir;
            const std::string target = dir.file("card.png").string();
            if (hadEarlier)
                write_file_bytes(target, earlier);
            {
                Result<CFileReplacement> replacement = CFileReplacement::BeginUnlocked(target);
                ASSERT_TRUE(replacement);
                ASSERT_TRUE(replacement->Write(fresh));
                Result<CRevocableCommit> commit = replacement->CommitRevocably();
                ASSERT_TRUE(commit);
                EXPECT_EQ(read_file_bytes(target), fresh);
                if (revoke)
                    commit->Revoke();
            }
            const bool targetGone = revoke && !hadEarlier;
            if (!targetGone) {
                EXPECT_EQ(read_file_bytes(target), revoke ? earlier : fresh);
            }
            EXPECT_EQ(names_in(dir.path()), targetGone ? std::vector<std::string>{} : std::vector<std::string>{"card.png"});
        }
    }
}

// A commit that a signal revokes (a backup copy kept for an update): the
// signal puts the earlier file back, or removes the new one, while the
// update's target is not yet replaced, and leaves it once the target is.
TEST(RevocableCommit, SignalBeforeTheReportedTargetIsReplacedRevokesIt)
{
    const std::vector<uint8_t> earlier = {1, 2, 3};
    const std::vector<uint8_t> fresh = {7, 8};
    for (const bool hadEarlier : {false, true}) {
        for (const bool targetReplaced : {false, true}) {
            SCOPED_TRACE(std::string(hadEarlier ? "earlier copy" : "no copy") +
                         (targetReplaced ? ", target replaced" : ", target not replaced"));
            TempDir dir;
            const std::string target = dir.file("fw.abs").string();
            const std::string copy = dir.file("fw.abs~").string();
            write_file_bytes(target, std::string("old image"));
            if (hadEarlier)
                write_file_bytes(copy, earlier);
            const int status = in_child([&] {
                // The test's folder is no work of the child's for its handler to remove.
                UnregisterTemporaryPath(dir.path().string());
                SetInterruptionReport(target, "", "");
                Result<CFileReplacement> image = CFileReplacement::BeginUnlocked(target);
                Result<CFileReplacement> backup = CFileReplacement::BeginUnlocked(copy);
                if (!image || !backup || !image->Write({9}) || !backup->Write(fresh))
                    _exit(98);
                image->ReportCompletionOnInterruption();
                Result<CRevocableCommit> kept =
                    backup->CommitRevocably(CFileReplacement::InterruptionRevokes::Yes);
                if (!kept || (targetReplaced && !image->Commit()))
                    _exit(97);
                raise(SIGINT);
                _exit(99);
            });
            EXPECT_EQ(status, 128 + SIGINT);
            const bool copyGone = !targetReplaced && !hadEarlier;
            if (!copyGone) {
                EXPECT_EQ(read_file_bytes(copy), targetReplaced ? fresh : earlier);
            }
            EXPECT_EQ(names_in(dir.path()),
                      copyGone ? std::vector<std::string>{"fw.abs"} : (std::vector<std::string>{"fw.abs", "fw.abs~"}));
        }
    }
}

TEST(TemporaryPaths, UnregisteredPathsAreLeftAlone)
{
    // Not a TempDir: that folder is itself registered.
    std::string folder = (std::filesystem::temp_directory_path() / "kept-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so the file's path can be built only
    // after this call.
    ASSERT_TRUE(mkdtemp(folder.data()));
    const std::string file = folder + "/kept";
    write_file_bytes(file, std::string("x"));
    const int status = in_child([&] {
        RegisterTemporaryPath(file, false);
        UnregisterTemporaryPath(file);
        raise(SIGTERM);
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove_all(folder);
}

}  // namespace
