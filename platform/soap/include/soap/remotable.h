#pragma once
// The base of every data class a binding declares, and the two XML Schema value types the
// bindings use (exact decimals and date-times), which are owned by their holder like any
// nested object.

#include "soap/types.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace soap {

class TRemotable {
public:
    TRemotable() = default;
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;
    virtual ~TRemotable();

    // The static table of the object's own (most derived) class.
    virtual const ClassInfo& classInfo() const = 0;
};

// xs:decimal kept as its exact digits: a value read from XML goes back out unchanged, and no
// binary rounding creeps into money or weights.
class TXSDecimal final : public TRemotable {
public:
    TXSDecimal() = default;
    // Throws std::invalid_argument when the text is not an xs:decimal.
    explicit TXSDecimal(const QString& text);

    // Canonical text: no plus sign, no leading zeros, no trailing fraction zeros, "0" for zero.
    const QString& DecimalString() const { return m_text; }
    void setDecimalString(const QString& text); // throws std::invalid_argument
    static bool isValid(const QString& text);

    const ClassInfo& classInfo() const override;
    static const ClassInfo staticInfo;

private:
    QString m_text = QStringLiteral("0");
};

// xs:dateTime with its optional zone kept as written: a time without a zone stays local to
// whoever reads it, which is how the services send most of their dates.
class TXSDateTime final : public TRemotable {
public:
    TXSDateTime() = default;
    explicit TXSDateTime(const QDateTime& value); // keeps the zone of value when it has one

    QDate date() const { return m_date; }
    QTime time() const { return m_time; }
    std::optional<int> offsetMinutes() const { return m_offset; }
    void setDate(QDate d) { m_date = d; }
    void setTime(QTime t) { m_time = t; }
    void setOffsetMinutes(std::optional<int> m) { m_offset = m; }
    QDateTime AsDateTime() const;

    QString NativeToXS() const;                 // e.g. "2026-12-15T10:30:00.250-03:00"
    void XSToNative(const QString& text);       // throws std::invalid_argument
    static bool isValid(const QString& text);

    bool operator==(const TXSDateTime& o) const
    {
        return m_date == o.m_date && m_time == o.m_time && m_offset == o.m_offset;
    }

    const ClassInfo& classInfo() const override;
    static const ClassInfo staticInfo;

private:
    QDate m_date{1899, 12, 30};
    QTime m_time{0, 0};
    std::optional<int> m_offset;
};

} // namespace soap
