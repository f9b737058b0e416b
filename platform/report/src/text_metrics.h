#pragma once
// Text measured in report pixels. Measuring happens at the resolution texts are printed at
// (1200 per inch) and is scaled down, so that widths do not depend on the screen or on
// hinting at small sizes, and a text that fits in the layout fits on paper.

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

namespace report {

class TextStyle {
public:
    explicit TextStyle(const QFont& font);
    double width(const QString& text) const;
    bool fits(const QString& text, double width) const;
    double lineSpacing() const { return fm_.lineSpacing() / scale_; }
    double height() const { return fm_.height() / scale_; }
    // Lines broken at blanks (and at line ends in the text); a word longer than the width
    // stands on a line of its own.
    QStringList wrap(const QString& text, double width) const;

private:
    QFontMetricsF fm_;
    double scale_;
    double maxCharWidth_;
};

} // namespace report
