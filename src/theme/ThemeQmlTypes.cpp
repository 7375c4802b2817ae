/*
 * Publishes the theme's C++ classes and QML files under one module name and version. The
 * registration function first makes the embedded resources and the fonts available, then registers
 * the value types, the singletons and finally the types that QML can create.
 */
#include "theme/ThemeQmlTypes.h"

#include "theme/AnimatedAsciiZorv.h"
#include "theme/LanguageFlag.h"
#include "theme/PanelCardBorder.h"
#include "theme/SystemSymbols.h"
#include "theme/Theme.h"
#include "theme/ThemeFonts.h"
#include "theme/ZorvGlyph.h"
#include "theme/ZorvStatusView.h"

#include <QQmlEngine>
#include <QUrl>

namespace {

constexpr const char *uri = "Quenlith";
constexpr int major = 1;
constexpr int minor = 0;

} // namespace

// Outside any namespace: the macro declares the resource initialiser with external linkage. The
// QML files live in this static library's resources, which the linker keeps only when named.
static void initThemeResources()
{
    Q_INIT_RESOURCE(theme);
}

void registerThemeQmlTypes()
{
    initThemeResources();
    ThemeFonts::ensureLoaded();
    qRegisterMetaType<EngineStatus>();
    qRegisterMetaType<UILanguage>();

    // The callback runs when an engine first uses the singleton, so nothing is created here. The
    // object gets no parent because the engine deletes it.
    qmlRegisterSingletonType<Theme>(
        uri, major, minor, "Theme", [](QQmlEngine *, QJSEngine *) -> QObject * { return new Theme; });
    qmlRegisterSingletonType<SystemSymbols>(
        uri, major, minor, "Symbols", [](QQmlEngine *, QJSEngine *) -> QObject * { return new SystemSymbols; });
    qmlRegisterSingletonType<ThemeFonts>(
        uri, major, minor, "Fonts", [](QQmlEngine *, QJSEngine *) -> QObject * { return new ThemeFonts; });

    qmlRegisterType<ZorvGlyph>(uri, major, minor, "ZorvGlyph");
    qmlRegisterType<ZorvStatusView>(uri, major, minor, "ZorvStatusView");
    qmlRegisterType<LanguageFlag>(uri, major, minor, "LanguageFlag");
    qmlRegisterType<AnimatedAsciiZorv>(uri, major, minor, "AnimatedAsciiZorv");
    qmlRegisterType<PanelCardBorder>(uri, major, minor, "PanelCardBorder");
    // This type is a QML document, so it is registered by URL. The file is loaded only when the
    // type is used, so a path that does not match the resources shows up then, not here.
    qmlRegisterType(QUrl(QStringLiteral("qrc:/qt/qml/Quenlith/PanelCard.qml")), uri, major, minor, "PanelCard");
    qmlRegisterType(
        QUrl(QStringLiteral("qrc:/qt/qml/Quenlith/LanguageButton.qml")), uri, major, minor, "LanguageButton");
    qmlRegisterType(
        QUrl(QStringLiteral("qrc:/qt/qml/Quenlith/TextInputCursor.qml")), uri, major, minor, "TextInputCursor");
}
