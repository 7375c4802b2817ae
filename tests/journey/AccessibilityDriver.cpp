/*
 * Drives a helper process with one line of JSON per command on its standard input and reads one
 * line of JSON back for each. The public methods build a command, ask() sends it and waits for the
 * reply, and controls() turns the listed nodes into values; start() has to succeed before any of
 * them. A refused command, a helper that has ended and a timeout all look the same to the caller:
 * an empty result, with the reason in m_lastError.
 */
#include "AccessibilityDriver.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

QString matchName(AccessibilityDriver::Match match)
{
    switch (match) {
    case AccessibilityDriver::Match::prefix:
        return QStringLiteral("prefix");
    case AccessibilityDriver::Match::contains:
        return QStringLiteral("contains");
    case AccessibilityDriver::Match::description:
        return QStringLiteral("description");
    case AccessibilityDriver::Match::exact:
        break;
    }
    return QStringLiteral("exact");
}

QJsonObject search(
    const char *op, const QString &role, const QString &name, AccessibilityDriver::Match match, double seconds)
{
    return {{QStringLiteral("op"), QLatin1String(op)}, {QStringLiteral("role"), role}, {QStringLiteral("name"), name},
        {QStringLiteral("match"), matchName(match)}, {QStringLiteral("timeout"), seconds}};
}

// The helper's own wait plus the time one look at a large tree can take.
int replyBudgetMs(double seconds)
{
    // For 15 s this gives 35000 ms, and for a single look with 0 s still 20000 ms, so the helper
    // can report its own timeout before ask() gives up on it.
    return int(seconds * 1000) + 20000;
}

} // namespace

// Closing its input lets the helper end by itself within 3 s; only then is it killed. The last
// wait collects the process before the QProcess member is destroyed.
AccessibilityDriver::~AccessibilityDriver()
{
    if (m_helper.state() != QProcess::NotRunning) {
        m_helper.closeWriteChannel();
        if (!m_helper.waitForFinished(3000)) {
            m_helper.kill();
            m_helper.waitForFinished(3000);
        }
    }
}

bool AccessibilityDriver::start(const QString &helperPath, const QString &application)
{
    // Standard error stays apart, so that its text cannot get between the reply lines; ask()
    // quotes it when the helper has ended.
    m_helper.setProcessChannelMode(QProcess::SeparateChannels);
    m_helper.setReadChannel(QProcess::StandardOutput);
    m_helper.start(helperPath, {application});
    if (!m_helper.waitForStarted(10000)) {
        m_lastError = QStringLiteral("the accessibility helper did not start: ") + m_helper.errorString();
        return false;
    }
    return true;
}

std::optional<QJsonObject> AccessibilityDriver::ask(const QJsonObject &command, int timeoutMs)
{
    // Compact JSON contains no line break, so the added one marks the end of the command.
    m_helper.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QDeadlineTimer deadline(timeoutMs);
    // A complete line is looked for first, so a reply written just before the helper ended is
    // still used.
    while (!m_helper.canReadLine()) {
        if (m_helper.state() == QProcess::NotRunning) {
            m_lastError = QStringLiteral("the accessibility helper ended: ")
                + QString::fromUtf8(m_helper.readAllStandardError());
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            m_lastError = QStringLiteral("the accessibility helper did not answer in time");
            return std::nullopt;
        }
        // QProcess takes in output through the event loop; a plain sleep here would never let a
        // line arrive.
        QTest::qWait(10);
    }
    // A line that is not a JSON object becomes an empty one and so counts as a failure, with an
    // empty error text.
    const QJsonObject reply = QJsonDocument::fromJson(m_helper.readLine()).object();
    if (!reply.value(u"ok").toBool()) {
        m_lastError = reply.value(u"error").toString();
        return std::nullopt;
    }
    return reply;
}

// A missing key gives an empty list, and a missing field an empty string, false or 0.
QList<AccessibilityDriver::Control> AccessibilityDriver::controls(const QJsonObject &reply, const QString &key)
{
    QList<Control> list;
    for (const QJsonValue &value : reply.value(key).toArray()) {
        const QJsonObject node = value.toObject();
        list.append(Control {node.value(u"role").toString(), node.value(u"name").toString(),
            node.value(u"description").toString(), node.value(u"checked").toBool(), node.value(u"selected").toBool(),
            QRect(
                node.value(u"x").toInt(), node.value(u"y").toInt(), node.value(u"w").toInt(), node.value(u"h").toInt()),
            node.value(u"window").toString()});
    }
    return list;
}

QList<AccessibilityDriver::Control> AccessibilityDriver::find(
    const QString &role, const QString &name, Match match, double seconds)
{
    const auto reply = ask(search("find", role, name, match, seconds), replyBudgetMs(seconds));
    // A call with 0 s is a probe for which "not there" is a normal answer, so the screen is logged
    // only after a real wait.
    if (!reply && seconds > 0)
        describeScreen();
    return reply ? controls(*reply, QStringLiteral("found")) : QList<Control>();
}

bool AccessibilityDriver::press(
    const QString &role, const QString &name, Match match, double seconds, int index, int button)
{
    QJsonObject command = search("press", role, name, match, seconds);
    command.insert(QStringLiteral("index"), index);
    command.insert(QStringLiteral("button"), button);
    if (ask(command, replyBudgetMs(seconds)))
        return true;
    describeScreen();
    return false;
}

bool AccessibilityDriver::gone(const QString &role, const QString &name, Match match, double seconds)
{
    return ask(search("gone", role, name, match, seconds), replyBudgetMs(seconds)).has_value();
}

QList<AccessibilityDriver::Control> AccessibilityDriver::texts()
{
    const auto reply = ask({{QStringLiteral("op"), QStringLiteral("texts")}}, replyBudgetMs(0));
    return reply ? controls(*reply, QStringLiteral("nodes")) : QList<Control>();
}

void AccessibilityDriver::describeScreen()
{
    // The failure message is cut short; the whole screen goes to the log.
    const QString error = m_lastError;
    QStringList shown;
    for (const Control &control : texts())
        shown << control.role + QStringLiteral(" \"") + control.name + QStringLiteral("\"");
    qWarning("on screen: %s", qPrintable(shown.join(QStringLiteral(", "))));
    // texts() goes through ask() and may overwrite the error, so the one that led here is put
    // back.
    m_lastError = error;
}
