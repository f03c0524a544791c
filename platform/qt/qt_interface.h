// The dialog mode's forms of the user-interface services, with Qt widgets.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "platform/message_box.h"

// A message box is a modal Qt box over the active window, captioned
// APPLICATION_TITLE in full, with one OK button: the information icon for a
// success, the warning icon for everything else. Texts are shown as plain
// text, never as markup, in the window's language (through the translator the
// interface is given); a failure's cause is shown under its message. A
// picture's size box waits for the failure's box that follows it and is shown
// in it, between the message and the cause. An error already on standard
// error is shown the same way.
// The wait cursor is Qt's override cursor, which nests as the calls do.
class CQtInterface : public CUserInterface {
public:
    using Translator = std::function<QString(const std::string& text)>;

    // The program's message texts translated by TRANSLATOR; by default
    // TranslateMessageText in the "Messages" context.
    explicit CQtInterface(Translator translator = {});

    void MessageBox(const std::string& text) override;
    void SuccessBox(const std::string& text) override;
    void PictureSizeBox(const std::string& text) override;
    void FailureBox(const std::string& text, const Failure& cause) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    void ShowBox(bool success, const std::string& text, const QString& details);

    Translator m_translate;
    std::optional<std::string> m_heldSizeText;
};
