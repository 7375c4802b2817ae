/*
 * Checks how the model and its QSettings store agree: what a launch reads from stored values, what
 * a change writes back, and what is kept when stored data can't be read. Each test builds its own
 * ModelFixture, puts values into the fixture's settings or changes them through the model, and
 * starts a model with make() or relaunch(). Results are then read from the model, from the
 * settings, or from the fixture's fake player and capturer. Values meant for a launch have to be
 * stored before relaunch(), because the test looks at what the new model made of them.
 */
#include "ModelFixture.h"

#include "engine/EngineSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {
// Turns a name from the "expected" column into the value to compare. Most names ask the model;
// "storedVolume" and "storedVersion" ask the settings instead, so a row can check that a launch
// also wrote its result back.
QVariant observed(const AppState &model, const QString &what, QSettings &settings)
{
    if (what == u"sourceID")
        return model.selectedSourceID();
    if (what == u"targetLanguage")
        return model.targetLanguage();
    if (what == u"sourceLanguage")
        return model.sourceLanguage();
    if (what == u"voice")
        return model.voice();
    if (what == u"uiLanguage")
        return rawValue(model.uiLanguage());
    if (what == u"dimmingEnabled")
        return model.dimmingEnabled();
    if (what == u"sourceAudioMuted")
        return model.sourceAudioMuted();
    if (what == u"volume")
        return double(model.outputSettings()->volume());
    if (what == u"storedVolume")
        return settings.value("translationVolume").toDouble();
    // Read as text, so a version stored as a number still compares equal to the "2" in the rows.
    if (what == u"storedVersion")
        return settings.value("translationVolumeScaleVersion").toString();
    if (what == u"completedSessionCount")
        return model.completedSessionCount();
    if (what == u"totalTranslationSeconds")
        return model.totalTranslationSeconds();
    if (what == u"lastSessionAt")
        return model.lastSessionAt();
    if (what == u"historyCount")
        return int(model.sessionHistory().size());
    if (what == u"mode")
        return rawValue(model.mode());
    // A name missing from the list above gives this text, which equals none of the expected
    // values, so a misspelt row fails instead of passing unnoticed.
    return QStringLiteral("<unknown>");
}
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Renaming one of a pair means renaming the other.
class EngineSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsStoredValues_data();
    void readsStoredValues();
    void migrationRunsOnce();
    void changeHandlersStore_data();
    void changeHandlersStore();
    void sameValueIsStoredAgainWithoutAChangeSignal();
    void volumeSubscriptionSkipsRepeatsAndClamps();
    void sourceMutingReachesOnlyARunningTapCapture();
    void everyLaunchStartsInSyncMode();
    void unreadableHistoryIsReplacedByTheNextRecord();
    void unreadableRecordIsLeftOutAlone();
};

