#pragma once

#include <stdexcept>

// A model file whose arrays or values have the wrong shape. Thrown by the loader alongside the JSON
// library's own exceptions; callers catch const std::exception&.
class ModelFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
