// The grid localizer's file: UTF-16 with a byte order mark, or each language section in
// the ANSI code page of its locale.

#include "module_fixture.h"

#include "widgets/grid_localizer.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {
void writeBytes(const std::filesystem::path& p, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(p.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(GridLocalizer, Utf16FileWithByteOrderMark)
{
    const auto dir = testsupport::tempDir();
    const QString text = QStringLiteral("[Custom Resource Strings]\r\nX=y\r\n[1033]\r\nsdxOk=OK\r\n"
                                        "[1046]\r\nsdxOk=Confirmação\r\n[1049]\r\nsdxOk=Подтвердить\r\n");
    QStringEncoder enc(QStringConverter::Utf16LE);
    writeBytes(dir / "utf16.ini", QByteArray("\xff\xfe", 2) + QByteArray(enc(text)));
    widgets::GridLocalizer l;
    l.loadFromFile(QString::fromStdString((dir / "utf16.ini").string()));
    ASSERT_EQ(l.languages().size(), 3u) << "the custom section is not a language";
    EXPECT_EQ(l.languages()[2].texts.value(QStringLiteral("sdxOk")), QStringLiteral("Подтвердить"));
    l.setLanguageIndex(1);
    l.setActive(true);
    EXPECT_EQ(l.text(QStringLiteral("sdxOk"), QStringLiteral("Ok")), QStringLiteral("Confirmação"));
    EXPECT_EQ(l.text(QStringLiteral("sdxOther"), QStringLiteral("Built-in")), QStringLiteral("Built-in"));
}

TEST(GridLocalizer, EachSectionInItsOwnCodePage)
{
    const auto dir = testsupport::tempDir();
    // "Confirmação" in Windows-1252, "Да" in Windows-1251.
    writeBytes(dir / "ansi.ini", QByteArray("[1046]\r\nsdxOk=Confirma\xe7\xe3o\r\n[1049]\r\nsdxOk=\xc4\xe0\r\n"));
    widgets::GridLocalizer l;
    l.loadFromFile(QString::fromStdString((dir / "ansi.ini").string()));
    ASSERT_EQ(l.languages().size(), 2u);
    EXPECT_EQ(l.languages()[0].localeId, 1046);
    EXPECT_EQ(l.languages()[0].texts.value(QStringLiteral("sdxOk")), QStringLiteral("Confirmação"));
    EXPECT_EQ(l.languages()[1].texts.value(QStringLiteral("sdxOk")), QStringLiteral("Да"));
}

TEST(GridLocalizer, LanguageIndexIsClampedToTheSectionsPresent)
{
    const auto dir = testsupport::tempDir();
    writeBytes(dir / "one.ini", QByteArray("[1046]\r\nsdxOk=Sim\r\n"));
    widgets::GridLocalizer l;
    l.loadFromFile(QString::fromStdString((dir / "one.ini").string()));
    l.setLanguageIndex(1);
    EXPECT_EQ(l.languageIndex(), 0);
    l.setActive(true);
    EXPECT_EQ(l.text(QStringLiteral("sdxOk"), QStringLiteral("Ok")), QStringLiteral("Sim"));
}

TEST(GridLocalizer, DataModuleLoadsTheFileBesideTheHostAndReportsAnUnreadableOne)
{
    const auto dir = testsupport::tempDir();
    qputenv("ORBIS_TRANSLATION_DIR", QByteArray(dir.c_str()));
    std::vector<widgets::MessageRequest> shown;
    widgets::Dialogs::setMessageAnswer([&](const widgets::MessageRequest& r) {
        shown.push_back(r);
        return int(widgets::Ok);
    });
    {
        TDataModule_Library none(nullptr); // no file: nothing happens
        EXPECT_FALSE(none.cxLocalizer.active());
    }
    writeBytes(dir / "traducaodevexpress.ini", QByteArray("[1033]\r\nsdxOk=OK\r\n[1046]\r\nsdxOk=Sim\r\n"));
    {
        TDataModule_Library dm(nullptr);
        EXPECT_TRUE(dm.cxLocalizer.active());
        EXPECT_EQ(dm.cxLocalizer.text(QStringLiteral("sdxOk"), {}), QStringLiteral("Sim")) << "second language";
    }
    EXPECT_TRUE(shown.empty());
    // A file that exists but cannot be read: reported, and loading goes on.
    std::filesystem::remove(dir / "traducaodevexpress.ini");
    std::filesystem::create_directory(dir / "traducaodevexpress.ini");
    {
        TDataModule_Library dm(nullptr);
        EXPECT_FALSE(dm.cxLocalizer.active());
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("traducaodevexpress.ini")));
    widgets::Dialogs::setMessageAnswer(nullptr);
    qunsetenv("ORBIS_TRANSLATION_DIR");
}
