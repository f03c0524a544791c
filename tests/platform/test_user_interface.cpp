/*
 * Checks how logged errors and wait cursors reach a user interface, using a string stream for the
 * console and recording interfaces elsewhere. An error already logged adds nothing on the console,
 * but becomes a message where the default behaviour is kept.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "platform/message_box.h"
#include "tests/support/event_interface.h"
#include "tests/support/recording_interface.h"

namespace {

TEST(ConsoleInterface, ErrorAlreadyOnStandardErrorIsNotWrittenAgain)
{
    std::ostringstream err;
    CConsoleInterface ui(err);
    ui.ShowLoggedError("Couldn't open parameter file pal.par");
    ui.BeginWaitCursor();
    ui.EndWaitCursor();
    EXPECT_EQ(err.str(), "");
}

TEST(UserInterface, LoggedErrorIsAMessageBoxWhereNotOverridden)
{
    RecordingInterface ui;
    ui.ShowLoggedError("Couldn't open parameter file pal.par");
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Couldn't open parameter file pal.par"});
}

TEST(WaitCursor, IsShownForTheLifeOfTheObjectAlsoWhenLeftByAnException)
{
    EventInterface ui;
    {
        const CWaitCursor wait(ui);
        EXPECT_EQ(ui.wait_depth, 1);
    }
    try {
        // Unwinding destroys this object before the handler runs, which is where the second
        // "restore" comes from.
        const CWaitCursor wait(ui);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ui.events, (std::vector<std::string>{"wait", "restore", "wait", "restore"}));
}

}  // namespace
