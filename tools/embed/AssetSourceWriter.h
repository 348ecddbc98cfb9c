#pragma once

#include "ResourceTable.h"

#include <string>
#include <vector>

// How the bytes get into the object files.
enum class EmbeddingForm
{
    incbin,   // one assembler .incbin per file: the compiler never sees the bytes (GCC/Clang, ELF)
    byteArray // a C++ byte array per file: slow to compile, but any C++17 compiler takes it
};

// The object file format the .incbin form is written for (the section and symbol directives differ).
enum class ObjectFormat
{
    elf, // Linux and the other ELF targets
    coff // Windows (MinGW)
};

struct GeneratedFile
{
    std::string name;
    std::string text;
};

// Writes the sources of the EmbeddedAssets module: the header, the index with the two lookups, and
// the data in the chosen form.
class AssetSourceWriter
{
public:
    AssetSourceWriter(const ResourceTable& table, EmbeddingForm form, ObjectFormat objectFormat);

    std::vector<GeneratedFile> files() const;

private:
    const ResourceTable& table;
    EmbeddingForm form;
    ObjectFormat objectFormat;

    std::string header() const;
    std::string index() const;
    std::string incbinData() const;
    std::string byteArrayData(const EmbeddedResource& resource) const;
};
