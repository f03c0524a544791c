// The encoder's progress and warning text ("Encoding frame 0 ", a dot per
// macroblock row, "Warning: ..." lines) goes to the sink its caller gives;
// the encoder itself writes nowhere. Text arrives in pieces, in the order it
// is made, each piece to be shown at once (the command-line tools write each
// to standard error and flush it).
#pragma once

#include <functional>
#include <string_view>

using DiagnosticsSink = std::function<void(std::string_view text)>;

class Diagnostics {
public:
    Diagnostics() = default;
    explicit Diagnostics(DiagnosticsSink sink) : sink_(std::move(sink)) {}

    void say(std::string_view text) const
    {
        if (sink_)
            sink_(text);
    }

    // The text of printf FORMAT with its arguments.
    [[gnu::format(printf, 2, 3)]] void sayf(const char* format, ...) const;

private:
    DiagnosticsSink sink_;
};
