#include "ModelFileReading.h"

#include "ModelFileError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace model_file
{
namespace
{
const nlohmann::json& lookUp(const nlohmann::json& document, const char* pointer)
{
    // The checked lookup: it throws for a missing key, where the unchecked const operator[] would
    // read past the end of the object (and the non-const one would add the key).
    return document.at(nlohmann::json::json_pointer(pointer));
}

[[noreturn]] void throwWrongShape(const char* pointer, const std::string& expected)
{
    throw ModelFileError(std::string("model file: \"") + pointer + "\" must be " + expected);
}

// Narrowing a double beyond the float range is undefined, and in practice gives an infinity that
// turns the network's output into NaN for good. Integers always fit; other types are left to the
// conversion, which reports them.
bool fitsFloat(const nlohmann::json& value)
{
    if (!value.is_number_float())
        return true;
    const auto number = value.get<double>();
    return std::isfinite(number) && std::abs(number) <= static_cast<double>(FLT_MAX);
}

void checkNumbersFitFloat(const nlohmann::json& array, const char* pointer)
{
    if (!array.is_array())
        return;
    for (const auto& element : array)
    {
        const bool fits = element.is_array() ? std::all_of(element.begin(), element.end(),
                                                           [](const auto& e) { return fitsFloat(e); })
                                             : fitsFloat(element);
        if (!fits)
            throwWrongShape(pointer, "made of numbers within the float range");
    }
}
} // namespace

int readInputSize(const nlohmann::json& document)
{
    const char* const pointer = "/model_data/input_size";
    const nlohmann::json& value = lookUp(document, pointer);
    // Converting a number outside int's range would be undefined (a float) or wrap around (an
    // integer, which could turn a huge value into 1, 2 or 3).
    bool fits = true;
    if (value.is_number_unsigned())
        fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX);
    else if (value.is_number_integer())
        fits = value.get<std::int64_t>() >= INT_MIN && value.get<std::int64_t>() <= INT_MAX;
    else if (value.is_number_float())
        fits = value.get<double>() > static_cast<double>(INT_MIN) - 1.0 &&
               value.get<double>() < static_cast<double>(INT_MAX) + 1.0;
    if (!fits)
        throwWrongShape(pointer, "a number that fits an int");
    return value.get<int>();
}

std::vector<std::vector<float>> readMatrix(const nlohmann::json& document, const char* pointer, int rows,
                                           int columns)
{
    const auto& value = lookUp(document, pointer);
    checkNumbersFitFloat(value, pointer);
    auto matrix = value.get<std::vector<std::vector<float>>>();
    bool rightShape = matrix.size() == static_cast<std::size_t>(rows);
    for (const auto& row : matrix)
        rightShape = rightShape && row.size() == static_cast<std::size_t>(columns);
    if (!rightShape)
        throwWrongShape(pointer, std::to_string(rows) + " rows of " + std::to_string(columns) + " numbers");
    return matrix;
}

std::vector<float> readVector(const nlohmann::json& document, const char* pointer, int size)
{
    const auto& value = lookUp(document, pointer);
    checkNumbersFitFloat(value, pointer);
    auto vector = value.get<std::vector<float>>();
    if (vector.size() != static_cast<std::size_t>(size))
        throwWrongShape(pointer, std::to_string(size) + " numbers");
    return vector;
}
} // namespace model_file

std::vector<std::vector<float>> transposeMatrix(const std::vector<std::vector<float>>& matrix)
{
    if (matrix.empty())
        return {};
    const std::size_t rows = matrix.size();
    const std::size_t columns = matrix[0].size();
    for (const auto& row : matrix)
        if (row.size() != columns)
            throw ModelFileError("model file: a matrix has rows of different lengths");

    std::vector<std::vector<float>> result(columns, std::vector<float>(rows, 0.0f));
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            result[c][r] = matrix[r][c];
    return result;
}
