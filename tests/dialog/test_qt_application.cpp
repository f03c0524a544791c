// The application object of dialog mode takes the locale from the
// environment as Qt does, except for numbers: the encoder's statistics are
// written with printf formats and must keep their decimal point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCoreApplication>

#include "tests/support/qt/qt_test_application.h"

namespace {

TEST(QtApplication, KeepsNumbersInTheCLocaleAndSeesOnlyTheProgramName)
{
    // The first application object of this test program is made here.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    setenv("LC_ALL", "C.UTF-8", 1);
    EnsureQtApplication();

    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), "C.UTF-8");
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_EQ(std::string(text), "2.5");
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{"insignio"});
}

}  // namespace
