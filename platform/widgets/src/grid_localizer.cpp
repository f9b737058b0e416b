#include "widgets/grid_localizer.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <unicode/ucnv.h>

#include <memory>
#include <stdexcept>

namespace widgets {

namespace {
const QString kCustom = QStringLiteral("Custom Resource Strings");

// Bytes in a Windows code page to text, through ICU's converters.
QString decodeCodePage(const QByteArray& bytes, int codePage)
{
    const std::string names[] = {"windows-" + std::to_string(codePage), "cp" + std::to_string(codePage),
                                 "ibm-" + std::to_string(codePage)};
    for (const auto& n : names) {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(n.c_str(), &err), ucnv_close);
        if (U_FAILURE(err) || !conv) continue;
        std::u16string out(static_cast<std::size_t>(bytes.size()) * 2 + 1, u'\0');
        err = U_ZERO_ERROR;
        const int32_t len = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                          bytes.constData(), static_cast<int32_t>(bytes.size()), &err);
        if (U_FAILURE(err)) continue;
        return QString::fromUtf16(out.data(), len);
    }
    return QString::fromLatin1(bytes);
}

// Text the grid can show: a NUL or half of a surrogate pair, which only a damaged or
// mis-encoded file holds, becomes the replacement character.
QString wellFormed(QString s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() == 0 || c.isSurrogate()) s[i] = QChar::ReplacementCharacter;
    }
    return s;
}

// The file's lines as the toolkit reads them in either encoding: a CR, an LF or a CR LF ends
// each.
QList<QByteArray> splitLines(const QByteArray& raw)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r' && raw[i] != '\n') continue;
        lines.append(raw.mid(start, i - start));
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.append(raw.mid(start));
    return lines;
}

bool sectionName(const QString& line, QString& name)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']')) return false;
    name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

void addEntry(QHash<QString, QString>& into, const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) return;
    into.insert(line.left(eq).trimmed(), line.mid(eq + 1));
}
} // namespace

int GridLocalizer::ansiCodePage(int localeId)
{
    switch (localeId) {
    case 1028: case 3076: case 5124: return 950;  // Chinese, traditional
    case 2052: case 4100: return 936;             // Chinese, simplified
    default: break;
    }
    switch (localeId & 0x3ff) {
    case 0x05: case 0x0e: case 0x15: case 0x18: case 0x1b: case 0x24: case 0x1c: return 1250;
    case 0x1a: return localeId == 0x0c1a || localeId == 0x1c1a ? 1251 : 1250; // Serbian Cyrillic
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2f: case 0x44: case 0x3f: case 0x40: return 1251;
    case 0x08: return 1253;
    case 0x1f: case 0x2c: case 0x43: return 1254;
    case 0x0d: return 1255;
    case 0x01: case 0x29: case 0x20: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x2a: return 1258;
    case 0x1e: return 874;
    case 0x11: return 932;
    case 0x12: return 949;
    default: return 1252;
    }
}

void GridLocalizer::loadFromFile(const QString& path)
{
    QFile f(path);
    // Read-only and without locking anyone else out.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("Não foi possível ler o arquivo de tradução " + path.toStdString() + ": "
                                 + f.errorString().toStdString());
    const QByteArray raw = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error("Não foi possível ler o arquivo de tradução " + path.toStdString() + ": "
                                 + f.errorString().toStdString());
    loadFromBytes(raw);
}

void GridLocalizer::loadFromBytes(const QByteArray& raw)
{
    languages_.clear();
    custom_.clear();

    Language* current = nullptr;
    bool inCustom = false;
    auto startSection = [&](const QString& name) {
        current = nullptr;
        inCustom = name.compare(kCustom, Qt::CaseInsensitive) == 0;
        if (inCustom) return;
        bool ok = false;
        const int id = name.toInt(&ok);
        if (!ok) return; // not a language section: its entries are ignored
        languages_.push_back(Language{id, {}});
        current = &languages_.back();
    };
    auto entry = [&](const QString& line) {
        if (current) addEntry(current->texts, line);
        else if (inCustom) addEntry(custom_, line);
    };

    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xff && static_cast<unsigned char>(raw[1]) == 0xfe) {
        QStringDecoder dec(QStringConverter::Utf16LE);
        const QString text = wellFormed(dec(raw.mid(2)));
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
            QString name;
            if (sectionName(line, name)) startSection(name);
            else entry(line);
        }
    } else {
        // Section headers are plain ASCII; the lines under each are decoded in the code page
        // of that section's locale, so Cyrillic and Western sections can share one file.
        int codePage = 1252;
        for (const QByteArray& line : splitLines(raw)) {
            QString name;
            if (sectionName(wellFormed(QString::fromLatin1(line)), name)) {
                startSection(name);
                codePage = current ? ansiCodePage(current->localeId) : 1252;
                continue;
            }
            entry(wellFormed(decodeCodePage(line, codePage)));
        }
    }
    setLanguageIndex(index_);
}

void GridLocalizer::setLanguageIndex(int index)
{
    const int n = static_cast<int>(languages_.size());
    index_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
}

QString GridLocalizer::text(const QString& resourceName, const QString& builtIn) const
{
    if (!active_ || languages_.empty()) return builtIn;
    const auto& texts = languages_[static_cast<std::size_t>(index_)].texts;
    const auto it = texts.find(resourceName);
    return it == texts.end() ? builtIn : it.value();
}

} // namespace widgets
