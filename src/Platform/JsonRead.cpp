/*
 * Checks the type of a parsed JSON value before reading it as an integer, string or string list.
 * The keyed overloads find the value with field() and pass it on, so a missing key, a null and a
 * wrong type all come back as nullopt.
 */
#include "Platform/JsonRead.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

std::optional<std::int64_t> JsonRead::integer(const nlohmann::json &value)
{
    // Tested first because is_number_integer() is also true for unsigned values, and reading 2^63
    // as signed would turn it negative.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // The range is checked before the cast, which is undefined for a double outside it. 2.5
        // fails because trunc gives 2.
        const double d = value.get<double>();
        // -2^63 fits; 2^63 does not.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return std::int64_t(d);
    }
    return std::nullopt;
}

std::optional<QString> JsonRead::text(const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string &>());
}

std::optional<QStringList> JsonRead::textList(const nlohmann::json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(value.size()));
    for (const nlohmann::json &element : value) {
        // One other element rejects the whole list: ["a", 1] gives nothing, while [] gives an
        // empty list.
        if (!element.is_string())
            return std::nullopt;
        out.append(QString::fromStdString(element.get_ref<const std::string &>()));
    }
    return out;
}

const nlohmann::json *JsonRead::field(const nlohmann::json &object, const char *key)
{
    // find() returns end() when the value is not an object, so that gives nullptr too. The result
    // points into object and must not outlive it.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::int64_t> JsonRead::integer(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = field(object, key);
    return value ? integer(*value) : std::nullopt;
}

std::optional<QString> JsonRead::text(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = field(object, key);
    return value ? text(*value) : std::nullopt;
}

std::optional<QStringList> JsonRead::textList(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = field(object, key);
    return value ? textList(*value) : std::nullopt;
}
