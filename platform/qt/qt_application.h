// The toolkit's application object for dialog mode.
#pragma once

#include <string>

#include <QApplication>

// Owns the QApplication. The toolkit sees only the program's name, never the
// command line's words (the application reads those itself, and Qt would act
// on words such as "-style" or "-platform"). Qt sets the C locale from the
// environment; LC_NUMERIC goes back to "C" at once, because the encoder writes
// its numbers with printf formats and they must keep their decimal point.
// The window speaks the language of the environment (LanguageOfEnvironment).
class CQtApplication {
public:
    CQtApplication();
    CQtApplication(const CQtApplication&) = delete;
    CQtApplication& operator=(const CQtApplication&) = delete;

private:
    std::string m_strProgramName = "insignio";
    int m_nArgc = 1;
    char* m_argv[2] = {m_strProgramName.data(), nullptr};
    QApplication m_app;
};
