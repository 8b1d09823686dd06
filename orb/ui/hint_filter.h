// Shows or suppresses the tool tips (hints) of every ORB window according to the HINTS
// setting. Installed once on the application; it reads the setting at each tip, so a
// change made in Project Information applies at once.
#pragma once

#include <QObject>

namespace orb::ui {

class HintFilter : public QObject {
    Q_OBJECT

public:
    // hints: the in-memory HINTS value; it must outlive the filter.
    HintFilter(const bool& hints, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const bool& hints_;
};

} // namespace orb::ui
