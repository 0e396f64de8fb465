#pragma once
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

// Strict readings of one JSON value, shared by the decoders of stored and
// received records: a value of another type gives nothing, never a default.
namespace JsonRead {

// A whole number that fits 64 signed bits, however the parser stored it: 2
// and 2.0 count, 2.5, "2", true and 2^63 do not.
std::optional<std::int64_t> integer(const nlohmann::json &value);
std::optional<QString> text(const nlohmann::json &value);
// An array whose every element is a string.
std::optional<QStringList> textList(const nlohmann::json &value);

// The value under key in an object, or nothing when it is missing or null.
const nlohmann::json *field(const nlohmann::json &object, const char *key);
// The readings above of the value under key; a missing or null one gives nothing.
std::optional<std::int64_t> integer(const nlohmann::json &object, const char *key);
std::optional<QString> text(const nlohmann::json &object, const char *key);
std::optional<QStringList> textList(const nlohmann::json &object, const char *key);

}
