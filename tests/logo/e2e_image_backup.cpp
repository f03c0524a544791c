// The copy of the original image that an update keeps, through the built
// insignio: byte-identical to the image as it was, named as GNU tools name
// backups (--backup[=CONTROL], --suffix, VERSION_CONTROL,
// SIMPLE_BACKUP_SUFFIX), never made unless asked for, and made before the
// new image replaces the old: killed at that rename the original is
// untouched and the copy whole; a copy that cannot be written stops the
// update with the image as it was and nothing left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/firmware_image.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged_user.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";

class ImageBackup : public testing::Test {
protected:
    void SetUp() override
    {
        old_image = make_image(standard_chunks(), "V1.0");
        write_file_bytes(image(), old_image);
        write_file_bytes(dir.file("block.bin"), Bytes(300, 0x5A));
        environment.unset("VERSION_CONTROL").unset("SIMPLE_BACKUP_SUFFIX").without_display();
    }
    fs::path image() const { return dir.file("fw.abs"); }
    ProgramResult update(std::vector<std::string> options, const fs::path& program = INSIGNIO)
    {
        std::vector<std::string> args{image().string(), "-b", dir.file("block.bin").string()};
        args.insert(args.end(), options.begin(), options.end());
        return run_program(program, args);
    }
    // The names in the test's folder beside the image and the block data file.
    std::vector<std::string> copies() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "fw.abs" && name != "block.bin")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    bool scans(const Bytes& bytes)
    {
        CFirmwareImage scanner;
        return scanner.ScanBytes(bytes, "image").Ok();
    }

    TempDir dir;
    ScopedEnvironment environment;
    Bytes old_image;
};

TEST_F(ImageBackup, TheCopyIsTheImageAsItWasAndTheNewImageIsRight)
{
    const ProgramResult r = update({"--backup=simple"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), old_image);
    const Bytes written = read_file_bytes(image());
    EXPECT_NE(written, old_image);
    EXPECT_TRUE(scans(written));
    EXPECT_NE(r.out.find("the original image is kept as " + dir.file("fw.abs~").string() + "\n"), std::string::npos)
        << r.out;
    // A second update replaces the simple copy with the image it found; one
    // that changes nothing replaces nothing and keeps no copy.
    write_file_bytes(dir.file("block.bin"), Bytes(200, 0x33));
    ASSERT_EQ(update({"--backup=never"}).exit_code, 0);
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), written);
    const Bytes second = read_file_bytes(image());
    const ProgramResult unchanged = update({"--backup=simple"});
    ASSERT_EQ(unchanged.exit_code, 0) << unchanged.err;
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), written);
    EXPECT_EQ(unchanged.out.find("kept as"), std::string::npos) << unchanged.out;
    EXPECT_EQ(read_file_bytes(image()), second);
    EXPECT_EQ(copies(), std::vector<std::string>{"fw.abs~"});
}

