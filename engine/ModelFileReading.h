#pragma once

#include <nlohmann/json_fwd.hpp>

#include <vector>

// Reading the arrays of a model file. Every reader checks the exact shape it needs before any value
// is used, so an array is never read past its end; a wrong shape, or a number the float cannot hold,
// throws ModelFileError. The JSON
// library's own exceptions (unreadable text, a missing key, a value of the wrong type) pass through.
namespace model_file
{
// "/model_data/input_size" as an int; a number the int cannot hold is a wrong shape.
int readInputSize(const nlohmann::json& document);

// The matrix at a JSON pointer, exactly `rows` rows of `columns` numbers.
std::vector<std::vector<float>> readMatrix(const nlohmann::json& document, const char* pointer, int rows,
                                           int columns);

// The vector at a JSON pointer, exactly `size` numbers.
std::vector<float> readVector(const nlohmann::json& document, const char* pointer, int size);
} // namespace model_file

// Row c, entry r of the result is row r, entry c of the given matrix (one result row per given
// column). Takes a rectangular matrix; an empty one gives an empty result and a ragged one throws
// ModelFileError rather than reading past a row's end.
std::vector<std::vector<float>> transposeMatrix(const std::vector<std::vector<float>>& matrix);
