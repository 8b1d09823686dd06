#include "orb/core/views/register_edit.h"

#include <algorithm>
#include <charconv>

#include "orb/core/app/device_table.h"
#include "orb/core/views/binary_text.h"

namespace orb::views {

void RegisterEdit::Prepare(std::uint8_t displayCode, std::string_view suffix, std::uint16_t value) {
    if (const auto format = EditFormatOf(displayCode))
        format_ = *format;
    suffix_ = std::string(suffix.substr(0, MaxTitleSuffix));
    value_ = value;
    confirmed_ = false;
    WriteAll(value);
    active_ = EditEntry::Hex;
}

std::string RegisterEdit::Caption() const {
    return std::string(RegisterEditCaptionPrefix) + suffix_;
}

int RegisterEdit::MaxLength(EditEntry entry) const {
    switch (entry) {
    case EditEntry::Hex:
        return format_.HexDigits;
    case EditEntry::Binary:
        return format_.BinaryDigits;
    case EditEntry::Decimal:
        return format_.DecimalDigits;
    }
    return 0;
}

bool RegisterEdit::Accepts(EditEntry entry, char c) {
    if (c == '\b')
        return true;
    switch (entry) {
    case EditEntry::Hex:
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    case EditEntry::Binary:
        return c == '0' || c == '1';
    case EditEntry::Decimal:
        return c >= '0' && c <= '9';
    }
    return false;
}

void RegisterEdit::Focus(EditEntry entry) {
    Rewrite();
    active_ = entry;
}

std::optional<std::uint32_t> RegisterEdit::ParseActive() const {
    const std::string& text = Text(active_);
    if (text.empty() || text.size() > static_cast<std::size_t>(MaxLength(active_)) ||
        !std::all_of(text.begin(), text.end(), [this](char c) { return Accepts(active_, c); }))
        return std::nullopt;
    switch (active_) {
    case EditEntry::Hex:
        return app::ParseHex(text).Value;
    case EditEntry::Binary:
        return BinToWord(text);
    case EditEntry::Decimal: {
        // Five digits fit the entry but not always 16 bits: such a text stays above every
        // maximum rather than wrapping round to a small value.
        std::uint32_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    }
    return std::nullopt;
}

void RegisterEdit::Rewrite() {
    // A text that does not read, or reads beyond 16 bits, stays as typed for OK to refuse.
    if (const auto value = ParseActive(); value && *value <= 0xFFFF)
        WriteAll(static_cast<std::uint16_t>(*value));
}

void RegisterEdit::WriteAll(std::uint16_t value) {
    texts_[Index(EditEntry::Hex)] = HexText(value, format_.HexDigits);
    texts_[Index(EditEntry::Binary)] = WordToBin(value, format_.BinaryDigits);
    texts_[Index(EditEntry::Decimal)] = std::to_string(value);
}

bool RegisterEdit::Accept(UiPort& ui) {
    const auto value = ParseActive();
    if (!value || *value > format_.Maximum) {
        Refuse(ui, InvalidValueText);
        return false;
    }
    value_ = static_cast<std::uint16_t>(*value);
    confirmed_ = true;
    return true;
}

} // namespace orb::views
