// The grid localizer's translation file on arbitrary bytes. Reading it may not crash, hang,
// leak or trip a sanitizer; what it yields is bounded by the file, is the same however often
// and into whatever localizer the same bytes are read, holds only well-formed text (no NUL,
// no lone surrogate half), and does not depend on the file's encoding: a file of plain ASCII
// reads the same as its UTF-16 copy with the byte order mark.

#include "fuzz_support.h"

#include "widgets/grid_localizer.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace {

using widgets::GridLocalizer;

std::string show(const QString& s) { return s.toStdString(); }

void checkText(const QString& s, const std::string& where)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        orbisfuzz::check(c.unicode() != 0, where + " holds a NUL at " + std::to_string(i));
        if (c.isHighSurrogate()) {
            orbisfuzz::check(i + 1 < s.size() && s.at(i + 1).isLowSurrogate(),
                             where + " holds a lone high surrogate at " + std::to_string(i));
            ++i;
        } else {
            orbisfuzz::check(!c.isLowSurrogate(), where + " holds a lone low surrogate at " + std::to_string(i));
        }
    }
}

// Characters of every key and value, each checked for well-formed text.
qsizetype checkTexts(const QHash<QString, QString>& texts, const std::string& where)
{
    qsizetype total = 0;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        checkText(it.key(), where + " key " + show(it.key()));
        checkText(it.value(), where + " value of " + show(it.key()));
        total += it.key().size() + it.value().size();
    }
    return total;
}

void checkSame(const GridLocalizer& a, const GridLocalizer& b, const std::string& what)
{
    orbisfuzz::check(a.languages().size() == b.languages().size(),
                     what + ": " + std::to_string(a.languages().size()) + " languages against "
                         + std::to_string(b.languages().size()));
    for (std::size_t i = 0; i < a.languages().size(); ++i) {
        orbisfuzz::check(a.languages()[i].localeId == b.languages()[i].localeId,
                         what + ": locale of language " + std::to_string(i) + " differs");
        orbisfuzz::check(a.languages()[i].texts == b.languages()[i].texts,
                         what + ": texts of language " + std::to_string(i) + " differ");
    }
    orbisfuzz::check(a.customStrings() == b.customStrings(), what + ": custom strings differ");
    orbisfuzz::check(a.languageIndex() == b.languageIndex(), what + ": language index differs");
}

GridLocalizer read(const QByteArray& raw)
{
    GridLocalizer l;
    l.loadFromBytes(raw);
    l.setLanguageIndex(1); // as the data module selects it
    return l;
}

} // namespace

ORBIS_FUZZ_TARGET(FuzzLocalizer)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const GridLocalizer l = read(raw);

    // Bounded by the file: a section per line at most, and no more characters than the bytes
    // could decode to (two UTF-16 units per byte covers every code page).
    const auto lines = static_cast<std::size_t>(raw.count('\n') + raw.count('\r') + 1);
    orbisfuzz::check(l.languages().size() <= lines, "more languages than lines");
    qsizetype total = checkTexts(l.customStrings(), "custom strings");
    for (std::size_t i = 0; i < l.languages().size(); ++i)
        total += checkTexts(l.languages()[i].texts, "language " + std::to_string(i));
    orbisfuzz::check(total <= 2 * static_cast<qsizetype>(size), "more text than the file could hold");
    const int n = static_cast<int>(l.languages().size());
    orbisfuzz::check(l.languageIndex() >= 0 && l.languageIndex() < (n == 0 ? 1 : n), "language index out of range");

    // Active, the selected language's texts are what the localizer answers.
    GridLocalizer active = l;
    active.setActive(true);
    if (n > 0) {
        const auto& texts = l.languages()[static_cast<std::size_t>(l.languageIndex())].texts;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            orbisfuzz::check(active.text(it.key(), QStringLiteral("\x01")) == it.value(),
                             "the active text of " + show(it.key()) + " is not the loaded one");
    }

    // The same bytes read again, into a localizer that held another file, give the same.
    GridLocalizer again;
    again.loadFromBytes(QByteArray("[1033]\r\nsdxOk=OK\r\n[1046]\r\nsdxOk=Sim\r\n[Custom Resource Strings]\r\nx=y\r\n"));
    again.setLanguageIndex(1);
    again.loadFromBytes(raw);
    again.setLanguageIndex(1);
    checkSame(l, again, "read twice");

    // Plain ASCII reads the same in either encoding the file may have.
    bool ascii = !(size >= 2 && data[0] == 0xff && data[1] == 0xfe);
    for (std::size_t i = 0; ascii && i < size; ++i)
        ascii = data[i] < 0x80;
    if (ascii) {
        QByteArray utf16("\xff\xfe", 2);
        for (const char c : raw) {
            utf16.append(c);
            utf16.append('\0');
        }
        checkSame(l, read(utf16), "ANSI against UTF-16");
    }
    return 0;
}
