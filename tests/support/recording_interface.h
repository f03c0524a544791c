// A user interface for tests that keeps every message box text in order.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

class RecordingInterface : public CUserInterface {
public:
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};
