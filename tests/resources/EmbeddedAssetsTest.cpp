/*
 * Checks the embedded resources against the resource files on disk and against a hash worked out
 * separately here. The table namedResources ties each resource's two names to its data and size
 * constants, and the tests walk it, so its order and length have to agree with the module's own
 * arrays. Lookups are tried with names that must hit, names that must miss and names built to
 * collide, since one lookup goes by hash and the other by exact text. The last test guards the
 * condition the hash lookup depends on, that the hashes of the names stay apart.
 */
#include "EmbeddedAssets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

// The suite name differs per build form, so both forms can be tested in one build tree.
#ifndef KRS_ASSETS_SUITE
#define KRS_ASSETS_SUITE EmbeddedAssets
#endif

namespace
{
struct NamedResource
{
    const char* resourceName;
    const char* fileName;
    // The address matters as well as the bytes: looking up resourceName is expected to return this
    // same pointer.
    const char* data;
    // Counts the file's bytes only; the zero byte that follows them sits at data[size].
    int size;
};

// Each resource reached by its named constants, in the module's order.
const NamedResource namedResources[] = {
    {"STA_REL1_json", "STA_REL1.json", EmbeddedAssets::STA_REL1_json, EmbeddedAssets::STA_REL1_jsonSize},
    {"STA_REL2_json", "STA_REL2.json", EmbeddedAssets::STA_REL2_json, EmbeddedAssets::STA_REL2_jsonSize},
    {"STA_REL3_json", "STA_REL3.json", EmbeddedAssets::STA_REL3_json, EmbeddedAssets::STA_REL3_jsonSize},
    {"STA_REL4_json", "STA_REL4.json", EmbeddedAssets::STA_REL4_json, EmbeddedAssets::STA_REL4_jsonSize},
    {"STA_REL5_json", "STA_REL5.json", EmbeddedAssets::STA_REL5_json, EmbeddedAssets::STA_REL5_jsonSize},
    {"STA_REL6_json", "STA_REL6.json", EmbeddedAssets::STA_REL6_json, EmbeddedAssets::STA_REL6_jsonSize},
    {"basic_sans_serif_7_ttf", "basic_sans_serif_7.ttf", EmbeddedAssets::basic_sans_serif_7_ttf,
     EmbeddedAssets::basic_sans_serif_7_ttfSize},
    {"Delete_60x60_png", "Delete_60x60.png", EmbeddedAssets::Delete_60x60_png,
     EmbeddedAssets::Delete_60x60_pngSize},
    {"LeftPreset_60x60_png", "LeftPreset_60x60.png", EmbeddedAssets::LeftPreset_60x60_png,
     EmbeddedAssets::LeftPreset_60x60_pngSize},
    {"RightPreset_60x60_png", "RightPreset_60x60.png", EmbeddedAssets::RightPreset_60x60_png,
     EmbeddedAssets::RightPreset_60x60_pngSize},
    {"Save_60x60_png", "Save_60x60.png", EmbeddedAssets::Save_60x60_png, EmbeddedAssets::Save_60x60_pngSize},
    {"bulb_on_off_113x104_png", "bulb_on_off_113x104.png", EmbeddedAssets::bulb_on_off_113x104_png,
     EmbeddedAssets::bulb_on_off_113x104_pngSize},
    {"knob1_330x287x77_png", "knob1_330x287x77.png", EmbeddedAssets::knob1_330x287x77_png,
     EmbeddedAssets::knob1_330x287x77_pngSize},
    {"knob2_274x278x6_png", "knob2_274x278x6.png", EmbeddedAssets::knob2_274x278x6_png,
     EmbeddedAssets::knob2_274x278x6_pngSize},
    {"knob3_90x87x77_png", "knob3_90x87x77.png", EmbeddedAssets::knob3_90x87x77_png,
     EmbeddedAssets::knob3_90x87x77_pngSize},
    {"switch_off_on_111x139_png", "switch_off_on_111x139.png", EmbeddedAssets::switch_off_on_111x139_png,
     EmbeddedAssets::switch_off_on_111x139_pngSize},
    {"VU_Meter_krs_539x261x77_png", "VU_Meter_krs_539x261x77.png",
     EmbeddedAssets::VU_Meter_krs_539x261x77_png, EmbeddedAssets::VU_Meter_krs_539x261x77_pngSize},
    {"back_krs1_2043x662_png", "back_krs1_2043x662.png", EmbeddedAssets::back_krs1_2043x662_png,
     EmbeddedAssets::back_krs1_2043x662_pngSize},
};
constexpr int namedResourceCount = static_cast<int>(sizeof(namedResources) / sizeof(namedResources[0]));

// Opens at the end so that tellg gives the length, then goes back to read. If the open fails,
// tellg returns -1, which is raised to 0, so the caller gets an empty vector and not a huge
// allocation. It uses EXPECT because the ASSERT macros need a function that returns void, so the
// caller has to check for an empty result.
std::vector<char> readResourceFile(const std::string& fileName)
{
    std::ifstream in(std::string(KRS_RESOURCES_DIR) + "/" + fileName, std::ios::binary | std::ios::ate);
    EXPECT_TRUE(in.good()) << "cannot open " << fileName;
    std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(in.good()) << "cannot read " << fileName;
    return bytes;
}

// The name hash worked out in 64-bit signed arithmetic, as a check on the module's own.
std::int64_t referenceHash(const char* name)
{
    constexpr std::int64_t modulus = std::int64_t{1} << 32;
    std::int64_t h = 0;
    for (const char* p = name; *p != 0; ++p)
    {
        const int unsignedByte = static_cast<unsigned char>(*p);
        // Maps 128..255 to -128..-1 whether or not plain char is signed on the platform: 0xd3 is
        // 211 and becomes -45.
        const int signedByte = unsignedByte >= 128 ? unsignedByte - 256 : unsignedByte;
        // The % operator keeps the sign of its left side, so the modulus is added and the
        // remainder taken again to land in 0..2^32-1: a first byte of -1 gives 4294967295. The
        // product stays below 2^37, so 64 bits cannot overflow.
        h = ((31 * h + signedByte) % modulus + modulus) % modulus;
    }
    return h;
}

// Callers pass a size of 0, so without the odd starting value a lookup that left size alone would
// look like a correct miss.
const char* lookUp(const char* name, int& size)
{
    size = 12345; // must be overwritten either way
    return EmbeddedAssets::findResource(name, size);
}
} // namespace

