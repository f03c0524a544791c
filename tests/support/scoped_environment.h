// Environment variables changed for the length of a test.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Sets or removes variables while it lives; the old values (or their absence)
// come back when it goes out of scope, the last change undone first.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ScopedEnvironment& set(const std::string& name, const std::string& value);
    ScopedEnvironment& unset(const std::string& name);

    // Removes every variable that names a display (DISPLAY, WAYLAND_DISPLAY,
    // QT_QPA_PLATFORM), so that no window can be opened.
    ScopedEnvironment& without_display();

private:
    void save(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
