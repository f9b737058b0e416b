#include "soap/remotable.h"

#include <QTimeZone>

#include <stdexcept>

namespace soap {

TRemotable::~TRemotable() = default;

// ---- TXSDecimal

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The canonical form of an xs:decimal, or a null string when the text is not one.
QString canonicalDecimal(const QString& input)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const qsizetype intStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    QString intPart = text.mid(intStart, i - intStart);
    QString fracPart;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        fracPart = text.mid(fracStart, i - fracStart);
    }
    if (i != text.size() || (intPart.isEmpty() && fracPart.isEmpty())) return {};

    qsizetype lead = 0;
    while (lead < intPart.size() && intPart[lead] == u'0') ++lead;
    intPart.remove(0, lead);
    qsizetype keep = fracPart.size();
    while (keep > 0 && fracPart[keep - 1] == u'0') --keep;
    fracPart.truncate(keep);

    if (intPart.isEmpty() && fracPart.isEmpty()) return QStringLiteral("0");
    QString out;
    if (negative) out += u'-';
    out += intPart.isEmpty() ? QStringLiteral("0") : intPart;
    if (!fracPart.isEmpty()) out += u'.' + fracPart;
    return out;
}

} // namespace

TXSDecimal::TXSDecimal(const QString& text) { setDecimalString(text); }

void TXSDecimal::setDecimalString(const QString& text)
{
    QString canonical = canonicalDecimal(text);
    if (canonical.isNull()) throw std::invalid_argument("not an xs:decimal: " + text.toStdString());
    m_text = std::move(canonical);
}

bool TXSDecimal::isValid(const QString& text) { return !canonicalDecimal(text).isNull(); }

const ClassInfo& TXSDecimal::classInfo() const { return staticInfo; }

const ClassInfo TXSDecimal::staticInfo = {
    {TypeKind::Class, "TXSDecimal"},
    nullptr,
    nullptr,
    0,
    []() -> TRemotable* { return new TXSDecimal; },
    [](const void* s) -> TRemotable* { return *static_cast<TXSDecimal* const*>(s); },
    [](void* s, TRemotable* v) { *static_cast<TXSDecimal**>(s) = static_cast<TXSDecimal*>(v); },
    true,
};

// ---- TXSDateTime

