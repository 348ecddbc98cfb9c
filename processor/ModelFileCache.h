#pragma once

#include "ParsedModel.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The parsed weights of the six model files, so that a model change costs the audio thread one read
// and one comparison of the file instead of a parse per channel. What plays is always what the file
// holds at the load: bytes that differ from every parse kept here are parsed again, once for both
// channels, on the calling thread. Keyed by the whole content, so a file rewritten, replaced or
// deleted by another instance or process is never mistaken for the one parsed before.
class ModelFileCache
{
public:
    static constexpr int numModels = 6;

    struct Document
    {
        const char* data;
        std::size_t size;
    };

    // Anything larger is not a model document (the shipped ones are about 160 kB): it fails unread.
    static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

    // paths: the six model files as UTF-8; documents: the embedded documents they are written from.
    // The parses of the embedded documents are made once per process, by the first cache.
    ModelFileCache(const std::array<std::string, numModels>& paths,
                   const std::array<Document, numModels>& documents);

    // The weights the file holds now, or nullptr when it cannot be read or does not load. Allocates
    // nothing and parses nothing while the file holds bytes parsed before, the bytes of a file that
    // failed included: a file that keeps failing costs its read, not a parse, until it changes.
    const ParsedModel* read(int modelIndex);

    // The weights of the embedded document the file is written from (parsed once per process), or
    // nullptr when that document does not load.
    const ParsedModel* embeddedModel(int modelIndex) const;

private:
    struct Parse
    {
        std::vector<char> bytes;
        std::shared_ptr<const ParsedModel> model; // null: these bytes do not load
    };
    using EmbeddedParses = std::array<std::shared_ptr<const Parse>, numModels>;

    static std::shared_ptr<const EmbeddedParses>
    parseEmbedded(const std::array<Document, numModels>& documents);
    static std::shared_ptr<const ParsedModel> parseOrNull(const std::vector<char>& bytes);

    std::array<std::string, numModels> paths;
    std::shared_ptr<const EmbeddedParses> embedded; // shared by every instance, never changed
    std::array<Parse, numModels> latest;            // the last other bytes each file was found to hold
    std::vector<char> scratch;                      // the file as read at the latest load
};
