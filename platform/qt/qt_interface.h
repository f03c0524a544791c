// The dialog mode's forms of the user-interface services, with Qt widgets.
#pragma once

#include <string>

#include "platform/message_box.h"

// A message box is a modal Qt warning box over the active window, captioned
// APPLICATION_TITLE, with one OK button; the text is shown as plain text,
// never as markup; a failure's cause is shown under it. An error already on
// standard error is shown the same way.
// The wait cursor is Qt's override cursor, which nests as the calls do.
class CQtInterface : public CUserInterface {
public:
    void MessageBox(const std::string& text) override;
    void FailureBox(const std::string& text, const Failure& cause) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
};