void EngineSettingsTest::readsStoredValues_data()
{
    // "ini" is raw text for the settings file, as a launch would find it on disk. "typed" is for
    // values that need their QVariant type, such as dates and byte arrays, which QSettings encodes
    // in its own way. "expected" lists only the names a row cares about; the others go unchecked.
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QVariantMap>("expected");

    // The 120 ms are there to be compared too: a time cut to whole seconds would not equal this
    // one.
    const QDateTime last(QDate(2026, 3, 1), QTime(9, 15, 42, 120), QTimeZone::utc());
    // With nothing stored, the launch gives the defaults and also writes the volume and its scale
    // version, hence 0.2 and "2" expected from the settings.
    QTest::newRow("first launch") << QString() << QVariantMap()
                                  << QVariantMap {{"sourceID", "mic"}, {"targetLanguage", "English"},
                                         {"sourceLanguage", "Auto"}, {"voice", "marin"}, {"uiLanguage", "ru"},
                                         {"dimmingEnabled", true}, {"sourceAudioMuted", false}, {"volume", 0.2},
                                         {"storedVolume", 0.2}, {"storedVersion", "2"}, {"completedSessionCount", 0},
                                         {"totalTranslationSeconds", 0.0}, {"lastSessionAt", QDateTime()},
                                         {"historyCount", 0}, {"mode", "sync"}};
    QTest::newRow("stored texts") << QStringLiteral(
        "sourceID=app:512\ntargetLanguage=German\nsourceLanguage=Russian\nvoice=cedar\nuiLang=en\n")
                                  << QVariantMap()
                                  << QVariantMap {{"sourceID", "app:512"}, {"targetLanguage", "German"},
                                         {"sourceLanguage", "Russian"}, {"voice", "cedar"}, {"uiLanguage", "en"}};
    // The match is exact: "EN" is not "en" and falls back to "ru", just as the unsupported "fr"
    // does below.
    QTest::newRow("uiLang EN") << QStringLiteral("uiLang=EN\n") << QVariantMap() << QVariantMap {{"uiLanguage", "ru"}};
    QTest::newRow("uiLang fr") << QStringLiteral("uiLang=fr\n") << QVariantMap() << QVariantMap {{"uiLanguage", "ru"}};
    QTest::newRow("booleans as QSettings writes them")
        << QStringLiteral("dimmingEnabled=false\nsourceAudioMuted=true\n") << QVariantMap()
        << QVariantMap {{"dimmingEnabled", false}, {"sourceAudioMuted", true}};
    // Text that is no boolean gives the default, not QVariant's own conversion. QVariant::toBool()
    // would take "loud" as true, so the muted half of this row tells the two apart; for dimming
    // both ways give true.
    QTest::newRow("dimming holding a text")
        << QStringLiteral("dimmingEnabled=dim\nsourceAudioMuted=loud\n") << QVariantMap()
        << QVariantMap {{"dimmingEnabled", true}, {"sourceAudioMuted", false}};
    // A volume without a version counts as the old scale and is multiplied by 0.2: 1.0 becomes
    // 0.2. The new value and version 2 are both stored.
    QTest::newRow("volume 1.0 without version")
        << QStringLiteral("translationVolume=1\n") << QVariantMap()
        << QVariantMap {{"volume", 0.2}, {"storedVolume", 0.2}, {"storedVersion", "2"}};
    // Version 1 is scaled like a missing version: 0.6 * 0.2 = 0.12.
    QTest::newRow("volume 0.6 at version 1")
        << QStringLiteral("translationVolume=0.6\ntranslationVolumeScaleVersion=1\n") << QVariantMap()
        << QVariantMap {{"volume", 0.12}, {"storedVersion", "2"}};
    // At version 2 the value is only limited to 0..1, and the limited value replaces the stored
    // one: 7 becomes 1, and -3 in the next row becomes 0.
    QTest::newRow("volume 7 at version 2") << QStringLiteral("translationVolume=7\ntranslationVolumeScaleVersion=2\n")
                                           << QVariantMap() << QVariantMap {{"volume", 1.0}, {"storedVolume", 1.0}};
    QTest::newRow("negative volume at version 2")
        << QStringLiteral("translationVolume=-3\ntranslationVolumeScaleVersion=2\n") << QVariantMap()
        << QVariantMap {{"volume", 0.0}, {"storedVolume", 0.0}};
    // Text that is no number gives the default 0.2 itself; scaling that default as an old volume
    // would give 0.04.
    QTest::newRow("unreadable volume") << QStringLiteral("translationVolume=loud\n") << QVariantMap()
                                       << QVariantMap {{"volume", 0.2}};
    QTest::newRow("statistics as text") << QStringLiteral("completedSessionCount=41\ntotalTranslationSeconds=1234.5\n")
                                        << QVariantMap()
                                        << QVariantMap {
                                               {"completedSessionCount", 41}, {"totalTranslationSeconds", 1234.5}};
    QTest::newRow("statistics unreadable")
        << QStringLiteral("completedSessionCount=many\ntotalTranslationSeconds=x\n") << QVariantMap()
        << QVariantMap {{"completedSessionCount", 0}, {"totalTranslationSeconds", 0.0}};
    QTest::newRow("lastSessionAt a date")
        << QString() << QVariantMap {{"lastSessionAt", last}} << QVariantMap {{"lastSessionAt", last}};
    // A bare number is not taken for a date, so the model reports a null QDateTime.
    QTest::newRow("lastSessionAt a number")
        << QStringLiteral("lastSessionAt=796727742\n") << QVariantMap() << QVariantMap {{"lastSessionAt", QDateTime()}};
    // A complete record plus an "extra" key. The row below expects it to count, so unknown keys do
    // not make a record unreadable.
    const QByteArray one = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","startedAt":10,"endedAt":20,)"
                           R"("duration":5.5,"sourceID":"mic","sourceName":"MICROPHONE","sourceLanguage":"Auto",)"
                           R"("targetLanguage":"German","extra":1}])";
    QTest::newRow("history") << QString() << QVariantMap {{"translationSessionHistory", one}}
                             << QVariantMap {{"historyCount", 1}};
    // The same record without its duration. A missing key is not filled with a default: the record
    // is left out and the history is empty.
    QByteArray lacking = one;
    lacking.replace(R"("duration":5.5,)", "");
    QTest::newRow("history entry lacking a key")
        << QString() << QVariantMap {{"translationSessionHistory", lacking}} << QVariantMap {{"historyCount", 0}};
    QTest::newRow("history as text") << QStringLiteral("translationSessionHistory=[]\n") << QVariantMap()
                                     << QVariantMap {{"historyCount", 0}};
}

