// The interface language as the main window's models hear it, fed by the model: one change signal
// a real change, none for the same language again, and a choice stored through the model (also
// the language already shown) that comes back as the current one.

#include "engine/InterfaceLanguage.h"
#include "ModelFixture.h"
#include "engine/EngineSettings.h"

#include <QSignalSpy>
#include <QTest>

class InterfaceLanguageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheModelAndStoresChoices();
    void withoutAStoreAChoiceIsTakenAtOnce();
};

void InterfaceLanguageTest::followsTheModelAndStoresChoices()
{
    ModelFixture fixture;
    AppState &model = fixture.make();
    model.setUiLanguage(UILanguage::en);
    const auto language = InterfaceLanguage::following(model);
    QCOMPARE(language->current(), UILanguage::en);
    QVERIFY(!language->isRussian());
    QSignalSpy changes(language.get(), &InterfaceLanguage::changed);

    model.setUiLanguage(UILanguage::ru);
    QVERIFY(language->isRussian());
    QCOMPARE(changes.size(), 1);
    model.setUiLanguage(UILanguage::ru);
    QCOMPARE(changes.size(), 1);

    const QString key = QLatin1String(EngineSettings::uiLanguageKey);
    language->choose(UILanguage::en);
    QCOMPARE(model.uiLanguage(), UILanguage::en);
    QCOMPARE(language->current(), UILanguage::en);
    QCOMPARE(fixture.settings->value(key).toString(), QStringLiteral("en"));
    QCOMPARE(changes.size(), 2);

    // The language already shown is stored again, and nobody hears of a change.
    fixture.settings->remove(key);
    language->choose(UILanguage::en);
    QCOMPARE(fixture.settings->value(key).toString(), QStringLiteral("en"));
    QCOMPARE(changes.size(), 2);
}

void InterfaceLanguageTest::withoutAStoreAChoiceIsTakenAtOnce()
{
    InterfaceLanguage language(UILanguage::ru);
    QSignalSpy changes(&language, &InterfaceLanguage::changed);
    language.choose(UILanguage::en);
    QCOMPARE(language.current(), UILanguage::en);
    language.choose(UILanguage::en);
    QCOMPARE(changes.size(), 1);
}

QTEST_GUILESS_MAIN(InterfaceLanguageTest)
#include "InterfaceLanguageTest.moc"
