/*
 * Checks the two interface text tables, the conversion of enum values to and from their raw
 * strings, and the status label of a running model. The table and conversion tests call plain
 * functions with no state between them; only the status label test builds a model, on the doubles
 * of ModelFixture. Qt Test runs a function ending in _data first and then calls its namesake once
 * per row, which reads the row back with QFETCH.
 */
#include "ModelFixture.h"

#include "engine/Localization.h"

#include <QSignalSpy>
#include <QTest>

class LocalizationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tablesHoldEveryText_data();
    void tablesHoldEveryText();
    void languageNames();
    void rawValues();
    void statusLabelFollowsStatusAndLanguage_data();
    void statusLabelFollowsStatusAndLanguage();
};

void LocalizationTest::tablesHoldEveryText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("en");
    // The field name is both the row's tag and the key looked up in tablesHoldEveryText(), so it
    // must match a key there exactly. It is plain ASCII, while the texts hold Cyrillic, arrows and
    // dashes and therefore need fromUtf8.
    const auto row = [](const char *field, const char *ru, const char *en) {
        QTest::newRow(field) << QString::fromLatin1(field) << QString::fromUtf8(ru) << QString::fromUtf8(en);
    };
    row("audioSource", "ИСТОЧНИК ЗВУКА", "AUDIO SOURCE");
    row("tabMic", "МИК", "MIC");
    row("tabSystem", "СИСТЕМА", "SYSTEM");
    row("tabApps", "ПРИЛОЖЕНИЯ", "APPS");
    row("micTitle", "МИКРОФОН", "MICROPHONE");
    row("micSub", "твой голос → перевод вслух", "your voice → translated aloud");
    row("systemTitle", "СИСТЕМНЫЙ ЗВУК", "SYSTEM AUDIO");
    row("systemSub", "всё, что играет компьютер", "everything the computer plays");
    row("permissionHint", "захват приложений и системы требует звукового сервера PulseAudio или PipeWire",
        "app / system capture needs a PulseAudio or PipeWire sound server");
    row("allTabs", "ВСЕ ВКЛАДКИ", "ALL TABS");
    row("tabHint",
        "звук идёт со всего браузера — выбранная вкладка выводится вперёд; звук в остальных лучше поставить на паузу",
        "audio comes from the whole browser — the chosen tab is brought to front; pause sound in other tabs");
    row("translation", "ПЕРЕВОД", "TRANSLATION");
    row("start", "[ ▶ СТАРТ ]", "[ ▶ START ]");
    row("stop", "[ ■ СТОП ]", "[ ■ STOP ]");
    row("quit", "выход", "quit");
    row("statusIdle", "ОЖИДАНИЕ", "IDLE");
    row("statusConnecting", "ПОДКЛЮЧЕНИЕ", "CONNECTING");
    row("statusListening", "СЛУШАЮ", "LISTENING");
    row("statusTranslating", "ПЕРЕВОЖУ", "TRANSLATING");
    row("statusStandby", "В ОЖИДАНИИ", "STANDBY");
    row("statusError", "ОШИБКА", "ERROR");
}

void LocalizationTest::tablesHoldEveryText()
{
    QFETCH(QString, field);
    QFETCH(QString, ru);
    QFETCH(QString, en);
    const auto pick = [&](const Strings &s) -> QString {
        // Struct members can't be reached by name at run time, so this hash maps each name to its
        // member. A new text needs an entry here and a row in the data function; a member left out
        // of both goes unchecked.
        const QHash<QString, QString> byName {{"audioSource", s.audioSource}, {"tabMic", s.tabMic},
            {"tabSystem", s.tabSystem}, {"tabApps", s.tabApps}, {"micTitle", s.micTitle}, {"micSub", s.micSub},
            {"systemTitle", s.systemTitle}, {"systemSub", s.systemSub}, {"permissionHint", s.permissionHint},
            {"allTabs", s.allTabs}, {"tabHint", s.tabHint}, {"translation", s.translation}, {"start", s.start},
            {"stop", s.stop}, {"quit", s.quit}, {"statusIdle", s.statusIdle}, {"statusConnecting", s.statusConnecting},
            {"statusListening", s.statusListening}, {"statusTranslating", s.statusTranslating},
            {"statusStandby", s.statusStandby}, {"statusError", s.statusError}};
        // The fallback equals no expected text, so a mistyped field name fails the comparison
        // instead of passing as an empty string.
        return byName.value(field, QStringLiteral("<missing>"));
    };
    QCOMPARE(pick(Strings::ru()), ru);
    QCOMPARE(pick(Strings::en()), en);
}