namespace {

struct ParsedDateTime {
    QDate date;
    QTime time;
    std::optional<int> offset;
};

// Reads exactly n digits at pos; -1 when they are not there.
int digits(const QString& s, qsizetype& pos, int n)
{
    if (pos + n > s.size()) return -1;
    int v = 0;
    for (int k = 0; k < n; ++k) {
        const QChar c = s[pos + k];
        if (!isDigit(c)) return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    pos += n;
    return v;
}

bool expect(const QString& s, qsizetype& pos, char16_t c)
{
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// xs:dateTime: yyyy-mm-ddThh:mm:ss[.fff...][Z|(+|-)hh:mm]. Years are four digits; the
// services send nothing else, and QDate would not agree with XML Schema about year zero.
std::optional<ParsedDateTime> parseDateTime(const QString& input)
{
    const QString s = input.trimmed();
    qsizetype p = 0;
    const int year = digits(s, p, 4);
    if (year < 0 || !expect(s, p, u'-')) return std::nullopt;
    const int month = digits(s, p, 2);
    if (month < 0 || !expect(s, p, u'-')) return std::nullopt;
    const int day = digits(s, p, 2);
    if (day < 0 || !expect(s, p, u'T')) return std::nullopt;
    const int hour = digits(s, p, 2);
    if (hour < 0 || !expect(s, p, u':')) return std::nullopt;
    const int minute = digits(s, p, 2);
    if (minute < 0 || !expect(s, p, u':')) return std::nullopt;
    const int second = digits(s, p, 2);
    if (second < 0) return std::nullopt;

    int msec = 0;
    bool fractionNonZero = false;
    if (p < s.size() && s[p] == u'.') {
        ++p;
        const qsizetype start = p;
        int scale = 100;
        while (p < s.size() && isDigit(s[p])) {
            const int d = s[p].unicode() - u'0';
            if (d) fractionNonZero = true;
            // Finer than a millisecond is cut off: nothing here keeps more.
            if (scale) msec += d * scale;
            scale /= 10;
            ++p;
        }
        if (p == start) return std::nullopt;
    }

    std::optional<int> offset;
    if (p < s.size()) {
        if (s[p] == u'Z') {
            ++p;
            offset = 0;
        } else if (s[p] == u'+' || s[p] == u'-') {
            const int sign = s[p] == u'-' ? -1 : 1;
            ++p;
            const int oh = digits(s, p, 2);
            if (oh < 0 || !expect(s, p, u':')) return std::nullopt;
            const int om = digits(s, p, 2);
            if (om < 0 || om > 59 || oh * 60 + om > 14 * 60) return std::nullopt;
            offset = sign * (oh * 60 + om);
        } else {
            return std::nullopt;
        }
    }
    if (p != s.size()) return std::nullopt;

    QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    // 24:00:00 is the midnight that ends the day.
    if (hour == 24) {
        if (minute != 0 || second != 0 || fractionNonZero) return std::nullopt;
        return ParsedDateTime{date.addDays(1), QTime(0, 0), offset};
    }
    QTime time(hour, minute, second, msec);
    if (!time.isValid()) return std::nullopt;
    return ParsedDateTime{date, time, offset};
}

} // namespace

TXSDateTime::TXSDateTime(const QDateTime& value) : m_date(value.date()), m_time(value.time())
{
    if (value.timeSpec() != Qt::LocalTime) m_offset = value.offsetFromUtc() / 60;
}

QDateTime TXSDateTime::AsDateTime() const
{
    // A time zone object rather than a Qt::TimeSpec: the constructors taking a TimeSpec are
    // deprecated in later Qt releases, and these two exist in every Qt 6.
    if (!m_offset) return QDateTime(m_date, m_time);
    if (*m_offset == 0) return QDateTime(m_date, m_time, QTimeZone::utc());
    return QDateTime(m_date, m_time, QTimeZone(*m_offset * 60));
}

QString TXSDateTime::NativeToXS() const
{
    QString out = m_date.toString(QStringLiteral("yyyy-MM-dd")) + u'T' + m_time.toString(QStringLiteral("HH:mm:ss"));
    if (m_time.msec() != 0) out += u'.' + QStringLiteral("%1").arg(m_time.msec(), 3, 10, QChar(u'0'));
    if (m_offset) {
        if (*m_offset == 0) {
            out += u'Z';
        } else {
            const int abs = *m_offset < 0 ? -*m_offset : *m_offset;
            out += QStringLiteral("%1%2:%3")
                       .arg(QChar(*m_offset < 0 ? u'-' : u'+'))
                       .arg(abs / 60, 2, 10, QChar(u'0'))
                       .arg(abs % 60, 2, 10, QChar(u'0'));
        }
    }
    return out;
}

void TXSDateTime::XSToNative(const QString& text)
{
    const std::optional<ParsedDateTime> parsed = parseDateTime(text);
    if (!parsed) throw std::invalid_argument("not an xs:dateTime: " + text.toStdString());
    m_date = parsed->date;
    m_time = parsed->time;
    m_offset = parsed->offset;
}

bool TXSDateTime::isValid(const QString& text) { return parseDateTime(text).has_value(); }

const ClassInfo& TXSDateTime::classInfo() const { return staticInfo; }

const ClassInfo TXSDateTime::staticInfo = {
    {TypeKind::Class, "TXSDateTime"},
    nullptr,
    nullptr,
    0,
    []() -> TRemotable* { return new TXSDateTime; },
    [](const void* s) -> TRemotable* { return *static_cast<TXSDateTime* const*>(s); },
    [](void* s, TRemotable* v) { *static_cast<TXSDateTime**>(s) = static_cast<TXSDateTime*>(v); },
    true,
};

} // namespace soap
