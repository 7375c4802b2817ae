#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

#include <optional>

/**
 * @brief What a user sees of the running program and does with it, through its accessibility tree:
 * controls found by role and accessible name, pressed by real pointer clicks on the X server.
 *
 * Runs the atspi-driver helper for the test's whole life, so that each look at the tree does not
 * pay for a new connection to the accessibility bus. Every wait keeps the calling thread's event
 * loop running, since the local doubles the program talks to answer on it.
 *
 * Ownership: owns the helper process. Thread affinity: the thread that made it.
 */
class AccessibilityDriver
{
public:
    /** @brief One showing control as the tree reports it. */
    struct Control {
        QString role;
        QString name;
        QString description;
        bool checked = false;
        bool selected = false;
        /** @brief Its extent on the desktop, in X screen coordinates. */
        QRect rect;
        /** @brief The name of the top-level window it lies in. */
        QString window;
    };

    /**
     * @brief How a control's accessible name is compared with the one asked for; `description`
     * compares its accessible description instead.
     */
    enum class Match { exact, prefix, contains, description };

    AccessibilityDriver() = default;
    AccessibilityDriver(const AccessibilityDriver &) = delete;
    AccessibilityDriver &operator=(const AccessibilityDriver &) = delete;
    ~AccessibilityDriver();

    /** @brief Starts the helper at @p helperPath, looking at the accessible application named
     * @p application; false when it does not run. */
    bool start(const QString &helperPath, const QString &application = QStringLiteral("Quenlith"));

    /** @brief Every showing control of @p role named @p name, once at least one shows (none at the timeout). */
    [[nodiscard]] QList<Control> find(
        const QString &role, const QString &name, Match match = Match::exact, double seconds = 15);
    /** @brief Clicks the centre of the @p index-th such control; false when none shows in time. */
    bool press(const QString &role, const QString &name, Match match = Match::exact, double seconds = 15, int index = 0,
        int button = 1);
    /** @brief Waits until no such control shows; false when one still does after @p seconds. */
    bool gone(const QString &role, const QString &name, Match match = Match::exact, double seconds = 15);
    /** @brief Every showing control with a name or a description, in tree order. */
    [[nodiscard]] QList<Control> texts();

    /** @brief What went wrong last, for a failure message. */
    [[nodiscard]] const QString &lastError() const { return m_lastError; }

private:
    std::optional<QJsonObject> ask(const QJsonObject &command, int timeoutMs);
    [[nodiscard]] static QList<Control> controls(const QJsonObject &reply, const QString &key);
    /** @brief Logs what the screen shows, for a failure. */
    void describeScreen();

    QProcess m_helper;
    QString m_lastError;
};