// A dry run replaces nothing, so it keeps no copy and names none.
TEST_F(ImageBackup, ADryRunKeepsNoCopy)
{
    const ProgramResult r = update({"--backup=simple", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file_bytes(image()), old_image);
    EXPECT_EQ(copies(), std::vector<std::string>{});
    EXPECT_EQ(r.out.find("kept as"), std::string::npos) << r.out;
}

// The copy is as private as the image: its permission bits (set-id and
// sticky bits too), and, where the user may give them (root), its owner and
// group, never the umask's defaults or an older copy's. The new image keeps
// them as well. The copy has the image's times too.
TEST_F(ImageBackup, TheCopyHasTheImagesPermissionsOwnerAndTimes)
{
    const bool root = geteuid() == 0;
    // Ids of nobody on this machine, which only root may give a file.
    constexpr uid_t OTHER_OWNER = 4321;
    constexpr gid_t OTHER_GROUP = 8765;
    const struct {
        mode_t mode;
        bool olderCopy;
    } cases[] = {{0600, false}, {0640, true}, {04750, false}, {01604, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.olderCopy ? " over an older copy" : ""));
        for (const std::string& name : copies())
            fs::remove(dir.file(name));
        write_file_bytes(image(), old_image);
        if (c.olderCopy) {
            write_file_bytes(dir.file("fw.abs~"), std::string("an older copy"));
            ASSERT_EQ(chmod(dir.file("fw.abs~").c_str(), 0666), 0);
        }
        if (root) {
            ASSERT_EQ(chown(image().c_str(), OTHER_OWNER, OTHER_GROUP), 0);
        }
        ASSERT_EQ(chmod(image().c_str(), c.mode), 0);
        const timespec written_long_ago[2] = {{UTIME_OMIT, UTIME_OMIT}, {1577836800, 987654321}};
        ASSERT_EQ(utimensat(AT_FDCWD, image().c_str(), written_long_ago, 0), 0);
        struct stat before {};
        ASSERT_EQ(stat(image().c_str(), &before), 0);
        const ProgramResult r = update({"--backup=simple"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), old_image);
        EXPECT_NE(read_file_bytes(image()), old_image);
        for (const fs::path& file : {dir.file("fw.abs~"), image()}) {
            struct stat st {};
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << file;
            EXPECT_EQ(st.st_uid, before.st_uid) << file;
            EXPECT_EQ(st.st_gid, before.st_gid) << file;
        }
        // The copy is of the time the image was last written, as a renamed
        // original would be; the new image is of now.
        struct stat copy {};
        ASSERT_EQ(stat(dir.file("fw.abs~").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mtim.tv_sec, written_long_ago[1].tv_sec);
        EXPECT_EQ(copy.st_mtim.tv_nsec, written_long_ago[1].tv_nsec);
    }
}

// An access control list (granting a user the image, beyond what the
// permission bits tell) and the user's own extended attributes stay on the
// new image and go with its copy.
TEST_F(ImageBackup, TheAccessListAndExtendedAttributesStayOnTheImageAndItsCopy)
{
    // The system's form of an access list: version 2, then tag, permissions
    // and id for each entry (owner rw, user 4321 rw, group r, mask rw, others
    // none), little-endian.
    const auto entry = [](uint16_t tag, uint16_t permissions, uint32_t id) {
        return Bytes{static_cast<uint8_t>(tag),         static_cast<uint8_t>(tag >> 8),
                     static_cast<uint8_t>(permissions), static_cast<uint8_t>(permissions >> 8),
                     static_cast<uint8_t>(id),          static_cast<uint8_t>(id >> 8),
                     static_cast<uint8_t>(id >> 16),    static_cast<uint8_t>(id >> 24)};
    };
    Bytes access_list = {2, 0, 0, 0};
    for (const Bytes& part : {entry(0x01, 6, ~0u), entry(0x02, 6, 4321), entry(0x04, 4, ~0u), entry(0x10, 6, ~0u),
                              entry(0x20, 0, ~0u)})
        access_list.insert(access_list.end(), part.begin(), part.end());
    const std::string note = "bought in 2024";
    const struct {
        const char* name;
        Bytes value;
    } attributes[] = {{"system.posix_acl_access", access_list}, {"user.note", Bytes(note.begin(), note.end())}};
    for (const auto& attribute : attributes) {
        if (setxattr(image().c_str(), attribute.name, attribute.value.data(), attribute.value.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no " << attribute.name << ": " << std::strerror(errno);
    }
    const ProgramResult r = update({"--backup=simple"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(read_file_bytes(image()), old_image);
    for (const fs::path& file : {image(), dir.file("fw.abs~")}) {
        for (const auto& attribute : attributes) {
            Bytes value(256);
            const ssize_t length = getxattr(file.c_str(), attribute.name, value.data(), value.size());
            ASSERT_GE(length, 0) << file << " " << attribute.name;
            value.resize(static_cast<size_t>(length));
            EXPECT_EQ(value, attribute.value) << file << " " << attribute.name;
        }
    }
}

// An image shared by a group (root's, writable by the group) updated by
// another member of the group: the new image and its copy are that user's,
// as files it makes must be, but they keep the group and the permission
// bits, so that the group's other members may still update the image and
// read the copy.
TEST_F(ImageBackup, ASharedImageAndItsCopyKeepTheGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user's and group";
    // A group this test's user is made a member of, which need not exist.
    constexpr gid_t SHARED_GROUP = 4242;
    { const UnprivilegedUser folder_owner({dir.path()}); }
    ASSERT_EQ(chown(image().c_str(), 0, SHARED_GROUP), 0);
    ASSERT_EQ(chmod(image().c_str(), 0664), 0);
    // The program is copied where that user may run it: a build below
    // root's home is closed to others.
    const TempDir program_folder;
    ASSERT_EQ(chmod(program_folder.path().c_str(), 0755), 0);
    const fs::path program = program_folder.file("insignio");
    fs::copy_file(INSIGNIO, program);
    {
        const UnprivilegedUser member({}, {SHARED_GROUP});
        const ProgramResult r = update({"--backup=simple"}, program);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), old_image);
    EXPECT_NE(read_file_bytes(image()), old_image);
    struct stat folder {};
    ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
    for (const fs::path& file : {image(), dir.file("fw.abs~")}) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u) << file;
        EXPECT_EQ(st.st_gid, SHARED_GROUP) << file;
        EXPECT_EQ(st.st_uid, folder.st_uid) << file;
    }
    EXPECT_EQ(copies(), std::vector<std::string>{"fw.abs~"});
}

// Files of the user's whose names look like the temporary files of the image
// or of its copy are no one's leftovers: an update with a copy leaves them
// byte for byte, where it removes what a killed run of its own left (of a
// numbered copy too, whose name the next copy does not have).
TEST_F(ImageBackup, FilesNamedLikeTemporaryFilesAreLeftAlone)
{
    const std::string killed = std::to_string(ended_process_number());
    const std::vector<std::string> users = {".fw.abs.insignio-backup", ".fw.abs~.insignio-mycopy",
                                            ".fw.abs.insignio-2024-notes"};
    const std::vector<std::string> leftovers = {".fw.abs.insignio-" + killed + "-Ab12Cd",
                                                ".fw.abs~.insignio-" + killed + "-Ef34Gh",
                                                ".fw.abs.~4~.insignio-" + killed + "-Ij56Kl"};
    for (const std::string& name : users)
        write_file_bytes(dir.file(name), "the user's " + name);
    for (const std::string& name : leftovers)
        write_file_bytes(dir.file(name), std::string("left by a killed run"));
    const ProgramResult r = update({"--backup=simple"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), old_image);
    for (const std::string& name : users) {
        const std::string content = "the user's " + name;
        EXPECT_EQ(read_file_bytes(dir.file(name)), Bytes(content.begin(), content.end())) << name;
    }
    std::vector<std::string> expected = users;
    expected.push_back("fw.abs~");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copies(), expected);
}

// Several images: each keeps its own copy, and each report names only its
// own (an image the update leaves as it was names none).
TEST_F(ImageBackup, EachOfSeveralImagesKeepsItsOwnCopy)
{
    const fs::path second = dir.file("second.abs");
    const fs::path same = dir.file("same.abs");
    write_file_bytes(second, old_image);
    ASSERT_EQ(update({}).exit_code, 0);
    const Bytes updated = read_file_bytes(image());
    write_file_bytes(same, updated);
    write_file_bytes(image(), old_image);
    const ProgramResult r = run_program(INSIGNIO, {image().string(), same.string(), second.string(), "-b",
                                                   dir.file("block.bin").string(), "--backup=simple"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), old_image);
    EXPECT_EQ(read_file_bytes(dir.file("second.abs~")), old_image);
    EXPECT_EQ(copies(), (std::vector<std::string>{"fw.abs~", "same.abs", "second.abs", "second.abs~"}));
    const size_t sameReport = r.out.find(same.string() + ":\n");
    const size_t secondReport = r.out.find(second.string() + ":\n");
    ASSERT_NE(sameReport, std::string::npos) << r.out;
    ASSERT_NE(secondReport, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(sameReport, secondReport - sameReport).find("kept as"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kept as " + dir.file("second.abs~").string(), secondReport), std::string::npos) << r.out;
}

// Each way of asking, with the copies already there, and the names made.
TEST_F(ImageBackup, CopiesAreNamedAsGnuToolsNameBackups)
{
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> environment;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } cases[] = {
        {"not asked for", {}, {}, {}, {}},
        {"VERSION_CONTROL alone asks for nothing", {}, {{"VERSION_CONTROL", "numbered"}}, {}, {}},
        {"none", {"--backup=none"}, {}, {}, {}},
        {"off", {"--backup=off"}, {}, {}, {}},
        {"simple", {"--backup=simple"}, {}, {}, {"fw.abs~"}},
        {"numbered", {"--backup=numbered"}, {}, {}, {"fw.abs.~1~"}},
        {"t, after copies 1 and 9", {"--backup=t"}, {}, {"fw.abs.~1~", "fw.abs.~9~"},
         {"fw.abs.~10~", "fw.abs.~1~", "fw.abs.~9~"}},
        {"existing without numbered copies", {"--backup=existing"}, {}, {"fw.abs~"}, {"fw.abs~"}},
        {"nil with a numbered copy", {"--backup=nil"}, {}, {"fw.abs.~1~"}, {"fw.abs.~1~", "fw.abs.~2~"}},
        {"--backup alone is existing", {"--backup"}, {}, {}, {"fw.abs~"}},
        {"--backup alone follows VERSION_CONTROL", {"--backup"}, {{"VERSION_CONTROL", "numbered"}}, {},
         {"fw.abs.~1~"}},
        {"a word's beginning", {"--backup=num"}, {}, {}, {"fw.abs.~1~"}},
        {"--suffix implies --backup", {"--suffix=.orig"}, {}, {}, {"fw.abs.orig"}},
        {"SIMPLE_BACKUP_SUFFIX", {"--backup=simple"}, {{"SIMPLE_BACKUP_SUFFIX", ".bak"}}, {}, {"fw.abs.bak"}},
        {"--suffix over SIMPLE_BACKUP_SUFFIX", {"--backup=simple", "--suffix=.old"},
         {{"SIMPLE_BACKUP_SUFFIX", ".bak"}}, {}, {"fw.abs.old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : copies())
            fs::remove(dir.file(name));
        write_file_bytes(image(), old_image);
        for (const std::string& name : c.before)
            write_file_bytes(dir.file(name), std::string("an older copy"));
        ScopedEnvironment variables;
        for (const auto& [name, value] : c.environment)
            variables.set(name, value);
        const ProgramResult r = update(c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(copies(), c.after);
        // The copy made is the one new name, or the simple copy replaced.
        for (const std::string& name : c.after) {
            const bool made = std::find(c.before.begin(), c.before.end(), name) == c.before.end() || name == "fw.abs~";
            EXPECT_EQ(read_file_bytes(dir.file(name)) == old_image, made) << name;
        }
    }
}

TEST_F(ImageBackup, AnUnknownBackupTypeIsAUsageErrorAndWritesNothing)
{
    for (const auto& [options, variable, message] :
         std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
             {{"--backup=sometimes"}, "", "unknown backup type 'sometimes'"},
             {{"--backup=n"}, "", "unknown backup type 'n'"},  // none or numbered or nil
             {{"--backup"}, "weekly", "VERSION_CONTROL names no backup type: 'weekly'"},
             {{"--suffix="}, "", "option --suffix has an empty value"},
         }) {
        SCOPED_TRACE(message);
        ScopedEnvironment variables;
        if (!variable.empty())
            variables.set("VERSION_CONTROL", variable);
        const ProgramResult r = update(options);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(read_file_bytes(image()), old_image);
        EXPECT_EQ(copies(), std::vector<std::string>{});
    }
}

// Killed at the rename of the new image over the old one, after the copy:
// the original is untouched and the copy is whole.
TEST_F(ImageBackup, AFaultBetweenTheCopyAndTheRenameLeavesTheOriginalUntouched)
{
    ScopedEnvironment fault;
    fault.set("LD_PRELOAD", WRITE_FAULT_SHIM)
        .set("INSIGNIO_FAULT_CALL", "rename")
        .set("INSIGNIO_FAULT_INDEX", "1")
        .set("INSIGNIO_FAULT_ACTION", "KILL")
        .set("INSIGNIO_FAULT_MATCH", "/.fw.abs.insignio-")
        .set("INSIGNIO_FAULT_LOG", dir.file("faults.log").string());
    const ProgramResult r = update({"--backup=simple"});
    EXPECT_EQ(r.exit_code, 128 + 9) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("faults.log"))) << "the rename was never reached";
    EXPECT_EQ(read_file_bytes(image()), old_image);
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), old_image);
}

