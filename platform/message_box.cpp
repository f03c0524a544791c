#include "platform/message_box.h"

CConsoleInterface::CConsoleInterface(std::ostream& err) : m_err(err) {}

void CConsoleInterface::MessageBox(const std::string& text)
{
    m_err << text << '\n' << std::flush;
}

void CConsoleInterface::ShowLoggedError(const std::string&) {}

CWaitCursor::CWaitCursor(CUserInterface& ui) : m_ui(ui)
{
    m_ui.BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    m_ui.EndWaitCursor();
}
