// Messages to the user. Every message box of the program has one OK button,
// the warning icon and the application's title as caption; the call returns
// once the user has acknowledged it.
#pragma once

#include <ostream>
#include <string>

inline constexpr const char* APPLICATION_TITLE = "Insignio";

class CUserInterface {
public:
    virtual ~CUserInterface() = default;
    virtual void MessageBox(const std::string& text) = 0;
};

// The command-line modes have no window: a message box is its text and one
// line break on standard error, and the program goes on as if OK had been
// pressed.
class CConsoleInterface : public CUserInterface {
public:
    explicit CConsoleInterface(std::ostream& err);
    void MessageBox(const std::string& text) override;

private:
    std::ostream& m_err;
};
