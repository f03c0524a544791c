// Work that may take long (an update, reading a large picture or image) runs
// on a thread of its own while the window goes on drawing itself and
// answering its window manager; what the work tells the user is shown by the
// window's thread, which the work waits for.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"

class QObject;

// The user interface a job on another thread is given: each call is made on
// the thread of CONTEXT (the window's), and returns when it has been made
// there (a message box when the user has closed it). On the window's thread
// itself the calls go straight through.
class CWindowThreadInterface : public CUserInterface {
public:
    CWindowThreadInterface(CUserInterface& target, QObject& context);

    void MessageBox(const std::string& text) override;
    void SuccessBox(const std::string& text) override;
    void PictureSizeBox(const std::string& text) override;
    void FailureBox(const std::string& text, const Failure& cause) override;
    void ShowLoggedError(const std::string& text) override;
    void ShowNothingWritten(const std::string& imagePath) override;
    void ShowProgress(const std::string& line) override;
    void ShowEncoderText(std::string_view text) override;
    void ShowReport(const std::vector<std::string>& lines) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    void OnWindowThread(const std::function<void()>& call);

    CUserInterface& m_target;
    QObject& m_context;
};

// Runs WORK on a thread of its own and handles the window's events (the
// user's input included, for the boxes the work shows) until it has ended;
// an exception it throws is thrown again here. The caller keeps the window's
// controls from starting anything else meanwhile.
void RunOffWindowThread(const std::function<void()>& work);
