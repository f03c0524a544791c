// The encoder's progress and warning text ("Encoding frame 0 ", a dot per
// macroblock row, "Warning: ..." lines) goes to the sink its caller gives;
// the encoder itself writes nowhere. Text arrives in pieces, in the order it
// is made, each piece to be shown at once (the command-line tools write each
// to standard error and flush it).
#pragma once

#include <cstdio>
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
    void say(char c) const { say(std::string_view(&c, 1)); }

    // Whether the text goes anywhere.
    explicit operator bool() const { return static_cast<bool>(sink_); }

    // The text of printf FORMAT with its arguments, however long.
    [[gnu::format(printf, 2, 3)]] void sayf(const char* format, ...) const;

private:
    DiagnosticsSink sink_;
};

// Where a run's statistics text goes, in pieces and in order, through the
// same kind of handle; the caller that runs the encoder decides where it
// lands. Without a sink no statistics are made.
class StatisticsText : public Diagnostics {
public:
    using Diagnostics::Diagnostics;
};

// Statistics text written to FILE as it comes; none when FILE is null.
StatisticsText statistics_into(std::FILE* file);
