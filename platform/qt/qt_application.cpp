/*
 * Creates the QApplication first, then restores LC_NUMERIC and installs the translations.
 */
#include "platform/qt/qt_application.h"

#include <clocale>

#include "platform/qt/qt_translations.h"

CQtApplication::CQtApplication() : m_app(m_nArgc, m_argv)
{
    std::setlocale(LC_NUMERIC, "C");
    UseInterfaceLanguage(LanguageOfEnvironment());
}
