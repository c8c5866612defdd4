#pragma once
// A Message: a JSON object with string keys, built with nlohmann-json.

#include <nlohmann/json.hpp>

using Message = nlohmann::json;
