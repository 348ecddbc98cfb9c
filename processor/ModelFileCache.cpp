#include "ModelFileCache.h"

#include "RegularFileReading.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace
{
bool sameBytes(const std::vector<char>& a, const std::vector<char>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

ModelFileCache::ModelFileCache(const std::array<std::string, numModels>& filePaths,
                               const std::array<Document, numModels>& documents)
    : paths(filePaths), embedded(parseEmbedded(documents))
{
    std::size_t largest = 0;
    for (const auto& document : documents)
        largest = std::max(largest, document.size);
    scratch.resize(largest); // touched now, so that the first load meets no fresh pages
}

std::shared_ptr<const ModelFileCache::EmbeddedParses>
ModelFileCache::parseEmbedded(const std::array<Document, numModels>& documents)
{
    // The embedded documents never change while the process runs: one parse each serves every
    // instance. Made on the constructing (message) thread, before any instance can load.
    static std::mutex mutex;
    static std::shared_ptr<const EmbeddedParses> parses;
    const std::lock_guard<std::mutex> lock(mutex);
    if (parses == nullptr)
    {
        auto made = std::make_shared<EmbeddedParses>();
        for (std::size_t index = 0; index < documents.size(); ++index)
        {
            auto parse = std::make_shared<Parse>();
            parse->bytes.assign(documents[index].data, documents[index].data + documents[index].size);
            parse->model = parseOrNull(parse->bytes);
            (*made)[index] = std::move(parse);
        }
        parses = std::move(made);
    }
    return parses;
}

std::shared_ptr<const ParsedModel> ModelFileCache::parseOrNull(const std::vector<char>& bytes)
{
    try
    {
        return ParsedModel::parse(bytes.data(), bytes.size());
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

const ParsedModel* ModelFileCache::embeddedModel(int modelIndex) const
{
    if (modelIndex < 0 || modelIndex >= numModels)
        return nullptr;
    return (*embedded)[static_cast<std::size_t>(modelIndex)]->model.get();
}

const ParsedModel* ModelFileCache::read(int modelIndex)
{
    if (modelIndex < 0 || modelIndex >= numModels)
        return nullptr;
    const auto index = static_cast<std::size_t>(modelIndex);
    try
    {
        if (regular_file::read(paths[index], maximumFileSize, scratch) != regular_file::ReadResult::read)
            return nullptr;

        const Parse& shipped = *(*embedded)[index];
        if (sameBytes(scratch, shipped.bytes))
            return shipped.model.get();

        // Other bytes than the shipped ones (another version of the plug-in, or a file edited or
        // broken by hand): parsed once, and remembered until the file changes again.
        Parse& other = latest[index];
        if (!sameBytes(scratch, other.bytes))
        {
            other.model = nullptr;
            other.bytes = scratch;
            other.model = parseOrNull(other.bytes);
        }
        return other.model.get();
    }
    catch (const std::exception&)
    {
        // Out of memory while keeping the bytes: nothing is remembered, the next load reads again.
        latest[index] = {};
        return nullptr;
    }
}
