// Reading model files: the gate mapping, what a load changes, and the failure table.
#include "LstmModelHolder.h"
#include "ModelFileError.h"
#include "ModelFileReading.h"
#include "NetworkComparison.h"
#include "ParsedModel.h"
#include "RandomNetworkWeights.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Where each of the layer's gates (forget, input, output, candidate) finds its rows in the file.
constexpr int fileBlockRow[4] = {40, 0, 120, 80};

// Draws from [-0.5, 0.5) and advances the caller's generator, so the order of calls decides which
// value lands where. Two of these added as biases stay within 1 in size, so a value leaves the
// float range only where a case puts it there.
float randomWeight(std::mt19937& random)
{
    return std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
}

// Builds an array of `rows` arrays, the row first and the column second. Widening a float to
// double is exact and the JSON text keeps a double's value, so the tests can compare loaded floats
// with ASSERT_EQ and need no tolerance.
Json randomMatrix(std::mt19937& random, int rows, int columns)
{
    Json matrix = Json::array();
    for (int r = 0; r < rows; ++r)
    {
        Json row = Json::array();
        for (int c = 0; c < columns; ++c)
            row.push_back(static_cast<double>(randomWeight(random)));
        // A one-column row is still appended as an array of its own, so width 1 gives 160 rows of
        // the form [x], not 160 bare numbers.
        matrix.push_back(row);
    }
    return matrix;
}

Json randomVector(std::mt19937& random, int size)
{
    Json vector = Json::array();
    for (int i = 0; i < size; ++i)
        vector.push_back(static_cast<double>(randomWeight(random)));
    return vector;
}

// A valid model document of input width `width`, in the layout the trained models use.
Json modelDocument(int width, unsigned seed)
{
    // One generator feeds all six arrays in turn. The same width and seed give the same document,
    // while another width also shifts the values of the arrays drawn after the input matrix.
    std::mt19937 random(seed);
    Json document;
    document["model_data"] = {{"model", "SimpleRNN"}, {"input_size", width}, {"skip", 1},
                              {"output_size", 1},     {"unit_type", "LSTM"}, {"num_layers", 1},
                              {"hidden_size", 40},    {"bias_fl", true}};
    // The reference stays valid because no further member is added to `document` itself: an
    // ordered_json object keeps its members in a vector, and growing that would move them.
    Json& state = document["state_dict"];
    // The 160 rows are four gate blocks of 40 units, placed by fileBlockRow.
    state["rec.weight_ih_l0"] = randomMatrix(random, 160, width);
    state["rec.weight_hh_l0"] = randomMatrix(random, 160, 40);
    // Both bias vectors have one value per row of the matrices; a load adds the two together into
    // one bias.
    state["rec.bias_ih_l0"] = randomVector(random, 160);
    state["rec.bias_hh_l0"] = randomVector(random, 160);
    state["lin.weight"] = randomMatrix(random, 1, 40);
    state["lin.bias"] = randomVector(random, 1);
    return document;
}

// Returns a reference into the document, so the table's edits change it in place. A key that is
// absent would be inserted as null rather than reported.
Json& array(Json& document, const char* key)
{
    return document["state_dict"][key];
}

