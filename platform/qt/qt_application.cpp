/*
 * Resets LC_NUMERIC only after QApplication's constructor, which sets the locale.
 */
#include "platform/qt/qt_application.h"

#include <clocale>

CQtApplication::CQtApplication() : m_app(m_nArgc, m_argv)
{
    std::setlocale(LC_NUMERIC, "C");
}
