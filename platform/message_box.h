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

    // An error whose text is already on standard error, such as a fatal
    // error of the encoder. A window shows it in a message box.
    virtual void ShowLoggedError(const std::string& text) { MessageBox(text); }

    // The wait cursor while the user-interface thread is busy. Calls nest;
    // each Begin is matched by one End. Without a window there is no cursor.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

// The command-line modes have no window: a message box is its text and one
// line break on standard error, and the program goes on as if OK had been
// pressed. An error already on standard error is not written again, and there
// is no wait cursor.
class CConsoleInterface : public CUserInterface {
public:
    explicit CConsoleInterface(std::ostream& err);
    void MessageBox(const std::string& text) override;
    void ShowLoggedError(const std::string& text) override;

private:
    std::ostream& m_err;
};

// Shows the wait cursor of UI for the life of the object.
class CWaitCursor {
public:
    explicit CWaitCursor(CUserInterface& ui);
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    CUserInterface& m_ui;
};
