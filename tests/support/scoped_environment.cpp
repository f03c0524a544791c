/*
 * Each change first records the variable's present value, or that it had none, in saved_, and the
 * destructor replays those records backwards.
 */
#include "tests/support/scoped_environment.h"

#include <cstdlib>

ScopedEnvironment::~ScopedEnvironment()
{
    // Newest first matters when a name was changed twice: with A=1 set to 2 and then 3, undoing
    // restores 2 and then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::save(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnvironment& ScopedEnvironment::set(const std::string& name, const std::string& value)
{
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

ScopedEnvironment& ScopedEnvironment::unset(const std::string& name)
{
    save(name);
    unsetenv(name.c_str());
    return *this;
}

ScopedEnvironment& ScopedEnvironment::without_display()
{
    return unset("DISPLAY").unset("WAYLAND_DISPLAY").unset("QT_QPA_PLATFORM");
}
