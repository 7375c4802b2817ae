/*
 * Joins the application state and the account manager into the properties and actions the panel
 * binds to. Getters compute their values on each read, so the constructor's main work is turning
 * the two objects' change signals into faceChanged, textsChanged and errorChanged. Actions go
 * straight to the state or to the callbacks passed in. The face last seen is kept only to notice
 * when the signed-in face comes back.
 */
#include "shell/panel/ControlPanelController.h"

#include "account/SupabaseAuthManager.h"
#include "engine/AppState.h"
#include "engine/EngineErrorText.h"
#include "engine/LocalizedText.h"
#include "theme/LanguageButtons.h"

#include <QVariantMap>

namespace {

// The panel's texts beside the engine's own table (Strings), Russian then English.
constexpr struct PanelTexts {
    LocalizedText signedOutTitle {u"Нужен аккаунт", u"Account required"};
    LocalizedText signedOutHint {u"Войдите или зарегистрируйтесь в основном окне Quenlith, чтобы начать перевод.",
        u"Log in or create an account in the main Quenlith window to start translating."};
    LocalizedText signedOutButton {u"ОТКРЫТЬ ВХОД", u"OPEN LOGIN"};
} kPanelTexts {};

} // namespace

// The initial face is computed in the initialiser list, where face() reads m_auth, so m_auth must
// stay declared before m_face.
ControlPanelController::ControlPanelController(
    AppState &state, SupabaseAuthManager &auth, ShowMainWindow showMainWindow, Quit quit, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_auth(auth)
    , m_showMainWindow(std::move(showMainWindow))
    , m_quit(std::move(quit))
    , m_syncTrigger(auth, [&state] { state.syncUsageWithAccount(); })
    , m_sourceSection(std::make_unique<SourceSectionModel>(state))
    , m_languageSection(std::make_unique<TargetLanguageMenuModel>(state))
    , m_face(face())
{
    // Either signal can alter what face() returns, so both lead to faceChanged, which may also
    // fire when the face turns out the same.
    connect(&m_auth, &SupabaseAuthManager::isCheckingSessionChanged, this, &ControlPanelController::faceChanged);
    connect(&m_auth, &SupabaseAuthManager::isAuthenticatedChanged, this, &ControlPanelController::faceChanged);
    // Connected before the view's bindings, so the section is reset before the face that shows it
    // is built.
    connect(this, &ControlPanelController::faceChanged, this, [this] {
        const Face shown = face();
        // Only a step into signedIn counts: loading or signedOut to signedIn resets the section,
        // signedIn to signedIn does not. An opening that starts signed in already has that face
        // stored, so no reset comes from here.
        if (shown == Face::signedIn && m_face != Face::signedIn)
            m_sourceSection->appear();
        m_face = shown;
    });
    // The language feeds two groups of properties: the texts, and the error line, which is
    // localised each time it is read. Both need announcing.
    connect(&m_state, &AppState::uiLanguageChanged, this, &ControlPanelController::textsChanged);
    connect(&m_state, &AppState::uiLanguageChanged, this, &ControlPanelController::errorChanged);
    // Needed for startStopText, which switches between the stop and start words.
    connect(&m_state, &AppState::isRunningChanged, this, &ControlPanelController::textsChanged);
    connect(&m_state, &AppState::errorMessageChanged, this, &ControlPanelController::errorChanged);
}

ControlPanelController::Face ControlPanelController::face() const
{
    // The running check wins over the sign-in flag, so neither other face shows until it ends.
    if (m_auth.isCheckingSession())
        return Face::loading;
    return m_auth.isAuthenticated() ? Face::signedIn : Face::signedOut;
}

QString ControlPanelController::loadingText()
{
    return QStringLiteral("•  •  •");
}

QString ControlPanelController::signedOutTitle() const
{
    return kPanelTexts.signedOutTitle.in(m_state.uiLanguage());
}

QString ControlPanelController::signedOutHint() const
{
    return kPanelTexts.signedOutHint.in(m_state.uiLanguage());
}

QString ControlPanelController::signedOutButton() const
{
    return kPanelTexts.signedOutButton.in(m_state.uiLanguage());
}

QString ControlPanelController::startStopText() const
{
    return m_state.isRunning() ? m_state.loc().stop : m_state.loc().start;
}

QString ControlPanelController::quitText() const
{
    return m_state.loc().quit;
}

bool ControlPanelController::hasError() const
{
    // The model clears the message to an empty text; an empty one is no message.
    return !m_state.errorMessage().isEmpty();
}

QString ControlPanelController::errorText() const
{
    // The prefix is added here, outside the localised message, and hasError() guards it so that no
    // bare prefix appears when there is no message.
    return hasError()
        ? QStringLiteral("ERR  ") + EngineErrorText::localized(m_state.errorMessage(), m_state.uiLanguage())
        : QString();
}

QVariantList ControlPanelController::languageButtons()
{
    return LanguageButtons::buttons();
}

QString ControlPanelController::selectedLanguageCode() const
{
    return LanguageButtons::code(m_state.uiLanguage());
}

QString ControlPanelController::languageTooltip(UILanguage language)
{
    return LanguageButtons::tooltip(language);
}

void ControlPanelController::appeared()
{
    m_syncTrigger.appeared();
}

void ControlPanelController::toggle()
{
    m_state.toggle();
}

void ControlPanelController::selectLanguage(const QString &code)
{
    // Button codes are upper case while the parser takes lower case, so "EN" becomes "en" first. A
    // code it does not recognise yields no value and the language stays.
    if (const auto language = uiLanguageFromRaw(code.toLower()))
        m_state.setUiLanguage(*language);
}

void ControlPanelController::openMainWindow()
{
    // Calling an empty std::function throws, so a controller made without this callback ignores
    // the button.
    if (m_showMainWindow)
        m_showMainWindow();
}

void ControlPanelController::quit()
{
    // Guarded in the same way as openMainWindow(): without a callback the request does nothing.
    if (m_quit)
        m_quit();
}
