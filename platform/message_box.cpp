#include "platform/message_box.h"

CConsoleInterface::CConsoleInterface(std::ostream& err) : m_err(err) {}

void CConsoleInterface::MessageBox(const std::string& text)
{
    m_err << text << '\n' << std::flush;
}
