#include "orb/core/editor/source_styles.h"

namespace orb::editor {

SyntaxLook LookOf(SyntaxClass c) {
    switch (c) {
    case SyntaxClass::Mnemonic:
        return {{0, 0, 160}, true, false};
    case SyntaxClass::Directive:
        return {{128, 0, 128}};
    case SyntaxClass::Label:
        return {{0, 112, 112}};
    case SyntaxClass::Number:
        return {{176, 80, 0}};
    case SyntaxClass::String:
        return {{112, 112, 0}};
    case SyntaxClass::Comment:
        return {{112, 112, 112}, false, true};
    case SyntaxClass::Default:
        break;
    }
    return {{0, 0, 0}};
}

void AppendLineStyles(const app::Workspace& ws, int line, std::string_view text,
                      std::string& styles) {
    const std::size_t from = styles.size();
    if (const LineColour colour = LineColourOf(ws, line); colour != LineColour::Normal) {
        styles.append(text.size(), static_cast<char>(StyleOf(colour)));
        return;
    }
    styles.append(text.size(), static_cast<char>(StyleOf(SyntaxClass::Default)));
    for (const SyntaxSpan& span : ClassifyMpasmLine(text, ws.Device.Family))
        for (std::size_t i = span.Start; i < span.Start + span.Length && i < text.size(); ++i)
            styles[from + i] = static_cast<char>(StyleOf(span.Class));
}

} // namespace orb::editor
