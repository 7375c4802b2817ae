/*
 * Feeds failure texts to EngineErrorText::localized and compares the whole result in Russian and
 * English. QtTest runs the test body once for each row of the data function. The rows fix a common
 * pattern, in which a known lead at the start becomes a phrase in the chosen language and the
 * detail behind it stays as it came, along with the exceptions to it.
 */
#include "engine/EngineErrorText.h"

#include <QTest>

class EngineErrorTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failuresReadInTheInterfaceLanguage_data();
    void failuresReadInTheInterfaceLanguage();
};

// Each row gives the failure, then the Russian, then the English text. The column names and types
// must match the QFETCH lines in the test body.
void EngineErrorTextTest::failuresReadInTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("english");

    QTest::newRow("refused port") << QStringLiteral("cannot reach the service: Connection refused")
                                  << QStringLiteral("Сервис перевода недоступен: Connection refused")
                                  << QStringLiteral("The translation service cannot be reached: Connection refused");
    // The same lead without a detail: the phrase must not end in a colon with nothing after it.
    QTest::newRow("unreached, no reason")
        << QStringLiteral("cannot reach the service") << QStringLiteral("Сервис перевода недоступен")
        << QStringLiteral("The translation service cannot be reached");
    // The detail stays in English even in the Russian text; only the lead is translated.
    QTest::newRow("quiet link") << QStringLiteral("connection lost: the service has not answered for 15 s")
                                << QStringLiteral("Связь с сервисом перевода прервалась: the service has not "
                                                  "answered for 15 s")
                                << QStringLiteral("The connection to the translation service was lost: the service "
                                                  "has not answered for 15 s");
    // Begins like the row above, but what follows "connection lost" is not a detail after a colon.
    // "while sending audio" is dropped in both languages instead of being shown as a reason.
    QTest::newRow("lost while sending") << QStringLiteral("connection lost while sending audio")
                                        << QStringLiteral("Связь с сервисом перевода прервалась")
                                        << QStringLiteral("The connection to the translation service was lost");
    // This lead is followed by a space, not a colon, and the result gains the colon: "socket
    // closed (4000) going away" ends as ": (4000) going away".
    QTest::newRow("peer's close") << QStringLiteral("socket closed (4000) going away")
                                  << QStringLiteral("Сервис перевода закрыл соединение: (4000) going away")
                                  << QStringLiteral("The translation service closed the connection: (4000) going away");
    QTest::newRow("microphone") << QStringLiteral("mic engine failed: Connection terminated")
                                << QStringLiteral("Ошибка записи с микрофона: Connection terminated")
                                << QStringLiteral("The microphone could not be recorded: Connection terminated");
    QTest::newRow("capture") << QStringLiteral("audio capture failed: the sound server ended the capture (Killed)")
                             << QStringLiteral("Ошибка записи звука: the sound server ended the capture (Killed)")
                             << QStringLiteral("The sound could not be recorded: the sound server ended the capture "
                                               "(Killed)");
    QTest::newRow("output switch") << QStringLiteral("audio output switch failed: x")
                                   << QStringLiteral("Не удалось переключить вывод звука: x")
                                   << QStringLiteral("The sound output could not be switched: x");
    // AudioPlayer reports a failed start with this same lead, so rewording it there without
    // changing the match here would turn a playback failure into a service error.
    QTest::newRow("playback") << QStringLiteral("audio output failed to start: No such entity")
                              << QStringLiteral("Не удалось воспроизвести перевод: No such entity")
                              << QStringLiteral("The translation could not be played: No such entity");
    QTest::newRow("secret, backend's words") << QStringLiteral("client secret request failed: bad gateway")
                                             << QStringLiteral("Не удалось получить доступ к переводу: bad gateway")
                                             << QStringLiteral("Could not get access to the translation: bad gateway");
    // Shares its lead with the row above, but here the detail decides. The lead is left out, and
    // the request to sign in becomes the whole message, translated in Russian too.
    QTest::newRow("secret without a sign-in")
        << QStringLiteral("client secret request failed: Sign in to start translation")
        << QStringLiteral("Войдите, чтобы начать перевод") << QStringLiteral("Sign in to start translation");
    // A text with no known lead is taken as the service's own and kept whole behind a phrase that
    // says so.
    QTest::newRow("the service's own error")
        << QStringLiteral("Invalid session") << QStringLiteral("Ошибка сервиса перевода: Invalid session")
        << QStringLiteral("The translation service reported an error: Invalid "
                          "session");
    // Only a beginning counts: a service text that holds an engine lead later is still the service's.
    QTest::newRow("lead inside a text") << QStringLiteral("bad: connection lost: x")
                                        << QStringLiteral("Ошибка сервиса перевода: bad: connection lost: x")
                                        << QStringLiteral("The translation service reported an error: bad: "
                                                          "connection lost: x");
    // Matched as a whole, not as lead and detail. English returns it unchanged, while Russian
    // replaces all of it, including the settings path, and it must not fall through to the service
    // phrase.
    QTest::newRow("microphone denied")
        << QStringLiteral("microphone access denied — enable it in System Settings → Privacy & Security")
        << QStringLiteral("Нет доступа к микрофону: разрешите его в настройках системы")
        << QStringLiteral("microphone access denied — enable it in System Settings → Privacy & Security");
    // No failure gives no text in either language; the fallback must not put its phrase in front
    // of nothing.
    QTest::newRow("none") << QString() << QString() << QString();
}

// Both languages are asked for in one run, with the language passed as an argument, so no
// interface setting has to be changed between the calls. A Russian mismatch ends the row before
// the English text is compared.
void EngineErrorTextTest::failuresReadInTheInterfaceLanguage()
{
    QFETCH(QString, failure);
    QFETCH(QString, russian);
    QFETCH(QString, english);
    QCOMPARE(EngineErrorText::localized(failure, UILanguage::ru), russian);
    QCOMPARE(EngineErrorText::localized(failure, UILanguage::en), english);
}

QTEST_GUILESS_MAIN(EngineErrorTextTest)
#include "EngineErrorTextTest.moc"