void EngineSettingsTest::readsStoredValues()
{
    QFETCH(QString, ini);
    QFETCH(QVariantMap, typed);
    QFETCH(QVariantMap, expected);
    ModelFixture f;
    {
        // The inner block closes the file, and so flushes it, before QSettings opens the same
        // path. QSettings keeps keys without a group under [General], which is why that header
        // comes first.
        QFile file(f.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\n") + ini.toUtf8());
    }
    // A new QSettings takes the place of the fixture's own, so the model launched below works from
    // the text just written.
    f.settings = std::make_unique<QSettings>(f.settingsPath(), QSettings::IniFormat);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        f.settings->setValue(it.key(), it.value());
    f.relaunch();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant value = observed(*f.model, it.key(), *f.settings);
        // The volume is a float widened to double: 0.2f becomes about 0.200000003, which is not
        // equal to 0.2. Doubles are therefore compared within 1e-6 and everything else exactly;
        // the message names the key that failed.
        if (it.value().typeId() == QMetaType::Double)
            QVERIFY2(std::abs(value.toDouble() - it.value().toDouble()) < 1e-6, qPrintable(it.key()));
        else
            QVERIFY2(value == it.value(), qPrintable(it.key() + QStringLiteral(": ") + value.toString()));
    }
}

void EngineSettingsTest::migrationRunsOnce()
{
    // The first launch scales the unversioned 1.0 to 0.2 and stores version 2. The second must
    // leave it alone: without the stored version it would scale again, to 0.04.
    ModelFixture f;
    f.settings->setValue("translationVolume", 1.0f);
    f.relaunch();
    QCOMPARE(f.model->outputSettings()->volume(), 0.2f);
    f.relaunch();
    QCOMPARE(f.model->outputSettings()->volume(), 0.2f);
    QCOMPARE(f.settings->value("translationVolumeScaleVersion").toInt(), 2);
}

void EngineSettingsTest::changeHandlersStore_data()
{
    // The property name and the settings key are separate columns because they can differ:
    // uiLanguage is stored as "uiLang" and selectedSourceID as "sourceID". Each value differs from
    // the first-launch default, so setting it is a real change.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("targetLanguage") << "targetLanguage" << QVariant("German") << "targetLanguage"
                                    << "German";
    QTest::newRow("sourceLanguage") << "sourceLanguage" << QVariant("Russian") << "sourceLanguage"
                                    << "Russian";
    QTest::newRow("voice") << "voice" << QVariant("cedar") << "voice"
                           << "cedar";
    // The enum goes in under its own type, since the property is compared with this same QVariant
    // after the relaunch; the store holds the text "en".
    QTest::newRow("uiLanguage en") << "uiLanguage" << QVariant::fromValue(UILanguage::en) << "uiLang"
                                   << "en";
    QTest::newRow("dimming off") << "dimmingEnabled" << QVariant(false) << "dimmingEnabled"
                                 << "false";
    QTest::newRow("muted") << "sourceAudioMuted" << QVariant(true) << "sourceAudioMuted"
                           << "true";
    QTest::newRow("source") << "selectedSourceID" << QVariant("system") << "sourceID"
                            << "system";
}

