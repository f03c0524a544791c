// Messages to the user. Every message box of the program has one OK button
// and the application's title as caption, the warning icon unless it tells
// of a success; the call returns once the user has acknowledged it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

inline constexpr const char* APPLICATION_TITLE = "Insignio";

class CUserInterface {
public:
    virtual ~CUserInterface() = default;
    virtual void MessageBox(const std::string& text) = 0;

    // The box that says the job succeeded; a window gives it the information
    // icon. Without a window it is a message box like any other.
    virtual void SuccessBox(const std::string& text) { MessageBox(text); }

    // The box about a picture of no logo's size, always followed by the
    // failure's box of the logo: a window shows the two in one box.
    virtual void PictureSizeBox(const std::string& text) { MessageBox(text); }

    // A failure's message box, with what caused it: which file (when one is
    // concerned) and why. The message's text stays as it is; the cause comes
    // after it. Without a window the cause is one more line, "FILE: REASON".
    virtual void FailureBox(const std::string& text, const Failure& cause);

    // An error whose text is already on standard error, such as a fatal
    // error of the encoder. A window shows it in a message box.
    virtual void ShowLoggedError(const std::string& text) { MessageBox(text); }

    // Said once at the end of an update that failed, when the image file was
    // left exactly as it was. Without a window: the line
    // "nothing was written to IMAGE". A window has said enough already.
    virtual void ShowNothingWritten(const std::string&) {}

    // A line about the work as it goes: what reading a picture found out, a
    // preview written. On standard output, with or without a window.
    virtual void ShowProgress(const std::string& line);

    // The encoder's text as it works (a line per picture, a dot per row of
    // macroblocks, warnings, its fatal message), in pieces each to be shown at
    // once. On standard error, flushed, with or without a window.
    virtual void ShowEncoderText(std::string_view text);

    // Lines that report what a successful job did (standard output without a
    // window; a window shows none).
    virtual void ShowReport(const std::vector<std::string>&) {}

    // The wait cursor while the user-interface thread is busy. Calls nest;
    // each Begin is matched by one End. Without a window there is no cursor.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

// The command-line modes have no window: a message box is its text and one
// line break on standard error, and the program goes on as if OK had been
// pressed. An error already on standard error is not written again, and there
// is no wait cursor. Progress lines and reports go to standard output, or to
// the stream given for it.
class CConsoleInterface : public CUserInterface {
public:
    explicit CConsoleInterface(std::ostream& err);
    CConsoleInterface(std::ostream& err, std::ostream& out);
    void MessageBox(const std::string& text) override;
    void FailureBox(const std::string& text, const Failure& cause) override;
    void ShowLoggedError(const std::string& text) override;
    void ShowNothingWritten(const std::string& imagePath) override;
    void ShowProgress(const std::string& line) override;
    void ShowReport(const std::vector<std::string>& lines) override;

private:
    // Standard output, or the stream given in its place.
    std::ostream& Out() const;

    std::ostream& m_err;
    std::ostream* m_out = nullptr;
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
