// A user interface for tests that keeps message boxes, logged errors and the
// wait cursor's changes as one list of events in the order they happened.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

class EventInterface : public CUserInterface {
public:
    void MessageBox(const std::string& text) override { events.push_back("box: " + text); }
    void ShowLoggedError(const std::string& text) override { events.push_back("logged: " + text); }
    void BeginWaitCursor() override
    {
        ++wait_depth;
        events.push_back("wait");
    }
    void EndWaitCursor() override
    {
        --wait_depth;
        events.push_back("restore");
    }

    std::vector<std::string> events;
    int wait_depth = 0;
};