void EngineSettingsTest::changeHandlersStore()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    ModelFixture f;
    f.make();
    // setProperty() returns false for a name that is no declared property, so a misspelt row stops
    // here.
    QVERIFY(f.model->setProperty(property.toLatin1(), value));
    // What a later launch reads back is text, as QSettings writes it to its file.
    f.settings->sync();
    QSettings reread(f.settingsPath(), QSettings::IniFormat);
    QCOMPARE(reread.value(key).toString(), stored);
    // The round trip: a new model has to come up with the value that the old one stored.
    f.relaunch();
    QCOMPARE(f.model->property(property.toLatin1()), value);
}

void EngineSettingsTest::sameValueIsStoredAgainWithoutAChangeSignal()
{
    ModelFixture f;
    AppState &model = f.make();
    model.setTargetLanguage(QStringLiteral("German"));
    // Written past the model, so the store no longer holds "German". Only a fresh write by the
    // setter can remove the marker. The spy is made after the first change and so counts just the
    // repeated call.
    f.settings->setValue("targetLanguage", "marker");
    QSignalSpy changed(&model, &AppState::targetLanguageChanged);
    model.setTargetLanguage(QStringLiteral("German"));
    QCOMPARE(f.settings->value("targetLanguage").toString(), QStringLiteral("German"));
    QCOMPARE(changed.count(), 0);
}

void EngineSettingsTest::volumeSubscriptionSkipsRepeatsAndClamps()
{
    ModelFixture f;
    AppState &model = f.make();
    model.toggle();
    FakePlayer &player = f.lastPlayer();
    // Starting the session hands the player the current volume, so its call list already has one
    // entry before any change.
    QCOMPARE(player.calls(), QStringList {"volume 0.2"});

    model.outputSettings()->setVolume(0.5f);
    QCOMPARE(f.settings->value("translationVolume").toFloat(), 0.5f);
    QCOMPARE(player.calls().last(), QStringLiteral("volume 0.5"));

    // The marker survives the repeated 0.5, which shows that nothing was stored, and the player
    // still has two calls: 0.2 and 0.5.
    f.settings->setValue("translationVolume", "marker");
    model.outputSettings()->setVolume(0.5f);
    QCOMPARE(f.settings->value("translationVolume").toString(), QStringLiteral("marker"));
    QCOMPARE(player.calls().size(), 2);

    model.outputSettings()->setVolume(-0.5f);
    // The raw -0.5 stays here, though the store and the player both get 0.
    QCOMPARE(model.outputSettings()->volume(), -0.5f);
    QCOMPARE(f.settings->value("translationVolume").toFloat(), 0.0f);
    QCOMPARE(player.calls().last(), QStringLiteral("volume 0"));

    model.outputSettings()->setVolume(3.0f);
    QCOMPARE(player.calls().last(), QStringLiteral("volume 1"));
    QVERIFY(f.lockViolations().isEmpty());
}

