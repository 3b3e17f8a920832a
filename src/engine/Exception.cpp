#include "engine/Exception.h"

const char* Exception::what() const noexcept { return "Unknown exception"; }

const char* IOException::what() const noexcept { return "IOException"; }

const char* RCException::what() const noexcept { return "RCException"; }

void deleteException(Exception* e) { delete e; }

void throwIOException() { throw new IOException(); }

void throwRCException() { throw new RCException(); }
