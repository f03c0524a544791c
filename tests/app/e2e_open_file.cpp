// `insignio FILE` through the built program, as a file manager starts it
// from the desktop entry: a lone existing image or picture opens the dialog
// window; without a display the user is told so and nothing is touched; a
// lone name of a file that is not there keeps the command line's rules.

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "tests/support/firmware_files.h"
#include "tests/support/loader_log.h"
#include "tests/support/picture_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path INSIGNIO = fs::path(INSIGNIO_BIN_DIR) / "insignio";

class OpenFile : public testing::Test {
protected:
    OpenFile()
    {
        environment.unset("LANG").unset("LC_CTYPE").set("LC_ALL", "C.UTF-8");
        write_file_bytes(dir.file("fw 1.abs"), image_bytes);
        write_file_bytes(dir.file("лого.bmp"), make_bmp24(720, 576, flat_picture(720, 576, {10, 200, 90})));
        write_file_bytes(dir.file("ready.M2V"), stream_bytes(STREAM_BYTES_MINIMUM + 254, 5));
        // A picture whose name does not say so.
        write_file_bytes(dir.file("photo"), make_bmp24(64, 48, flat_picture(64, 48, {1, 2, 3})));
    }

    ScopedEnvironment environment;
    TempDir dir;
    const std::vector<uint8_t> image_bytes = make_image(standard_chunks(), "V2.0");
};

TEST_F(OpenFile, WithoutADisplayEachFileIsRefusedWithCodeTwoAndNothingChanges)
{
    environment.without_display();
    for (const std::string& name :
         {std::string("fw 1.abs"), (dir.path() / "fw 1.abs").string(), std::string("лого.bmp"),
          std::string("ready.M2V"), std::string("photo")}) {
        SCOPED_TRACE(name);
        const ProgramResult r = run_program(INSIGNIO, {name}, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "insignio: no display to open the dialog window on for '" + name +
                             "'\n(DISPLAY and WAYLAND_DISPLAY are not set).\n\n" + UsageText());
    }
    EXPECT_EQ(read_file_bytes(dir.file("fw 1.abs")), image_bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

// A display that is named but does not answer is found out before the
// toolkit is loaded: one line naming it, the usage, exit 2 and no abort.
TEST_F(OpenFile, AnUnreachableDisplayIsNamedWithCodeTwoAndNothingChanges)
{
    const std::string runtime = dir.path().string();
    const std::string prefix = "insignio: the dialog window cannot be opened: the display ";
    const struct {
        std::vector<std::pair<const char*, std::string>> variables;
        std::string told;
    } cases[] = {
        {{{"DISPLAY", ":4711"}}, "':4711' named by DISPLAY cannot be reached (no X server accepts a connection there)"},
        {{{"DISPLAY", "not a display"}}, "'not a display' named by DISPLAY cannot be reached (not a display name)"},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", "wayland-4711"}},
         "':4711' named by DISPLAY cannot be reached (no X server accepts a connection there)"},
        {{{"WAYLAND_DISPLAY", "wayland-4711"}, {"XDG_RUNTIME_DIR", runtime}},
         "'wayland-4711' named by WAYLAND_DISPLAY cannot be reached (" + runtime +
             "/wayland-4711: No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        ScopedEnvironment display;
        display.without_display();
        for (const auto& [name, value] : c.variables)
            display.set(name, value);
        const ProgramResult r = run_program(INSIGNIO, {"fw 1.abs"}, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, prefix + c.told + "\n\n" + UsageText());
    }
    EXPECT_EQ(read_file_bytes(dir.file("fw 1.abs")), image_bytes);
    // Nothing new in the folder, a core file included.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

// Lone names that open no dialog window: they are read as before, whether a
// display is there or not.
TEST_F(OpenFile, LoneNamesOfNoFileToOpenKeepTheCommandLineRules)
{
    environment.without_display();
    write_file_bytes(dir.file("notes.txt"), std::string("not a picture"));
    fs::create_directory(dir.file("folder.abs"));
    const std::string hint = " (an image name ends in .bin or .abs)";
    const std::string gone = (dir.path() / "gone.abs").string();
    const struct {
        const char* word;
        int exit_code;
        std::string err;
    } cases[] = {
        {"notes.txt", 2, "insignio: unexpected word 'notes.txt'" + hint + "\nTry 'insignio --help' for more information.\n"},
        {"gone.png", 2,
         "insignio: no file 'gone.png' in the working directory or the program's folder\nTry 'insignio --help' for more information.\n"},
        // A batch update of an image that is not there, as before.
        {"gone.abs", 1, "can't recognize binary file\n" + gone + ": No such file or directory\nnothing was written to " +
                            gone + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const ProgramResult r = run_program(INSIGNIO, {c.word}, dir.path());
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists(dir.file("gone.abs")));
}

#if INSIGNIO_WITH_DIALOG
// With a display the window opens and stays open, the image untouched.
TEST_F(OpenFile, WithADisplayTheDialogWindowOpens)
{
    for (const char* name : {"fw 1.abs", "лого.bmp"}) {
        SCOPED_TRACE(name);
        const InteractiveStart start =
            start_interactive_mode(INSIGNIO, "insignio-dialog.so", {(dir.path() / name).string()});
        EXPECT_TRUE(start.module_initialised) << start.err;
        EXPECT_TRUE(start.still_running);
    }
    EXPECT_EQ(read_file_bytes(dir.file("fw 1.abs")), image_bytes);
}
#endif

}  // namespace