// Owns a folder named after the process id, so test processes running side by side do not meet.
// Two objects alive at once in one process would share the folder, and the first one destroyed
// would delete the other's files; keep to one per test.
class TemporaryFolder
{
public:
    TemporaryFolder() : path(fs::temp_directory_path() / ("krs-engine-test-" + std::to_string(::getpid())))
    {
        // A folder that already exists is accepted, so an earlier object's folder of the same name
        // does not stop the test.
        fs::create_directories(path);
    }
    ~TemporaryFolder()
    {
        // With an error code passed in, remove_all reports filesystem errors there instead of
        // throwing. An exception leaving a destructor would end the whole test run.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const
    {
        const fs::path file = path / name;
        // The stream is a temporary, closed at the end of this statement, so the text is on file
        // before the path is returned. Writing the same name again replaces the earlier content.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    // Gives a path in an existing folder to a file that is not there. It relies on no test passing
    // this name to write().
    std::string missing() const { return (path / "no-such-model.json").string(); }

private:
    fs::path path;
};

template <int N>
void randomise(LstmNetwork<N>& network, unsigned seed)
{
    // Weights, states, gate values and input vector all come from this one seed, so the same seed
    // refills a network identically. Starting from such values rather than zeros makes a stray
    // clear or overwrite visible.
    std::mt19937 random(seed);
    fillWeights(network, [&] { return randomWeight(random); });
    for (int u = 0; u < 40; ++u)
    {
        network.layer.hiddenState[u] = randomWeight(random);
        network.layer.cellState[u] = randomWeight(random);
        for (auto& gate : network.layer.gateValues)
            gate[u] = randomWeight(random);
    }
    for (float& lane : network.inputVector)
        lane = randomWeight(random);
}

// The network of width N holds the document's arrays by the gate mapping, and the states, gate values
// and input vector it had before.
template <int N>
void expectLoaded(const LstmNetwork<N>& network, const LstmNetwork<N>& before, const Json& document)
{
    // Reading through a const document cannot add a missing key, and asking for one is not
    // allowed. Call this only with a document that has all six arrays at full size, as after a
    // load that succeeded.
    const Json& state = document["state_dict"];
    for (int gate = 0; gate < 4; ++gate)
        for (int u = 0; u < 40; ++u)
        {
            // For example, unit 5 of the forget gate (gate 0) is row 40 + 5 = 45, and unit 5 of
            // the candidate gate (gate 3) is row 80 + 5 = 85.
            const int row = fileBlockRow[gate] + u;
            // The network is indexed by column and then unit, the file by row and then column, so
            // the last two indices swap places.
            for (int k = 0; k < N; ++k)
                ASSERT_EQ(network.layer.inputWeights[gate][k][u],
                          state["rec.weight_ih_l0"][row][k].get<float>());
            for (int j = 0; j < 40; ++j)
                ASSERT_EQ(network.layer.recurrentWeights[gate][j][u],
                          state["rec.weight_hh_l0"][row][j].get<float>());
            // Each bias is cut to float before the sum, which matters because the comparison is
            // exact.
            ASSERT_EQ(network.layer.biases[gate][u],
                      state["rec.bias_ih_l0"][row].get<float>() + state["rec.bias_hh_l0"][row].get<float>());
        }
    for (int u = 0; u < 40; ++u)
        ASSERT_EQ(network.dense.weights[u], state["lin.weight"][0][u].get<float>());
    ASSERT_EQ(network.dense.bias, state["lin.bias"][0].get<float>());

    // Takes the earlier network and lays the loaded weights over it. The weights were checked
    // against the document above, so any difference left must be in the states, gate values or
    // input vector.
    LstmNetwork<N> expectedRest = before;
    std::memcpy(&expectedRest.layer.inputWeights, &network.layer.inputWeights,
                sizeof network.layer.inputWeights);
    std::memcpy(&expectedRest.layer.recurrentWeights, &network.layer.recurrentWeights,
                sizeof network.layer.recurrentWeights);
    std::memcpy(&expectedRest.layer.biases, &network.layer.biases, sizeof network.layer.biases);
    std::memcpy(&expectedRest.dense.weights, &network.dense.weights, sizeof network.dense.weights);
    expectedRest.dense.bias = network.dense.bias;
    ASSERT_TRUE(sameNetwork(network, expectedRest)) << "the load changed a state, gate value or input";
}

// Both tests choose the expected exception from this value. A failure says nothing about
// inputSize, which depends on how far the load got; expectedInputSize carries that.
enum class Outcome
{
    loads,        // the file's network takes its weights
    loadsNothing, // inputSize is stored, no weights change
    failsJson,    // a JSON library exception
    failsShape    // ModelFileError
};

// Differs from every size the table expects to be stored (-1 to 4), so a 7 after the load shows
// that nothing was written.
constexpr int untouched = 7; // inputSize before each load

// One row of the table. The document is built at `width`, changed by `edit`, written out as text,
// then changed by `text`; an empty function skips its step. `width` and expectedInputSize may
// differ, as when a file claims width 1 but has two input columns.
struct LoadCase
{
    const char* name;
    int width;                                    // width of the arrays written
    std::function<void(Json&)> edit;              // changes to the valid document, if any
    std::function<std::string(std::string)> text; // changes to its text, if any
    Outcome outcome;
    int expectedInputSize;
    // Has a default so that rows which do write a file can leave it out.
    bool noFile = false;
};

const std::vector<LoadCase>& loadCases()
{
    // The expected sizes show the order of a load: the whole text is parsed, input_size is read
    // and stored, and then the arrays are checked. A null input_size therefore leaves 7, while a
    // missing lin.bias fails with 1 already stored. The final row fails in the parser, so it
    // leaves 7 too.
    static const std::vector<LoadCase> cases = {
        {"width 1", 1, {}, {}, Outcome::loads, 1},
        {"width 2", 2, {}, {}, Outcome::loads, 2},
        {"width 3", 3, {}, {}, Outcome::loads, 3},
        {"missing file", 1, {}, {}, Outcome::failsJson, untouched, true},
        {"empty file", 1, {}, [](std::string) { return std::string(); }, Outcome::failsJson, untouched},
        {"not JSON",
         1,
         {},
         [](std::string) { return std::string("model: LSTM 40"); },
         Outcome::failsJson,
         untouched},
        {"truncated",
         1,
         {},
         [](std::string t) { return t.substr(0, t.size() / 2); },
         Outcome::failsJson,
         untouched},
        {"text after the document",
         1,
         {},
         [](std::string t) { return t + "\n{\"trailing\": [1, 2"; },
         Outcome::loads,
         1},
        {"input_size missing",
         1,
         [](Json& d) { d["model_data"].erase("input_size"); },
         {},
         Outcome::failsJson,
         untouched},
        {"input_size a string",
         1,
         [](Json& d) { d["model_data"]["input_size"] = "1"; },
         {},
         Outcome::failsJson,
         untouched},
        {"input_size null",
         1,
         [](Json& d) { d["model_data"]["input_size"] = nullptr; },
         {},
         Outcome::failsJson,
         untouched},
        {"model_data not an object",
         1,
         [](Json& d) { d["model_data"] = Json::array({1}); },
         {},
         Outcome::failsJson,
         untouched},
        {"input_size 0", 1, [](Json& d) { d["model_data"]["input_size"] = 0; }, {}, Outcome::loadsNothing, 0},
        {"input_size 4", 1, [](Json& d) { d["model_data"]["input_size"] = 4; }, {}, Outcome::loadsNothing, 4},
        {"input_size -1",
         1,
         [](Json& d) { d["model_data"]["input_size"] = -1; },
         {},
         Outcome::loadsNothing,
         -1},
        {"input_size true", 1, [](Json& d) { d["model_data"]["input_size"] = true; }, {}, Outcome::loads, 1},
        {"input_size false",
         1,
         [](Json& d) { d["model_data"]["input_size"] = false; },
         {},
         Outcome::loadsNothing,
         0},
        {"input_size 1.9 cuts to 1",
         1,
         [](Json& d) { d["model_data"]["input_size"] = 1.9; },
         {},
         Outcome::loads,
         1},
        {"input_size beyond int",
         1,
         [](Json& d) { d["model_data"]["input_size"] = 1e10; },
         {},
         Outcome::failsShape,
         untouched},
        {"input_size 2^32 + 1",
         1,
         [](Json& d) { d["model_data"]["input_size"] = 4294967297u; },
         {},
         Outcome::failsShape,
         untouched},
        {"hidden_size 20 is not read",
         1,
         [](Json& d) { d["model_data"]["hidden_size"] = 20; },
         {},
         Outcome::loads,
         1},
        {"other members ignored",
         1,
         [](Json& d)
         {
             // An array of mixed types here, and a string among the weight arrays below, must not
             // disturb the load.
             d["model_data"]["notes"] = Json::array({1, "x"});
             d["state_dict"]["rec.extra"] = "anything";
         },
         {},
         Outcome::loads,
         1},
        {"numbers without a decimal point",
         1,
         [](Json& d)
         {
             // These are written as integers, without a fraction. Row 40 is the first unit of the
             // forget gate and row 7 is unit 7 of the input gate.
             array(d, "rec.weight_hh_l0")[40][0] = 3;
             array(d, "rec.weight_ih_l0")[7][0] = -2;
             array(d, "lin.bias")[0] = 0;
         },
         {},
         Outcome::loads,
         1},
        {"boolean elements read as 1 and 0",
         1,
         [](Json& d)
         {
             // The library converts a boolean to a float as 1 or 0, and expectLoaded reads the
             // document through the same conversion, so it expects exactly those numbers.
             array(d, "rec.bias_ih_l0")[5] = true;
             array(d, "lin.weight")[0][3] = false;
         },
         {},
         Outcome::loads,
         1},
        {"lin.bias missing",
         1,
         [](Json& d) { d["state_dict"].erase("lin.bias"); },
         {},
         Outcome::failsJson,
         1},
        {"lin.bias empty",
         1,
         [](Json& d) { array(d, "lin.bias") = Json::array(); },
         {},
         Outcome::failsShape,
         1},
        {"lin.bias two values",
         1,
         [](Json& d) { array(d, "lin.bias").push_back(0.5); },
         {},
         Outcome::failsShape,
         1},
        {"lin.bias a number, not an array",
         1,
         [](Json& d) { array(d, "lin.bias") = 0.5; },
         {},
         Outcome::failsJson,
         1},
        {"lin.weight flat",
         1,
         [](Json& d) { array(d, "lin.weight") = array(d, "lin.weight")[0]; },
         {},
         Outcome::failsJson,
         1},
        {"lin.weight 41 entries",
         1,
         [](Json& d) { array(d, "lin.weight")[0].push_back(0.25); },
         {},
         Outcome::failsShape,
         1},
        {"recurrent matrix transposed",
         1,
         [](Json& d)
         {
             // `hh` refers into the document and is read throughout the loops, so the result is
             // gathered separately and assigned last.
             Json& hh = array(d, "rec.weight_hh_l0");
             Json transposed = Json::array();
             for (int c = 0; c < 40; ++c)
             {
                 Json row = Json::array();
                 for (int r = 0; r < 160; ++r)
                     row.push_back(hh[r][c]);
                 transposed.push_back(row);
             }
             // The matrix is now 40 rows of 160. It still holds 6400 numbers, so a check of the
             // total count alone would accept it.
             hh = transposed;
         },
         {},
         Outcome::failsShape,
         1},
        {"recurrent matrix ragged",
         1,
         [](Json& d) { array(d, "rec.weight_hh_l0")[17].erase(39); },
         {},
         Outcome::failsShape,
         1},
        {"recurrent matrix 161 rows",
         1,
         [](Json& d) { array(d, "rec.weight_hh_l0").push_back(array(d, "rec.weight_hh_l0")[0]); },
         {},
         Outcome::failsShape,
         1},
        {"input matrix empty",
         1,
         [](Json& d) { array(d, "rec.weight_ih_l0") = Json::array(); },
         {},
         Outcome::failsShape,
         1},
        {"input matrix of empty rows",
         1,
         [](Json& d)
         {
             // Keeps all 160 rows but empties them, so the row count is right and the column count
             // is what has to be caught.
             for (Json& row : array(d, "rec.weight_ih_l0"))
                 row = Json::array();
         },
         {},
         Outcome::failsShape,
         1},
        {"width 1 file with two input columns",
         2,
         [](Json& d) { d["model_data"]["input_size"] = 1; },
         {},
         Outcome::failsShape,
         1},
        {"width 2 file with one input column",
         1,
         [](Json& d) { d["model_data"]["input_size"] = 2; },
         {},
         Outcome::failsShape,
         2},
        {"bias_hh 159 values",
         1,
         [](Json& d) { array(d, "rec.bias_hh_l0").erase(0); },
         {},
         Outcome::failsShape,
         1},
        {"a string element",
         1,
         [](Json& d) { array(d, "rec.weight_hh_l0")[3][3] = "0.5"; },
         {},
         Outcome::failsJson,
         1},
        {"a null element",
         1,
         [](Json& d) { array(d, "rec.bias_ih_l0")[0] = nullptr; },
         {},
         Outcome::failsJson,
         1},
        {"state_dict missing", 1, [](Json& d) { d.erase("state_dict"); }, {}, Outcome::failsJson, 1},
        {"a weight beyond the float range",
         1,
         [](Json& d) { array(d, "rec.weight_hh_l0")[100][7] = 1e39; },
         {},
         Outcome::failsShape,
         1},
        {"a negative dense bias beyond the float range",
         1,
         [](Json& d) { array(d, "lin.bias")[0] = -1e39; },
         {},
         Outcome::failsShape,
         1},
        {"an input weight beyond the float range",
         2,
         [](Json& d) { array(d, "rec.weight_ih_l0")[159][1] = 4e38; },
         {},
         Outcome::failsShape,
         2},
        {"the largest float loads",
         1,
         [](Json& d) { array(d, "lin.weight")[0][39] = -3.4028234663852886e38; },
         {},
         Outcome::loads,
         1},
        {"two biases that overflow when added",
         1,
         [](Json& d)
         {
             // 3e38 fits in a float, whose largest value is about 3.4e38, but the sum 6e38 does
             // not. Each number passes alone, so the range check must cover the sum as well. Row
             // 42 is unit 2 of the forget gate.
             array(d, "rec.bias_ih_l0")[42] = 3e38;
             array(d, "rec.bias_hh_l0")[42] = 3e38;
         },
         {},
         Outcome::failsShape,
         1},
        {"a number beyond the double range", 1, [](Json& d) { array(d, "rec.bias_ih_l0")[9] = 12345.5; },
         [](std::string t) { return t.replace(t.find("12345.5"), 7, "1e400"); }, Outcome::failsJson,
         untouched},
    };
    return cases;
}

// GoogleTest accepts only letters, digits and underscores here and needs the names to be unique.
// "input_size -1" becomes "input_size__1"; two rows whose names differ only in punctuation would
// collide.
std::string caseName(const testing::TestParamInfo<LoadCase>& param)
{
    std::string name = param.param.name;
    // The cast is needed because isalnum is undefined for a negative char.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// GoogleTest builds a new fixture for each test, so every row gets the folder freshly made and has
// it removed afterwards.
class ModelFileLoad : public testing::TestWithParam<LoadCase>
{
protected:
    TemporaryFolder folder;
};

TEST_P(ModelFileLoad, FollowsTheTable)
{
    const LoadCase& row = GetParam();
    // The seed is fixed, so rows of equal width start from the same document and differ only by
    // their edits.
    Json document = modelDocument(row.width, 99);
    // Edits go into `document`, which expectLoaded later takes as the truth. Changes to the text
    // are not reflected there, so a row that alters the text and still loads must leave the
    // document's meaning alone.
    if (row.edit)
        row.edit(document);
    std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    if (row.text)
        text = row.text(text);
    const std::string path = row.noFile ? folder.missing() : folder.write("model.json", text);

    auto holder = std::make_unique<LstmModelHolder>();
    randomise(holder->network1, 1);
    randomise(holder->network2, 2);
    randomise(holder->network3, 3);
    holder->inputSize = untouched;
    // Copied after all three networks and inputSize are set and before the load, as the reference
    // for what must not change.
    const auto before = std::make_unique<LstmModelHolder>(*holder);

    switch (row.outcome)
    {
    // The library's parse, type and out-of-range errors share this base class, so a row does not
    // say which of them it expects.
    case Outcome::failsJson:
        EXPECT_THROW(holder->loadModelFile(path.c_str()), nlohmann::json::exception);
        break;
    case Outcome::failsShape:
        EXPECT_THROW(holder->loadModelFile(path.c_str()), ModelFileError);
        break;
    // Covers both `loads` and `loadsNothing`: an unsupported width such as 0 or 4 is not an error.
    default:
        EXPECT_NO_THROW(holder->loadModelFile(path.c_str()));
    }
    // Checked after failures as well, since a load that throws may already have stored the size.
    EXPECT_EQ(holder->inputSize, row.expectedInputSize);

    // Zero matches none of the three widths, so after a failure all networks must be unchanged.
    // With lin.bias missing, the expected size is 1 but `loaded` is 0, and network1 is compared
    // with its earlier self.
    const int loaded = row.outcome == Outcome::loads ? row.expectedInputSize : 0;
    // A failed ASSERT inside expectLoaded returns from that function only, so the other two
    // networks are still checked.
    if (loaded == 1)
        expectLoaded(holder->network1, before->network1, document);
    else
        EXPECT_TRUE(sameNetwork(holder->network1, before->network1)) << "network1 changed";
    if (loaded == 2)
        expectLoaded(holder->network2, before->network2, document);
    else
        EXPECT_TRUE(sameNetwork(holder->network2, before->network2)) << "network2 changed";
    if (loaded == 3)
        expectLoaded(holder->network3, before->network3, document);
    else
        EXPECT_TRUE(sameNetwork(holder->network3, before->network3)) << "network3 changed";
    EXPECT_EQ(holder->previousParameter, before->previousParameter);
}

// A document parsed once from memory and applied to a holder gives that holder exactly what loading
// the file gives it, and fails where the file load fails, with the same kind of exception.
TEST_P(ModelFileLoad, ParsingOnceAndApplyingGivesWhatTheFileLoadGives)
{
    const LoadCase& row = GetParam();
    Json document = modelDocument(row.width, 99);
    if (row.edit)
        row.edit(document);
    std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    if (row.text)
        text = row.text(text);
    // Must follow the text change, so that nothing fills the text again. Empty text is a parse
    // error, which matches the outcome the missing-file row expects.
    if (row.noFile)
        text.clear(); // a file that cannot be opened reads as no text

    auto fileLoaded = std::make_unique<LstmModelHolder>();
    randomise(fileLoaded->network1, 1);
    randomise(fileLoaded->network2, 2);
    randomise(fileLoaded->network3, 3);
    fileLoaded->inputSize = untouched;
    // Both holders start out identical, states included, so the whole networks can be compared at
    // the end and not just the weights.
    auto applied = std::make_unique<LstmModelHolder>(*fileLoaded);

    std::shared_ptr<const ParsedModel> model;
    switch (row.outcome)
    {
    // A failing row ends here: parse throws before there is a model to apply, so no holder is
    // involved.
    case Outcome::failsJson:
        EXPECT_THROW(ParsedModel::parse(text.data(), text.size()), nlohmann::json::exception);
        return;
    case Outcome::failsShape:
        EXPECT_THROW(ParsedModel::parse(text.data(), text.size()), ModelFileError);
        return;
    default:
        // Must be an ASSERT, because `model` would still be null after an exception and is
        // dereferenced below.
        ASSERT_NO_THROW(model = ParsedModel::parse(text.data(), text.size()));
    }
    // Rows without a file have returned by now, so writing one here does not contradict them.
    fileLoaded->loadModelFile(folder.write("model.json", text).c_str());
    model->applyTo(*applied);

    // The model also keeps a size that no network has, such as 4 or -1, and applying it must store
    // that size just as the file load does.
    EXPECT_EQ(model->inputSize(), row.expectedInputSize);
    EXPECT_EQ(applied->inputSize, fileLoaded->inputSize);
    EXPECT_TRUE(sameNetwork(applied->network1, fileLoaded->network1));
    EXPECT_TRUE(sameNetwork(applied->network2, fileLoaded->network2));
    EXPECT_TRUE(sameNetwork(applied->network3, fileLoaded->network3));
}

// Runs both parameterised tests on every row, under names such as
// Table/ModelFileLoad.FollowsTheTable/width_1.
INSTANTIATE_TEST_SUITE_P(Table, ModelFileLoad, testing::ValuesIn(loadCases()), caseName);

// A plain TEST does not use the fixture of the same name, so it makes its own folder.
TEST(ModelFileLoad, AFailedLoadKeepsThePreviousModelWhole)
{
    TemporaryFolder folder;
    const Json good = modelDocument(1, 5);
    Json bad = modelDocument(1, 6);
    // The other five arrays are valid and differ from those of the good document. A load that
    // wrote weights as it went would leave some of them in the network.
    bad["state_dict"].erase("lin.bias");

    auto holder = std::make_unique<LstmModelHolder>();
    holder->loadModelFile(folder.write("good.json", good.dump()).c_str());
    // Taken after the good load, so the comparison below is with loaded weights and not with those
    // of a new holder.
    const auto afterGood = std::make_unique<LstmNetwork<1>>(holder->network1);
    EXPECT_THROW(holder->loadModelFile(folder.write("bad.json", bad.dump()).c_str()), std::exception);
    EXPECT_TRUE(sameWeights(holder->network1, *afterGood));
}

TEST(ModelFileLoad, ReadsAPathGivenAsUtf8)
{
    TemporaryFolder folder;
    const Json document = modelDocument(2, 8);
    // The accented letters take two bytes each in UTF-8 and the dash three, and the name has
    // spaces as well. The same bytes are used to create the file and to load it.
    const std::string path = folder.write("mod\u00e8le \u00fcber \u2013 40.json", document.dump());
    auto holder = std::make_unique<LstmModelHolder>();
    const auto before = std::make_unique<LstmModelHolder>(*holder);
    holder->loadModelFile(path.c_str());
    EXPECT_EQ(holder->inputSize, 2);
    expectLoaded(holder->network2, before->network2, document);
}

TEST(TransposeMatrix, SwapsRowsAndColumns)
{
    const std::vector<std::vector<float>> matrix = {{1, 2, 3}, {4, 5, 6}};
    const std::vector<std::vector<float>> expected = {{1, 4}, {2, 5}, {3, 6}};
    // The element at [r][c] moves to [c][r]: the 6 at [1][2] ends up at [2][1].
    EXPECT_EQ(transposeMatrix(matrix), expected);
    // With no rows there is no first row to take a width from, and the result is empty rather than
    // an error.
    EXPECT_TRUE(transposeMatrix({}).empty());
    // A later row that is shorter than the first must be refused, and so must a longer one, so a
    // check in one direction is not enough.
    EXPECT_THROW(transposeMatrix({{1, 2}, {3}}), ModelFileError);
    EXPECT_THROW(transposeMatrix({{1}, {2, 3}}), ModelFileError);
}
} // namespace
