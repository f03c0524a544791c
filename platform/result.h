// The one way a failure crosses a layer boundary: a Result<T> holds either
// the value or a Failure that says what went wrong and, when a file is
// concerned, which one. (Inside the encoder a fatal error is one exception,
// which its interface turns into a Failure; the application turns failures
// into message boxes, console lines and exit codes.)
#pragma once

#include <string>
#include <utility>
#include <variant>

struct Failure {
    // The file the failure concerns, empty when none does.
    std::string path;
    // What went wrong, in the words the user is shown after the file name:
    // the system's reason ("No such file or directory") or the program's own
    // ("not a firmware image (no chunk chain at offset 0)").
    std::string reason;

    // "PATH: REASON", or the reason alone when no file is concerned.
    std::string Describe() const { return path.empty() ? reason : path + ": " + reason; }
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Failure failure) : m_state(std::move(failure)) {}

    bool Ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() & { return std::get<0>(m_state); }
    const T& Value() const& { return std::get<0>(m_state); }
    T&& Value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    const Failure& Error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Failure> m_state;
};

// For operations that give back nothing but success.
struct Done {};
using Status = Result<Done>;
inline Status Success() { return Done{}; }