TEST(KRS_ASSETS_SUITE, EveryResourceHoldsExactlyItsFileFollowedByAZeroByte)
{
    ASSERT_EQ(EmbeddedAssets::resourceCount, 18);
    // Both counts must hold before the loop starts, because i indexes the module's arrays as well
    // as this table.
    ASSERT_EQ(namedResourceCount, EmbeddedAssets::resourceCount);

    for (int i = 0; i < namedResourceCount; ++i)
    {
        const NamedResource& expected = namedResources[i];
        SCOPED_TRACE(expected.resourceName);
        EXPECT_STREQ(EmbeddedAssets::resourceNames[i], expected.resourceName);
        EXPECT_STREQ(EmbeddedAssets::originalFileNames[i], expected.fileName);

        const std::vector<char> file = readResourceFile(expected.fileName);
        ASSERT_FALSE(file.empty());
        // A mismatch has to end the test here, since memcmp below reads file.size() bytes from the
        // embedded data.
        ASSERT_EQ(expected.size, static_cast<int>(file.size()));
        EXPECT_EQ(std::memcmp(expected.data, file.data(), file.size()), 0);
        EXPECT_EQ(expected.data[expected.size], '\0');

        int size = 0;
        // EXPECT_EQ on char pointers compares addresses, so a copy with equal bytes would not
        // pass.
        EXPECT_EQ(lookUp(expected.resourceName, size), expected.data);
        EXPECT_EQ(size, expected.size);
    }
}

TEST(KRS_ASSETS_SUITE, FindResourceReturnsNullAndZeroForNamesItDoesNotKnow)
{
    // For the last literal, the final two hash steps decide: "on" contributes 31 * 111 + 110 =
    // 3551, and 'n' with 0x8d contributes 31 * 110 + 141 = 3551 unsigned but 31 * 110 - 115 = 3295
    // signed, so it must miss.
    std::vector<const char*> unknownNames = {
        nullptr,
        "",
        "knob1_330x287x77.png",
        "KNOB1_330X287X77_PNG",
        "Knob1_330x287x77_png",
        "sta_rel1_json",
        "vu_meter_krs_539x261x77_png",
        "knob1_330x287x77_png ",
        "STA_REL6_json ",
        " STA_REL6_json",
        "STA_REL6_jso",
        "STA_REL7_json",
        // Same hash as "STA_REL1_json" only if bytes above 0x7f were taken as unsigned.
        "STA_REL1_jsn\x8d",
    };
    // File names must miss too, though each differs from its resource name by a single character.
    for (const auto& resource : namedResources)
        unknownNames.push_back(resource.fileName);

    for (const char* name : unknownNames)
    {
        // A std::string cannot be built from null, so that case gets its own label; the quotes
        // make leading and trailing blanks visible.
        SCOPED_TRACE(name == nullptr ? "(null)" : std::string("\"") + name + "\"");
        int size = 0;
        EXPECT_EQ(lookUp(name, size), nullptr);
        EXPECT_EQ(size, 0);
    }
}