// The copy is in place but the new image cannot take the image's name (the
// rename fails): the update fails, and every file is as it was: an older
// simple copy holds what it held, a numbered copy made for it is gone.
// So does SIGINT at that moment, which ends the program in its handler.
TEST_F(ImageBackup, AnUpdateThatFailsAfterTheCopyLeavesTheOlderCopies)
{
    const struct {
        std::string control;
        std::vector<std::string> before;
    } cases[] = {
        {"simple", {"fw.abs~"}},
        {"simple", {}},
        {"numbered", {"fw.abs.~1~"}},
    };
    const struct {
        const char* action;
        int exitCode;
        std::string message;
    } endings[] = {
        {"EIO", 1, "can't write binary file\n" + image().string() + ": Input/output error\nnothing was written to " +
                       image().string() + "\n"},
        {"INT", 130, "interrupted: nothing was written to " + image().string() + "\n"},
    };
    for (const auto& ending : endings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ending.action) + ", " + c.control + " after " + std::to_string(c.before.size()) +
                         " copies");
            for (const std::string& name : copies())
                fs::remove(dir.file(name));
            write_file_bytes(image(), old_image);
            for (const std::string& name : c.before)
                write_file_bytes(dir.file(name), "an older copy " + name);
            ScopedEnvironment fault;
            fault.set("LD_PRELOAD", WRITE_FAULT_SHIM)
                .set("INSIGNIO_FAULT_CALL", "rename")
                .set("INSIGNIO_FAULT_INDEX", "1")
                .set("INSIGNIO_FAULT_ACTION", ending.action)
                .set("INSIGNIO_FAULT_MATCH", "/.fw.abs.insignio-");
            const ProgramResult r = update({"--backup=" + c.control});
            EXPECT_EQ(r.exit_code, ending.exitCode) << r.err;
            EXPECT_TRUE(r.err.ends_with(ending.message)) << r.err;
            EXPECT_EQ(r.out.find("kept as"), std::string::npos) << r.out;
            EXPECT_EQ(read_file_bytes(image()), old_image);
            EXPECT_EQ(copies(), c.before);
            for (const std::string& name : c.before) {
                const std::string content = "an older copy " + name;
                EXPECT_EQ(read_file_bytes(dir.file(name)), Bytes(content.begin(), content.end())) << name;
            }
        }
    }
}

