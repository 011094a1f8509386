/*
 * Loads whole files into memory and turns the symbol table of a 32-bit ELF file into a map from
 * name to value, with failures thrown as std::runtime_error.
 */
#include "machine.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace machine {

std::vector<u8> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::map<std::string, u32> readSymbols(const std::string& elfPath)
{
    const std::vector<u8> elf = readFile(elfPath);
    // Every read of the image goes through this check, so an offset past the end throws instead of
    // reading outside the vector.
    auto at = [&](size_t offset, size_t size) {
        if (offset + size > elf.size())
            throw std::runtime_error(elfPath + ": truncated");
        return elf.data() + offset;
    };
    Elf32_Ehdr header;
    // Copied out because the bytes at a file offset need not be aligned for the structure.
    std::memcpy(&header, at(0, sizeof header), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32)
        throw std::runtime_error(elfPath + ": not a 32-bit ELF file");
    auto section = [&](unsigned index) {
        Elf32_Shdr s;
        std::memcpy(&s, at(header.e_shoff + size_t(index) * header.e_shentsize, sizeof s), sizeof s);
        return s;
    };
    // Stays empty if the file has no symbol table; of several symbols with one name, the last one
    // read wins.
    std::map<std::string, u32> symbols;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf32_Shdr table = section(i);
        if (table.sh_type != SHT_SYMTAB)
            continue;
        // For a symbol table, sh_link is the index of the section with its names.
        const Elf32_Shdr names = section(table.sh_link);
        for (size_t entry = 0; entry + sizeof(Elf32_Sym) <= table.sh_size; entry += sizeof(Elf32_Sym)) {
            Elf32_Sym symbol;
            std::memcpy(&symbol, at(table.sh_offset + entry, sizeof symbol), sizeof symbol);
            // Only the first byte is checked here; strnlen keeps the rest within the names
            // section.
            const char* name = reinterpret_cast<const char*>(at(names.sh_offset + symbol.st_name, 1));
            if (*name)
                symbols[std::string(name, strnlen(name, names.sh_size - symbol.st_name))] = symbol.st_value;
        }
    }
    return symbols;
}

}  // namespace machine
