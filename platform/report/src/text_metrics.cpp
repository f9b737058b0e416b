#include "text_metrics.h"

#include <QImage>

#include <cmath>

namespace report {

namespace {

constexpr int kMeasureDpi = 1200;

const QImage& measuringDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        return img;
    }();
    return device;
}

} // namespace

TextStyle::TextStyle(const QFont& font)
    : fm_(font, &measuringDevice())
    , scale_(measuringDevice().logicalDpiX() / 96.0)
    , maxCharWidth_(fm_.maxWidth() / scale_)
{
}

double TextStyle::width(const QString& text) const { return fm_.horizontalAdvance(text) / scale_; }

bool TextStyle::fits(const QString& text, double w) const
{
    // Most cells are short: no glyph is wider than the widest, so skip measuring them.
    if (static_cast<double>(text.size()) * maxCharWidth_ <= w) return true;
    return width(text) <= w + 0.01;
}

QStringList TextStyle::wrap(const QString& text, double w) const
{
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            lines << QString();
            continue;
        }
        QString line = words.front();
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString candidate = line + QLatin1Char(' ') + words[i];
            if (width(candidate) <= w + 0.01) {
                line = candidate;
            } else {
                lines << line;
                line = words[i];
            }
        }
        lines << line;
    }
    return lines;
}

} // namespace report