// SIGINT just as the failed update puts the older copy back (after the
// rename of the new image failed): the older copy is back all the same, not
// removed with the update's temporary files.
TEST_F(ImageBackup, SigintWhileTheOlderCopyIsPutBackKeepsIt)
{
    const std::string older = "an older copy";
    write_file_bytes(dir.file("fw.abs~"), older);
    ScopedEnvironment fault;
    // The renames from the hidden names: the copy's into place, the new
    // image's (which fails), the older copy's back.
    fault.set("LD_PRELOAD", WRITE_FAULT_SHIM)
        .set("INSIGNIO_FAULT_CALL", "rename")
        .set("INSIGNIO_FAULT_INDEX", "2,3")
        .set("INSIGNIO_FAULT_ACTION", "EIO,INT")
        .set("INSIGNIO_FAULT_MATCH", "/.fw.abs")
        .set("INSIGNIO_FAULT_LOG", dir.file("faults.log").string());
    const ProgramResult r = update({"--backup=simple"});
    EXPECT_EQ(read_file_bytes(dir.file("faults.log")).size(), 2 * std::string("fault\n").size())
        << "not both renames were reached";
    fs::remove(dir.file("faults.log"));
    EXPECT_EQ(r.exit_code, 130) << r.err;
    EXPECT_TRUE(r.err.ends_with("interrupted: nothing was written to " + image().string() + "\n")) << r.err;
    EXPECT_EQ(read_file_bytes(image()), old_image);
    EXPECT_EQ(copies(), std::vector<std::string>{"fw.abs~"});
    EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), Bytes(older.begin(), older.end()));
}