void EngineSettingsTest::sourceMutingReachesOnlyARunningTapCapture()
{
    ModelFixture f;
    AppState &model = f.make();
    model.setSourceAudioMuted(true);
    QCOMPARE(f.settings->value("sourceAudioMuted").toBool(), true);

    // Back to false, so that muting during the microphone session is a real change. That session's
    // capturer must hear nothing of it, yet the choice remains for the session after it.
    model.setSourceAudioMuted(false);
    model.toggle(); // microphone session
    model.setSourceAudioMuted(true);
    QVERIFY(f.lastCapturer().mutedCalls.empty());
    f.scheduler.advance(std::chrono::seconds(1));
    model.toggle();

    model.setSelectedSourceID(QStringLiteral("system"));
    f.scheduler.advance(std::chrono::seconds(1));
    model.toggle();
    FakeCapturer &tap = f.lastCapturer();
    QVERIFY(!tap.isMicrophone);
    // The tap capture starts with the muting chosen during the microphone session. Only a change
    // made while it runs arrives as a call, so mutedCalls holds the single false.
    QCOMPARE(tap.initialSourceMuted, true);
    model.setSourceAudioMuted(false);
    QCOMPARE(tap.mutedCalls, std::vector<bool> {false});
    QCOMPARE(f.settings->value("sourceAudioMuted").toBool(), false);
    QVERIFY(f.lockViolations().isEmpty());
}

void EngineSettingsTest::everyLaunchStartsInSyncMode()
{
    ModelFixture f;
    // Voice mode is both stored and set on the running model, and neither may carry over to the
    // next launch.
    f.settings->setValue("mode", "voice");
    f.make().setMode(TranslationMode::voice);
    QCOMPARE(f.relaunch().mode(), TranslationMode::sync);
}

void EngineSettingsTest::unreadableHistoryIsReplacedByTheNextRecord()
{
    ModelFixture f;
    // A JSON array whose only entry is no readable record. The launch shows an empty history but
    // leaves these bytes as they are.
    f.settings->setValue("translationSessionHistory", QByteArray("[{\"id\":1}]"));
    AppState &model = f.relaunch();
    QVERIFY(model.sessionHistory().isEmpty());
    // The unreadable data stays until a recorded session replaces it.
    QCOMPARE(f.settings->value("translationSessionHistory").toByteArray(), QByteArray("[{\"id\":1}]"));
    f.startConnected();
    f.scheduler.advance(std::chrono::seconds(3));
    model.toggle();
    const auto stored
        = TranslationSessionRecord::decodeHistory(f.settings->value("translationSessionHistory").toByteArray());
    QVERIFY(stored);
    // One record: the session just ended. The unreadable entry is not carried along.
    QCOMPARE(stored->size(), 1);
}

void EngineSettingsTest::unreadableRecordIsLeftOutAlone()
{
    ModelFixture f;
    const QByteArray first = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","startedAt":10,"endedAt":20,)"
                             R"("duration":5.5,"sourceID":"mic","sourceName":"MICROPHONE","sourceLanguage":"Auto",)"
                             R"("targetLanguage":"German"})";
    QByteArray second = first;
    // A different id and language make this a second record that can be told from the first.
    second.replace("0F8FAD5B", "1F8FAD5B").replace("German", "French");
    QByteArray lacking = first;
    lacking.replace(R"("duration":5.5,)", "");
    // Two of the four entries can't be read: the one without a duration and the bare 7. They stand
    // between the good ones, so reading has to go on past them, and German must still come before
    // French.
    f.settings->setValue("translationSessionHistory", "[" + first + "," + lacking + ",7," + second + "]");
    AppState &model = f.relaunch();
    QCOMPARE(model.sessionHistory().size(), 2);
    QCOMPARE(model.sessionHistory().at(0).targetLanguage, QStringLiteral("German"));
    QCOMPARE(model.sessionHistory().at(1).targetLanguage, QStringLiteral("French"));
    // One line for the whole launch, giving the number left out, not a line for each record.
    QCOMPARE(f.logs.lines().filter(QStringLiteral("settings: ")),
        QStringList {QStringLiteral("settings: 2 unreadable session records left out of the history")});
    // The next record writes the history back without them.
    f.recordSession(std::chrono::seconds(3));
    const auto stored
        = TranslationSessionRecord::decodeHistory(f.settings->value("translationSessionHistory").toByteArray());
    QVERIFY(stored);
    // The two readable records plus the new one.
    QCOMPARE(stored->size(), 3);
    QCOMPARE(stored->at(1), model.sessionHistory().at(1));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(EngineSettingsTest)
#include "EngineSettingsTest.moc"
