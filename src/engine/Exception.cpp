#include "engine/Exception.h"

#include <new>

const char* Exception::what() const noexcept { return "Unknown exception"; }

const char* IOException::what() const noexcept { return "IOException"; }

const char* RCException::what() const noexcept { return "RCException"; }

void deleteException(Exception* e) { delete e; }

// When not even the exception object can be had, a null pointer is thrown in
// its place: catch sites take it as the failure it stands for, and
// deleteException ignores it.
void throwIOException() { throw new (std::nothrow) IOException(); }

void throwRCException() { throw new (std::nothrow) RCException(); }
