/*
 * Finds which of the program's own writable global variables changed between two moments. The
 * variable list comes from the ELF symbol table of the running executable and is read once, on
 * first use. Each snapshot copies that list and then the live bytes of its variables, packed back
 * to back in list order. Comparing two snapshots walks both byte buffers with one running offset,
 * so it depends on both having the same order and sizes.
 */
#include "support/StateProbe.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace stateprobe {

namespace {

// The load address of the program itself (the first object the dynamic
// linker lists).
std::uintptr_t programBias()
{
    std::uintptr_t bias = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
            // A non-zero return ends the walk after the first object; otherwise later libraries
            // would overwrite the program's address.
            return 1;
        },
        &bias);
    return bias;
}

std::string demangled(const char* name)
{
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is not a C++ mangled one, such as a C variable's, fails to demangle and is kept
    // as it stands.
    std::string s = status == 0 && d ? d : name;
    std::free(d);
    return s;
}

bool counted(std::string_view mangled, const std::string& name)
{
    // Function-local statics (_ZZ) and the guards of lazily made ones (_ZGV),
    // the runtime's and sanitizers' own, and the test framework's.
    if (mangled.starts_with("_ZZ") || mangled.starts_with("_ZGV") || mangled.starts_with("__") ||
        mangled.starts_with("."))
        return false;
    return !name.starts_with("testing::") && !name.starts_with("fLB::") && !name.starts_with("fLI::") &&
           !name.starts_with("fLS::");
}

// Every counted variable of the program's writable sections, from the
// symbol table of its file.
std::vector<Variable> readVariables()
{
    std::vector<Variable> out;
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        ::close(fd);
        return out;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // The mapping outlives the descriptor, and names are copied into strings before it is
    // unmapped.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return out;
    const auto* base = static_cast<const unsigned char*>(map);
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
    const bool elf = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
                     eh->e_shoff + static_cast<std::size_t>(eh->e_shnum) * sizeof(Elf64_Shdr) <= size;
    if (elf) {
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
        const std::uintptr_t bias = programBias();
        for (int i = 0; i < eh->e_shnum; ++i) {
            const Elf64_Shdr& symtab = sections[i];
            // A symbol table's sh_link is the index of its string table. A stripped program has no
            // SHT_SYMTAB section, which leaves the result empty.
            if (symtab.sh_type != SHT_SYMTAB || symtab.sh_link >= eh->e_shnum)
                continue;
            const Elf64_Shdr& strtab = sections[symtab.sh_link];
            if (symtab.sh_offset + symtab.sh_size > size || strtab.sh_offset + strtab.sh_size > size)
                continue;
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + symtab.sh_offset);
            const std::size_t count = symtab.sh_size / sizeof(Elf64_Sym);
            const char* names = reinterpret_cast<const char*>(base + strtab.sh_offset);
            for (std::size_t k = 0; k < count; ++k) {
                const Elf64_Sym& s = symbols[k];
                // Keeps sized data objects defined in a real section; the index check also guards
                // the lookup of the home section below.
                if (ELF64_ST_TYPE(s.st_info) != STT_OBJECT || s.st_size == 0 || s.st_shndx == SHN_UNDEF ||
                    s.st_shndx >= eh->e_shnum || s.st_name >= strtab.sh_size)
                    continue;
                const Elf64_Shdr& home = sections[s.st_shndx];
                // Written data only: not the read-only tables, not the
                // threads' own storage.
                if (!(home.sh_flags & SHF_WRITE) || (home.sh_flags & SHF_TLS))
                    continue;
                const char* mangled = names + s.st_name;
                const std::string name = demangled(mangled);
                // st_value is relative to the load address: with a bias of 0x555555554000, a
                // symbol at 0x4010 lives at 0x555555558010. A program linked at a fixed address
                // has a bias of 0.
                if (counted(mangled, name))
                    out.push_back(Variable{name, bias + s.st_value, s.st_size});
            }
        }
    }
    ::munmap(map, size);
    return out;
}

const std::vector<Variable>& variables()
{
    // Being a function-local static, this list is itself left out by the "_ZZ" rule.
    static const std::vector<Variable> all = readVariables();
    return all;
}

} // namespace

Snapshot Snapshot::take()
{
    Snapshot s;
    s.variables_ = variables();
    std::size_t total = 0;
    for (const Variable& v : s.variables_)
        total += v.size;
    s.bytes_.reserve(total);
    for (const Variable& v : s.variables_) {
        const auto* p = reinterpret_cast<const unsigned char*>(v.address);
        s.bytes_.insert(s.bytes_.end(), p, p + v.size);
    }
    return s;
}

std::vector<std::string> Snapshot::changedSince(const Snapshot& before) const
{
    std::vector<std::string> changed;
    // Snapshots of different lengths cannot be paired, for example an empty one with a filled one,
    // so no names are returned.
    if (before.variables_.size() != variables_.size())
        return changed;
    // With variables of 4 and 8 bytes, the second is compared at offset 4 for 8 bytes.
    std::size_t at = 0;
    for (const Variable& v : variables_) {
        if (std::memcmp(bytes_.data() + at, before.bytes_.data() + at, v.size) != 0)
            changed.push_back(v.name);
        at += v.size;
    }
    return changed;
}

} // namespace stateprobe
