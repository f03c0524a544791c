// A user interface for tests that keeps message boxes, logged errors and the
// wait cursor's changes as one list of events in the order they happened.
#pragma once

#include <functional>
#include <string>
#include <utility>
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
        if (on_wait)
            std::exchange(on_wait, {})();
    }
    void EndWaitCursor() override
    {
        --wait_depth;
        events.push_back("restore");
    }

    std::vector<std::string> events;
    int wait_depth = 0;
    // Runs once, when the wait cursor is next shown: a moment in the middle
    // of an update.
    std::function<void()> on_wait;
};
