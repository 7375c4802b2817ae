#pragma once

#include "account/AccountSyncTrigger.h"
#include "engine/EngineStatus.h"
#include "engine/Localization.h"
#include "shell/panel/SourceSectionModel.h"
#include "shell/panel/TargetLanguageMenuModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class SupabaseAuthManager;

/**
 * @brief What one opening of the control panel shows and does: which face it shows, its texts in
 * the current interface language, its actions (start/stop, language, bringing the main window
 * forward, quit) and the usage upload at appearance and on a change of the signed-in user.
 *
 * Owns the models of the signed-in face's two sections (`sourceSection`, `languageSection`); the
 * source section goes through its appearance step again whenever the signed-in face is built anew
 * within one opening (after a sign-out and a sign-in).
 *
 * Made by the delegate for each opening and discarded with the panel. GUI thread only. The model and
 * the account manager are not owned and outlive the controller.
 */
class ControlPanelController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program for each opening")
    Q_PROPERTY(Face face READ face NOTIFY faceChanged)
    Q_PROPERTY(QString brandText READ brandText CONSTANT)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(EngineStatus loadingStatus READ loadingStatus CONSTANT)
    Q_PROPERTY(QString signedOutTitle READ signedOutTitle NOTIFY textsChanged)
    Q_PROPERTY(QString signedOutHint READ signedOutHint NOTIFY textsChanged)
    Q_PROPERTY(QString signedOutButton READ signedOutButton NOTIFY textsChanged)
    Q_PROPERTY(QString startStopText READ startStopText NOTIFY textsChanged)
    Q_PROPERTY(QString quitText READ quitText NOTIFY textsChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QVariantList languageButtons READ languageButtons CONSTANT)
    Q_PROPERTY(QString selectedLanguageCode READ selectedLanguageCode NOTIFY textsChanged)
    Q_PROPERTY(SourceSectionModel *sourceSection READ sourceSection CONSTANT)
    Q_PROPERTY(TargetLanguageMenuModel *languageSection READ languageSection CONSTANT)

public:
    /** @brief The panel's three faces. */
    enum class Face {
        /** @brief The stored sign-in is still being restored. */
        loading,
        signedOut,
        signedIn,
    };
    Q_ENUM(Face)

    /** @brief Brings the program's main window to the front (when there is one). */
    using ShowMainWindow = std::function<void()>;
    /** @brief Ends the program through its normal termination. */
    using Quit = std::function<void()>;

    ControlPanelController(AppState &state, SupabaseAuthManager &auth, ShowMainWindow showMainWindow, Quit quit,
        QObject *parent = nullptr);

    [[nodiscard]] Face face() const;
    [[nodiscard]] static QString brandText() { return QStringLiteral("QUENLITH"); }
    [[nodiscard]] static QString loadingText();
    [[nodiscard]] static EngineStatus loadingStatus() { return EngineStatus::connecting; }
    [[nodiscard]] QString signedOutTitle() const;
    [[nodiscard]] QString signedOutHint() const;
    [[nodiscard]] QString signedOutButton() const;
    /** @brief The main button's text: stop while a session runs, else start. */
    [[nodiscard]] QString startStopText() const;
    [[nodiscard]] QString quitText() const;
    [[nodiscard]] bool hasError() const;
    /** @brief "ERR  " and the engine's message exactly as written; empty without a message. */
    [[nodiscard]] QString errorText() const;
    /**
     * @brief The language switch, RU then EN: maps with "code", "tooltip" (fixed, whatever the
     * interface language) and "language" (a UILanguage). Constant, so that a switch animates the
     * buttons it has instead of making new ones; `selectedLanguageCode` tells which is chosen.
     */
    [[nodiscard]] static QVariantList languageButtons();
    /** @brief The code of the interface language's button: "RU" or "EN". */
    [[nodiscard]] QString selectedLanguageCode() const;

    [[nodiscard]] SourceSectionModel *sourceSection() const { return m_sourceSection.get(); }
    [[nodiscard]] TargetLanguageMenuModel *languageSection() const { return m_languageSection.get(); }

    /** @brief The tooltip of a language's button: "Русский" or "English". */
    [[nodiscard]] static QString languageTooltip(UILanguage language);

    /**
     * @brief The panel has appeared: starts one usage upload when signed in, and from now on one at
     * every change of the signed-in user to another present user. A second call does nothing.
     */
    Q_INVOKABLE void appeared();
    /** @brief The main button: starts or stops a session. */
    Q_INVOKABLE void toggle();
    /** @brief Switches the interface language to "ru" or "en"; any other code does nothing. */
    Q_INVOKABLE void selectLanguage(const QString &code);
    /** @brief Brings the main window forward (the signed-out face's button). */
    Q_INVOKABLE void openMainWindow();
    /** @brief Ends the program; its termination ends a running session. */
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void faceChanged();
    void textsChanged();
    void errorChanged();

private:
    AppState &m_state;
    SupabaseAuthManager &m_auth;
    ShowMainWindow m_showMainWindow;
    Quit m_quit;
    AccountSyncTrigger m_syncTrigger;
    std::unique_ptr<SourceSectionModel> m_sourceSection;
    std::unique_ptr<TargetLanguageMenuModel> m_languageSection;
    /** @brief The face last announced, to tell when the signed-in face is built anew. */
    Face m_face;
};
