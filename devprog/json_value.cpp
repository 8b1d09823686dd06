#include "devprog/json_value.h"

#include <cstdlib>

namespace devprog {

const JsonValue* JsonValue::Find(const std::string& key) const {
    auto it = Members.find(key);
    return it == Members.end() ? nullptr : &it->second;
}

namespace {

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    Outcome Parse(JsonValue& value) {
        if (!Value(value, 0))
            return Failure();
        Skip();
        if (pos_ != text_.size()) {
            error_ = "unexpected text after the value";
            return Failure();
        }
        return Outcome::Success();
    }

private:
    static constexpr int MaxDepth = 32;

    Outcome Failure() const {
        int line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i)
            line += text_[i] == '\n';
        return Outcome::Failure("line " + std::to_string(line) + ": " + error_);
    }
    bool Fail(const char* message) {
        error_ = message;
        return false;
    }
    void Skip() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool Eat(char c) {
        Skip();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    bool Value(JsonValue& v, int depth) {
        if (depth > MaxDepth)
            return Fail("values nested too deeply");
        Skip();
        if (pos_ >= text_.size())
            return Fail("a value is missing");
        char c = text_[pos_];
        if (c == '{')
            return Object(v, depth);
        if (c == '[')
            return Array(v, depth);
        if (c == '"') {
            v.Kind = JsonValue::Type::String;
            return String(v.String);
        }
        if (Word("true") || Word("false")) {
            v.Kind = JsonValue::Type::Bool;
            v.Bool = c == 't';
            return true;
        }
        if (Word("null")) {
            v.Kind = JsonValue::Type::Null;
            return true;
        }
        return Number(v);
    }
    bool Number(JsonValue& v) {
        std::string digits;
        while (pos_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
            digits += text_[pos_++];
        char* end = nullptr;
        double number = std::strtod(digits.c_str(), &end);
        if (digits.empty() || end != digits.c_str() + digits.size())
            return Fail("not a JSON value");
        v.Kind = JsonValue::Type::Number;
        v.Number = number;
        return true;
    }
    bool String(std::string& out) {
        ++pos_; // the opening quote
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (pos_ >= text_.size())
                    break;
                char e = text_[pos_++];
                switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                default:
                    return Fail("unsupported escape in a string");
                }
            } else {
                out += c;
            }
        }
        return Fail("a string is not closed");
    }
    bool Array(JsonValue& v, int depth) {
        ++pos_;
        v.Kind = JsonValue::Type::Array;
        if (Eat(']'))
            return true;
        do {
            v.Items.emplace_back();
            if (!Value(v.Items.back(), depth + 1))
                return false;
        } while (Eat(','));
        return Eat(']') || Fail("expected ',' or ']'");
    }
    bool Object(JsonValue& v, int depth) {
        ++pos_;
        v.Kind = JsonValue::Type::Object;
        if (Eat('}'))
            return true;
        do {
            Skip();
            std::string key;
            if (pos_ >= text_.size() || text_[pos_] != '"')
                return Fail("expected a quoted name");
            if (!String(key))
                return false;
            if (!Eat(':'))
                return Fail("expected ':' after a name");
            if (!Value(v.Members[key], depth + 1))
                return false;
        } while (Eat(','));
        return Eat('}') || Fail("expected ',' or '}'");
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

} // namespace

Outcome ParseJson(std::string_view text, JsonValue& value) {
    value = JsonValue{};
    return JsonParser(text).Parse(value);
}

} // namespace devprog