void LocalizationTest::languageNames()
{
    // Names are matched by position: entry i is the Russian name of AppState::languages().at(i).
    // The loop below runs over languages(), so a language added there needs its name here at the
    // same index.
    const QStringList russian {"Авто", "Русский", "Английский", "Испанский", "Немецкий", "Французский", "Итальянский",
        "Португальский", "Китайский", "Японский", "Корейский", "Украинский", "Турецкий", "Арабский", "Хинди"};
    QCOMPARE(Strings::ru().languageNames.size(), 15);
    for (int i = 0; i < AppState::languages().size(); ++i) {
        const QString &name = AppState::languages().at(i);
        QCOMPARE(Strings::ru().displayName(name), russian.at(i));
        // English has no names of its own: every language shows its English name.
        QCOMPARE(Strings::en().displayName(name), name);
    }
    QVERIFY(Strings::en().languageNames.isEmpty());
    // A name the table doesn't know comes back unchanged.
    QCOMPARE(Strings::ru().displayName(QStringLiteral("Klingon")), QStringLiteral("Klingon"));
}

void LocalizationTest::rawValues()
{
    QCOMPARE(rawValue(UILanguage::ru), QStringLiteral("ru"));
    QCOMPARE(rawValue(UILanguage::en), QStringLiteral("en"));
    QCOMPARE(uiLanguageFromRaw(QStringLiteral("en")), std::optional(UILanguage::en));
    // Parsing is case-sensitive: "en" is a language, "EN" is none.
    QCOMPARE(uiLanguageFromRaw(QStringLiteral("EN")), std::nullopt);
    QCOMPARE(uiLanguageFromRaw(QStringLiteral("fr")), std::nullopt);
    // The position in this list is the enum's numeric value, for example 3 for TRANSLATING, so
    // reordering EngineStatus breaks the test.
    const QStringList raws {"IDLE", "CONNECTING", "LISTENING", "TRANSLATING", "STANDBY", "ERROR"};
    for (int i = 0; i < raws.size(); ++i) {
        QCOMPARE(rawValue(EngineStatus(i)), raws.at(i));
        QCOMPARE(engineStatusFromRaw(raws.at(i)), std::optional(EngineStatus(i)));
    }
    QCOMPARE(engineStatusFromRaw(QStringLiteral("idle")), std::nullopt);
}

void LocalizationTest::statusLabelFollowsStatusAndLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("idle");
    QTest::addColumn<QString>("connecting");
    QTest::newRow("ru") << false << QStringLiteral("ОЖИДАНИЕ") << QStringLiteral("ПОДКЛЮЧЕНИЕ");
    QTest::newRow("en") << true << QStringLiteral("IDLE") << QStringLiteral("CONNECTING");
}

void LocalizationTest::statusLabelFollowsStatusAndLanguage()
{
    QFETCH(bool, english);
    QFETCH(QString, idle);
    QFETCH(QString, connecting);
    ModelFixture f;
    AppState &model = f.make();
    model.setUiLanguage(english ? UILanguage::en : UILanguage::ru);
    // Addresses are compared, not contents: loc() must refer to the shared table itself.
    QCOMPARE(&model.loc(), english ? &Strings::en() : &Strings::ru());
    QCOMPARE(model.statusLabel(), idle);
    // The main queue isn't run after the toggle, so the label has to read as connecting by the
    // time toggle() returns. The secret request stays unanswered, which keeps the session in that
    // state for the rest of the test.
    model.toggle();
    QCOMPARE(model.statusLabel(), connecting);
    // Switching the language mid-session changes the text at once and leaves the session alone.
    QSignalSpy label(&model, &AppState::statusLabelChanged);
    // The expectation is crossed: the "ru" row switches to English here and must then read
    // CONNECTING. The spy was created after the toggle, so its count covers this switch alone.
    model.setUiLanguage(english ? UILanguage::ru : UILanguage::en);
    QCOMPARE(label.count(), 1);
    QCOMPARE(model.statusLabel(), english ? QStringLiteral("ПОДКЛЮЧЕНИЕ") : QStringLiteral("CONNECTING"));
    QVERIFY(model.isRunning());
}

QTEST_GUILESS_MAIN(LocalizationTest)
#include "LocalizationTest.moc"
