/*
 * Supplies the default behaviour of the user interface and its console version, which writes
 * messages to one stream and progress and reports to another. Boxes funnel through the virtual
 * MessageBox, so a derived class that overrides it also changes the base FailureBox. Lines are
 * flushed as they are written, except in a report, which is flushed once at its end.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <iostream>

void CUserInterface::FailureBox(const std::string& text, const Failure&)
{
    MessageBox(text);
}

void CUserInterface::ShowProgress(const std::string& line)
{
    std::cout << line << '\n' << std::flush;
}

void CUserInterface::ShowEncoderText(std::string_view text)
{
    // Standard output first, so that a log of both keeps the order a
    // terminal shows.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

CConsoleInterface::CConsoleInterface(std::ostream& err) : m_err(err) {}

CConsoleInterface::CConsoleInterface(std::ostream& err, std::ostream& out) : m_err(err), m_out(&out) {}

void CConsoleInterface::MessageBox(const std::string& text)
{
    m_err << text << '\n' << std::flush;
}

void CConsoleInterface::FailureBox(const std::string& text, const Failure& cause)
{
    MessageBox(text);
    // A failure without a reason prints the message alone, even if it has a path.
    if (!cause.reason.empty())
        m_err << cause.Describe() << '\n' << std::flush;
}

void CConsoleInterface::ShowLoggedError(const std::string&) {}

void CConsoleInterface::ShowNothingWritten(const std::string& imagePath)
{
    m_err << "nothing was written to " << imagePath << '\n' << std::flush;
}

void CConsoleInterface::ShowProgress(const std::string& line)
{
    Out() << line << '\n' << std::flush;
}

void CConsoleInterface::ShowReport(const std::vector<std::string>& lines)
{
    std::ostream& out = Out();
    for (const std::string& line : lines)
        out << line << '\n';
    out << std::flush;
}

std::ostream& CConsoleInterface::Out() const
{
    // A null m_out means std::cout, looked up at each call; a given stream must outlive this
    // object.
    return m_out ? *m_out : std::cout;
}

CWaitCursor::CWaitCursor(CUserInterface& ui) : m_ui(ui)
{
    m_ui.BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    // Runs on early returns and exceptions too, which keeps the nested Begin and End calls
    // matched.
    m_ui.EndWaitCursor();
}
