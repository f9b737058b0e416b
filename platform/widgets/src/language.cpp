#include "widgets/language.h"

namespace widgets {

LangDispatcher::LangDispatcher(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("siLangDispatcher_Main"));
}

void LangDispatcher::setActiveLanguage(int language)
{
    active_ = language;
    emit languageChanged(language);
}

QString LangDispatcher::language() const
{
    if (active_ >= 1 && active_ <= langNames_.size()) return langNames_.at(active_ - 1);
    return {};
}

} // namespace widgets
