#pragma once
// A probe of the program-wide state: a copy of every named variable of the
// test program itself (its own writable data, as its symbol table lists
// them), taken at program start and again after the resets that follow a
// test, and the variables whose bytes differ between the two. What the
// probe does not count as state: the test framework's own variables, the
// lazily made function-local statics and their guards (a cache filled once
// is the same for every later run), and the sanitizers' and the runtime's
// variables (names starting with "__").
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stateprobe {

struct Variable {
    std::string name; // demangled
    std::uintptr_t address = 0;
    std::size_t size = 0;
};

class Snapshot {
public:
    // The program's variables and their bytes now; empty when the program's
    // symbol table cannot be read.
    static Snapshot take();

    bool empty() const { return variables_.empty(); }
    // The names of the variables whose bytes differ from `before`'s.
    std::vector<std::string> changedSince(const Snapshot& before) const;

private:
    std::vector<Variable> variables_;
    std::vector<unsigned char> bytes_; // every variable's, one after another
};

} // namespace stateprobe
