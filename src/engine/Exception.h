#pragma once
// The two kinds of failure that travel up the stack. They are thrown by
// pointer (`throw new IOException()`); every catch site catches the pointer
// (`catch (IOException* e)`) and hands it to deleteException exactly once.
#include <exception>

class Exception : public std::exception {
public:
    Exception() = default;
    ~Exception() override = default;
    const char* what() const noexcept override;
};

// A read past the end of a stream, a failed or out-of-range write, or data
// that cannot be read.
class IOException : public Exception {
public:
    const char* what() const noexcept override;
};

// A system resource (thread, semaphore) could not be created.
class RCException : public Exception {
public:
    const char* what() const noexcept override;
};

// Frees a caught exception; null is accepted so that catch sites need no test.
void deleteException(Exception* e);

// Throw sites use these so the protocol (a fresh heap object) stays in one place.
[[noreturn]] void throwIOException();
[[noreturn]] void throwRCException();