// A file system without hard links (link fails with EPERM, as on vfat)
// cannot keep the older copy under a second name while the new copy takes
// its name: the older copy is moved aside instead, and still comes back
// when the rename of the new image then fails or SIGINT comes there; after
// a whole update the copy is the image as it was and nothing else is left.
TEST_F(ImageBackup, WithoutHardLinksTheOlderCopyStillComesBack)
{
    const std::string older = "an older copy";
    const struct {
        const char* indexes;
        const char* actions;
        int exitCode;
        std::string lastLine;
        bool olderBack;
    } cases[] = {
        {"1", "EPERM", 0, "", false},
        {"1,3", "EPERM,EIO", 1, "nothing was written to " + image().string() + "\n", true},
        {"1,3", "EPERM,INT", 130, "interrupted: nothing was written to " + image().string() + "\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions);
        for (const std::string& name : copies())
            fs::remove(dir.file(name));
        write_file_bytes(image(), old_image);
        write_file_bytes(dir.file("fw.abs~"), older);
        ScopedEnvironment fault;
        // The second name of the older copy, the copy's rename into place,
        // the new image's rename, counted together.
        fault.set("LD_PRELOAD", WRITE_FAULT_SHIM)
            .set("INSIGNIO_FAULT_CALL", "link,rename")
            .set("INSIGNIO_FAULT_INDEX", c.indexes)
            .set("INSIGNIO_FAULT_ACTION", c.actions)
            .set("INSIGNIO_FAULT_MATCH", "/.fw.abs");
        const ProgramResult r = update({"--backup=simple"});
        EXPECT_EQ(r.exit_code, c.exitCode) << r.err;
        EXPECT_TRUE(r.err.ends_with(c.lastLine)) << r.err;
        EXPECT_EQ(copies(), std::vector<std::string>{"fw.abs~"});
        EXPECT_EQ(read_file_bytes(dir.file("fw.abs~")), c.olderBack ? Bytes(older.begin(), older.end()) : old_image);
        if (c.olderBack) {
            EXPECT_EQ(read_file_bytes(image()), old_image);
        } else {
            EXPECT_NE(read_file_bytes(image()), old_image);
        }
    }
}

// The copy cannot be written (a full disk): nothing is written, the image is
// as it was, and neither a copy nor a temporary file is left.
TEST_F(ImageBackup, ACopyThatCannotBeWrittenStopsTheUpdate)
{
    ScopedEnvironment fault;
    fault.set("LD_PRELOAD", WRITE_FAULT_SHIM)
        .set("INSIGNIO_FAULT_CALL", "write")
        .set("INSIGNIO_FAULT_INDEX", "1")
        .set("INSIGNIO_FAULT_ACTION", "ENOSPC")
        .set("INSIGNIO_FAULT_MATCH", "/.fw.abs~.insignio-");
    const ProgramResult r = update({"--backup=simple"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("can't keep a copy of the original image\n" + dir.file("fw.abs~").string() + ": "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was written to " + image().string()), std::string::npos) << r.err;
    EXPECT_EQ(read_file_bytes(image()), old_image);
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

}  // namespace
