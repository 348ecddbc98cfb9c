// krs_embed: writes the sources of the EmbeddedAssets module from a list of files.
//
//   krs_embed --form incbin|array [--object-format elf|coff] --input-dir <dir> --output-dir <dir>
//             <file name>...
//
// The file names come in the order the module lists them. A source is rewritten only when its
// text changes, so an unchanged header does not rebuild everything that includes it.

#include "AssetSourceWriter.h"
#include "AtomicFileReplacement.h"
#include "ResourceTable.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The form holds a default here, yet parseOptions still insists on --form; the object format
// really is optional and stays elf when its option is left out.
struct Options
{
    EmbeddingForm form = EmbeddingForm::incbin;
    ObjectFormat objectFormat = ObjectFormat::elf;
    std::string inputDirectory;
    std::string outputDirectory;
    std::vector<std::string> fileNames;
};

// Walks the arguments once, and an option that takes a value moves i past that value. So "--form
// array a.png" sets the form and leaves only a.png as a file name. Options and names may be mixed,
// names keep their order, and a repeated option overrides the earlier one.
Options parseOptions(int argc, char** argv)
{
    Options options;
    bool formGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // An option standing last has no value, so its own branch is passed over and the "--" test
        // further down reports it as incomplete, before argv is read past its end.
        const bool hasValue = i + 1 < argc;
        if (argument == "--form" && hasValue)
        {
            const std::string form = argv[++i];
            if (form == "incbin")
                options.form = EmbeddingForm::incbin;
            else if (form == "array")
                options.form = EmbeddingForm::byteArray;
            else
                throw std::runtime_error("unknown form \"" + form + "\" (incbin or array)");
            formGiven = true;
        }
        else if (argument == "--object-format" && hasValue)
        {
            const std::string format = argv[++i];
            if (format == "elf")
                options.objectFormat = ObjectFormat::elf;
            else if (format == "coff")
                options.objectFormat = ObjectFormat::coff;
            else
                throw std::runtime_error("unknown object format \"" + format + "\" (elf or coff)");
        }
        else if (argument == "--input-dir" && hasValue)
            options.inputDirectory = argv[++i];
        else if (argument == "--output-dir" && hasValue)
            options.outputDirectory = argv[++i];
        else if (argument.rfind("--", 0) == 0)
            throw std::runtime_error("unknown or incomplete option " + argument);
        else
            options.fileNames.push_back(argument);
    }
    // The form cannot show by itself whether it was given, since its default is a valid choice;
    // hence the separate flag.
    if (!formGiven || options.inputDirectory.empty() || options.outputDirectory.empty() ||
        options.fileNames.empty())
        throw std::runtime_error("usage: krs_embed --form incbin|array [--object-format elf|coff] "
                                 "--input-dir <dir> --output-dir <dir> <file name>...");
    return options;
}

// An unreadable or absent file counts as changed and goes on to be written.
void writeIfChanged(const std::string& path, const std::string& text)
{
    std::vector<char> current;
    // The comparison with both ends also compares the lengths, so an old file that is merely the
    // beginning of the new text is still replaced.
    if (ResourceTable::readFile(path, current) &&
        std::equal(current.begin(), current.end(), text.begin(), text.end()))
        return;

    // An interrupted run never leaves half a source behind.
    if (!atomic_file::replace(path, text.data(), text.size()))
        throw std::runtime_error("cannot write " + path);
}
} // namespace

// Any exception from parsing, loading or writing ends here as one line on stderr and exit code 1,
// which lets a build step stop.
int main(int argc, char** argv)
{
    try
    {
        const Options options = parseOptions(argc, argv);
        // The bytes are kept in memory only for the array form, which has to print them. The
        // writer holds a reference to this table, so the table must be declared first and outlive
        // it.
        const ResourceTable table(options.inputDirectory, options.fileNames,
                                  options.form == EmbeddingForm::byteArray);
        const AssetSourceWriter writer(table, options.form, options.objectFormat);
        // files() returns all the texts together, so a failure while generating them leaves every
        // existing source untouched.
        for (const auto& file : writer.files())
            writeIfChanged(options.outputDirectory + "/" + file.name, file.text);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "krs_embed: " << error.what() << "\n";
        return 1;
    }
}
