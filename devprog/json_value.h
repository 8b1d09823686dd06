// A small JSON reader for the simulated programmer's chip file: objects, arrays, strings,
// numbers, true, false and null. Errors name the line they were found on.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "devprog/outcome.h"

namespace devprog {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type Kind = Type::Null;
    bool Bool = false;
    double Number = 0;
    std::string String;
    std::vector<JsonValue> Items;
    std::map<std::string, JsonValue> Members;

    const JsonValue* Find(const std::string& key) const;
};

Outcome ParseJson(std::string_view text, JsonValue& value);

} // namespace devprog
