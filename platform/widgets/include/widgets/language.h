#pragma once
// The user-interface language: 1 Portuguese, 2 Spanish, 3 English. Screens register a
// translator that follows the dispatcher, also screens created after the language was set.

#include <QObject>
#include <QString>
#include <QStringList>

namespace widgets {

class LangDispatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY languageChanged)
public:
    explicit LangDispatcher(QObject* parent = nullptr);

    int activeLanguage() const { return active_; }
    // Stored as given; translators accept 1 to 3 and keep their texts otherwise.
    void setActiveLanguage(int language);
    int numOfLanguages() const { return static_cast<int>(langNames_.size()); }
    const QStringList& langNames() const { return langNames_; }
    QString language() const;

signals:
    void languageChanged(int language);

private:
    int active_ = 1;
    QStringList langNames_{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
};

} // namespace widgets
