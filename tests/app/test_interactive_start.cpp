// Interactive mode at start-up: the dialog window gets the job the command
// line began, or, with no display to open it on, the user gets the usage and
// exit code 2.
#include <gtest/gtest.h>

#include <sstream>

#include "app/logo_app.h"
#include "platform/process.h"
#include "tests/support/scoped_environment.h"

namespace {

struct DialogCall {
    int bBatch = -1;
    std::string bootName;
    std::string dbName;
    std::string bootPath;
};

class InteractiveStart : public testing::Test {
protected:
    int run(const std::vector<std::string>& words)
    {
        std::vector<std::string> arguments{"/opt/insignio/insignio"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        CLogoApp app(arguments, out, err, {}, [this](const CLogoJob& job) {
            calls.push_back({job.m_bBatch, job.m_strBootName, job.m_strDbName, job.m_strBootPath});
            return 0;
        });
        return app.InitInstance();
    }

    std::ostringstream out;
    std::ostringstream err;
    std::vector<DialogCall> calls;
    ScopedEnvironment environment;
};

TEST_F(InteractiveStart, DialogGetsTheJobOfTheCommandLineOutOfBatchMode)
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        SCOPED_TRACE(variable);
        ScopedEnvironment display;
        display.without_display().set(variable, "x");
        calls.clear();
        EXPECT_EQ(run({"-t", "Boot.bmp", "-db", "chan.df2"}), 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].bBatch, 0);
        EXPECT_EQ(calls[0].bootName, "Boot.bmp");
        EXPECT_EQ(calls[0].dbName, "chan.df2");
        // Resolved as in the other modes, so that the update uses what is shown.
        EXPECT_EQ(calls[0].bootPath, GetWorkingFolder() + "Boot.bmp");
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

TEST_F(InteractiveStart, WithoutADisplayTheUsageIsShownWithCodeTwo)
{
    environment.without_display().set("DISPLAY", "");
    EXPECT_EQ(run({"-m", "menu.bmp"}), 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "insignio: no firmware image named, and no display to open the dialog window on\n"
              "(DISPLAY and WAYLAND_DISPLAY are not set).\n\n" +
                  UsageText());
}

}  // namespace
