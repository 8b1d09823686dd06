// The editor views' accessibility while no assistive technology listens. QScintilla's own
// text interface works out the caret's character offset from the start of the text after
// every change of the view (a style, a marker), which costs tens of milliseconds per repaint
// at the end of a long source. Until an assistive technology is active the views get Qt's
// plain widget interface; once one is, the plain interfaces are dropped and QScintilla's
// full text interface is made in their place.
#pragma once

#include <QAccessible>

namespace orb::ui {

class SourceViewAccessibility : public QAccessible::ActivationObserver {
public:
    // Installs the interface choice; after the first QScintilla view has been made, so that
    // the choice is asked before QScintilla's own.
    SourceViewAccessibility();
    ~SourceViewAccessibility() override;
    SourceViewAccessibility(const SourceViewAccessibility&) = delete;
    SourceViewAccessibility& operator=(const SourceViewAccessibility&) = delete;

    void accessibilityActiveChanged(bool active) override;
};

} // namespace orb::ui
