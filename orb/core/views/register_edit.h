// The Register Modify dialog's rules: the three entries (hexadecimal, binary, decimal) with
// their key filters and lengths from the display code, the rewrite of all three when the
// focus moves, and the check at OK. The Qt dialog holds the widgets and forwards to it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orb/core/ui_port.h"
#include "orb/core/views/register_grids.h"

namespace orb::views {

inline constexpr std::string_view RegisterEditFormCaption = "Register Modify";
inline constexpr std::string_view RegisterEditCaptionPrefix = "Modify - ";
inline constexpr std::string_view InvalidValueText = "Invalid value!";
inline constexpr std::size_t MaxTitleSuffix = 32;

enum class EditEntry { Hex = 0, Binary = 1, Decimal = 2 };

class RegisterEdit {
public:
    // On show: the entries' lengths and the maximum from the display code (a code outside
    // the table keeps the previous ones), the caption, and all three texts from value;
    // the hexadecimal entry is active.
    void Prepare(std::uint8_t displayCode, std::string_view suffix, std::uint16_t value);

    std::string Caption() const;
    int MaxLength(EditEntry entry) const;
    std::uint16_t Maximum() const { return format_.Maximum; }
    EditEntry Active() const { return active_; }
    const std::string& Text(EditEntry entry) const { return texts_[Index(entry)]; }

    // Whether the entry takes the typed character (backspace is always taken).
    static bool Accepts(EditEntry entry, char c);
    // The user changed an entry's text.
    void SetText(EditEntry entry, std::string_view text) { texts_[Index(entry)] = text; }
    // An entry got the focus: the active entry's value rewrites all three, and entry
    // becomes the active one.
    void Focus(EditEntry entry);
    // The decimal entry lost the focus: the same rewrite.
    void LeaveDecimal() { Rewrite(); }

    // OK: the active entry's value. An empty text, one longer than the entry takes or with
    // a character it does not take, and a value above the maximum are refused (beep,
    // "Invalid value!") and false returned, the dialog staying open; else it is stored,
    // confirmed.
    bool Accept(UiPort& ui);
    // Cancel, Esc or any other close.
    void Cancel() { confirmed_ = false; }

    bool Confirmed() const { return confirmed_; }
    std::uint16_t Value() const { return value_; }

private:
    static std::size_t Index(EditEntry e) { return static_cast<std::size_t>(e); }
    // The active entry's text as a number; nothing when it is empty, too long or holds a
    // character the entry does not take.
    std::optional<std::uint32_t> ParseActive() const;
    void Rewrite();
    void WriteAll(std::uint16_t value);

    EditFormat format_;
    std::string suffix_;
    std::uint16_t value_ = 0;
    bool confirmed_ = false;
    EditEntry active_ = EditEntry::Hex;
    std::array<std::string, 3> texts_;
};

} // namespace orb::views
