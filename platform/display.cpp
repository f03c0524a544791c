#include "platform/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>

namespace {

// libxcb, the X client library the toolkit's X platform uses: loaded only for
// this check, so that the console modes never load it. Connecting through it
// also goes through the server's authorisation, as the toolkit's will.
constexpr const char* XCB_LIBRARY = "libxcb.so.1";
// Codes of xcb_connection_has_error (xcb.h).
constexpr int XCB_CONN_CLOSED_PARSE_ERR = 5;
constexpr int XCB_CONN_CLOSED_INVALID_SCREEN = 6;
// The Wayland display a client connects to when WAYLAND_DISPLAY is not set.
constexpr const char* DEFAULT_WAYLAND_DISPLAY = "wayland-0";

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsSet(const char* name)
{
    return !Variable(name).empty();
}

Failure Unreachable(const std::string& display, const char* variable, const std::string& why)
{
    return Failure{"", "the display '" + display + "' named by " + variable + " cannot be reached (" + why + ")"};
}

Status CheckXDisplay()
{
    const std::string display = Variable("DISPLAY");
    if (display.empty())
        return Failure{"", "DISPLAY is not set"};
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    void* library = dlopen(XCB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return Unreachable(display, "DISPLAY", std::string(XCB_LIBRARY) + " cannot be loaded");
    const auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect) {
        dlclose(library);
        return Unreachable(display, "DISPLAY", std::string(XCB_LIBRARY) + " lacks the connection calls");
    }
    // xcb_connect never returns null: a failed connection carries its error.
    void* connection = connect(display.c_str(), nullptr);
    const int error = hasError(connection);
    disconnect(connection);
    dlclose(library);
    switch (error) {
    case 0:
        return Success();
    case XCB_CONN_CLOSED_PARSE_ERR:
        return Unreachable(display, "DISPLAY", "not a display name");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return Unreachable(display, "DISPLAY", "the X server has no such screen");
    default:
        return Unreachable(display, "DISPLAY", "no X server accepts a connection there");
    }
}

// A Wayland compositor listens on a local socket: WAYLAND_DISPLAY itself when
// it is a path, else that name in XDG_RUNTIME_DIR. The protocol has no
// handshake that could refuse a client which got connected.
Status CheckWaylandDisplay()
{
    const std::string name = IsSet("WAYLAND_DISPLAY") ? Variable("WAYLAND_DISPLAY") : DEFAULT_WAYLAND_DISPLAY;
    std::string path = name;
    if (!name.starts_with('/')) {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return Unreachable(name, "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR is not set");
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return Unreachable(name, "WAYLAND_DISPLAY", "its socket's path " + path + " is too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return Unreachable(name, "WAYLAND_DISPLAY", std::strerror(errno));
    const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    const int error = errno;
    ::close(socket);
    if (!connected)
        return Unreachable(name, "WAYLAND_DISPLAY", path + ": " + std::strerror(error));
    return Success();
}

// One entry of the toolkit's platform list, "NAME" or "NAME:OPTIONS".
Status CheckPlatform(std::string_view entry)
{
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (name == "xcb")
        return CheckXDisplay();
    if (name.starts_with("wayland"))
        return CheckWaylandDisplay();
    return Success();
}

// The first entry that can be used will be; the failure of the first is the one told.
Status FirstReachable(const std::vector<Status>& checks)
{
    for (const Status& check : checks) {
        if (check)
            return Success();
    }
    return checks.front();
}

}  // namespace

bool HasDisplay()
{
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

Status CheckDisplayReachable()
{
    std::vector<Status> checks;
    const std::string platforms = Variable("QT_QPA_PLATFORM");
    if (!platforms.empty()) {
        std::string_view rest = platforms;
        while (!rest.empty()) {
            const std::size_t end = rest.find(';');
            if (const std::string_view entry = rest.substr(0, end); !entry.empty())
                checks.push_back(CheckPlatform(entry));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    if (checks.empty()) {
        if (IsSet("DISPLAY"))
            checks.push_back(CheckXDisplay());
        if (IsSet("WAYLAND_DISPLAY"))
            checks.push_back(CheckWaylandDisplay());
    }
    if (checks.empty())
        return Failure{"", "DISPLAY and WAYLAND_DISPLAY are not set"};
    return FirstReachable(checks);
}
