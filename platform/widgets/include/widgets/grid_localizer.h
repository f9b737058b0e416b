#pragma once
// Translations of the grid's own texts, loaded from an INI-style file whose sections are
// named by decimal Windows locale identifiers (one per language, in file order) plus an
// optional "Custom Resource Strings" section. A file that starts with the UTF-16 LE byte
// order mark is UTF-16; otherwise each language section is in the ANSI code page of its
// locale.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace widgets {

class GridLocalizer {
public:
    struct Language {
        int localeId = 0;
        QHash<QString, QString> texts;
    };

    // Throws std::runtime_error when the file exists but cannot be read.
    void loadFromFile(const QString& path);
    // The same from the file's bytes, as read; replaces what was loaded before.
    void loadFromBytes(const QByteArray& raw);
    const std::vector<Language>& languages() const { return languages_; }
    const QHash<QString, QString>& customStrings() const { return custom_; }

    // Index counted from 0 over the language sections, clamped to those present.
    void setLanguageIndex(int index);
    int languageIndex() const { return index_; }
    void setActive(bool on) { active_ = on; }
    bool active() const { return active_; }

    // The translation of a resource text while active, else the built-in text.
    QString text(const QString& resourceName, const QString& builtIn) const;

    // Windows ANSI code page of a locale identifier (1252 when unknown).
    static int ansiCodePage(int localeId);

private:
    std::vector<Language> languages_;
    QHash<QString, QString> custom_;
    int index_ = 0;
    bool active_ = false;
};

} // namespace widgets