TEST(KRS_ASSETS_SUITE, FindResourceGoesByTheHashOfTheNameReadAsSignedBytes)
{
    // The lookup compares hashes only, so these names of the same hash find "STA_REL1_json".
    const char* const sameHashNames[] = {"STA_REL1_jspO", "STA_REL1_jst\xd3"};
    // Both endings contribute the same 3551 as "on": 'p' and 'O' give 31 * 112 + 79, and 't' and
    // 0xd3 give 31 * 116 - 45.
    for (const char* name : sameHashNames)
    {
        SCOPED_TRACE(name);
        // Proves the collision first, so that a failing lookup below points at the module and not
        // at a badly chosen name.
        ASSERT_EQ(referenceHash(name), referenceHash("STA_REL1_json"));
        int size = 0;
        EXPECT_EQ(lookUp(name, size), EmbeddedAssets::STA_REL1_json);
        EXPECT_EQ(size, EmbeddedAssets::STA_REL1_jsonSize);
    }
}

TEST(KRS_ASSETS_SUITE, FindOriginalFileNameMatchesResourceNamesByteForByte)
{
    struct Case
    {
        const char* resourceName;
        // Null when the name must not be found.
        const char* expectedFileName;
    };
    std::vector<Case> cases = {
        {"VU_Meter_krs_539x261x77_png", "VU_Meter_krs_539x261x77.png"},
        {"STA_REL6_json", "STA_REL6.json"},
        {nullptr, nullptr},
        {"", nullptr},
        {"sta_rel6_json", nullptr},
        {"STA_REL6_json ", nullptr},
        {"STA_REL6_jso", nullptr},
        {"STA_REL6_json_", nullptr},
        {"STA_REL1_jspO", nullptr}, // the hash of "STA_REL1_json", but not its name
    };
    for (const auto& resource : namedResources)
    {
        cases.push_back({resource.resourceName, resource.fileName});
        // A file name is not accepted in place of a resource name, even though it is the very text
        // this lookup returns.
        cases.push_back({resource.fileName, nullptr});
    }

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.resourceName == nullptr ? "(null)" : testCase.resourceName);
        const char* fileName = EmbeddedAssets::findOriginalFileName(testCase.resourceName);
        // A miss is checked as a null pointer, while a hit is compared by its text, since the
        // module's string may lie at another address than the literal here.
        if (testCase.expectedFileName == nullptr)
            EXPECT_EQ(fileName, nullptr);
        else
            EXPECT_STREQ(fileName, testCase.expectedFileName);
    }
}

TEST(KRS_ASSETS_SUITE, EachModelDocumentIsJsonOfExactlyItsByteSize)
{
    // Relies on the JSON models being the first six rows of namedResources.
    for (int i = 0; i < 6; ++i)
    {
        const NamedResource& model = namedResources[i];
        SCOPED_TRACE(model.resourceName);
        ASSERT_GT(model.size, 0);
        EXPECT_EQ(model.data[0], '{');
        nlohmann::json document;
        // Parses exactly size bytes, so a size that cut off the closing brace would throw. In that
        // case document stays null and the is_object check fails as well.
        EXPECT_NO_THROW(document = nlohmann::json::parse(model.data, model.data + model.size));
        EXPECT_TRUE(document.is_object());
    }
}

// Applies the rule of ResourceTable::checkHashes to the names in use, with the separate hash.
TEST(KRS_ASSETS_SUITE, ResourceNamesHashToDistinctValuesNoFileNameShares)
{
    // A set drops duplicates, so its size matches the row count only if no two names share a hash.
    // It must be full before the file names are tried against it.
    std::set<std::int64_t> resourceHashes;
    for (const auto& resource : namedResources)
        resourceHashes.insert(referenceHash(resource.resourceName));
    EXPECT_EQ(resourceHashes.size(), static_cast<std::size_t>(namedResourceCount));

    for (const auto& resource : namedResources)
        EXPECT_EQ(resourceHashes.count(referenceHash(resource.fileName)), 0u) << resource.fileName;
}
