/*
 * Makes the section's QML resources and types known once per process, then gives the engine passed
 * in its application icon provider. The two steps are guarded separately, so a second engine skips
 * the registration and still gets a provider.
 */
#include "shell/panel/SourceSectionQmlTypes.h"

#include "shell/panel/AppIconProvider.h"
#include "shell/panel/SourceSectionModel.h"
#include "shell/panel/SystemAppIconSource.h"
#include "shell/panel/TargetLanguageMenuModel.h"

#include "platform/desktop/SystemRunningApplications.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage, and
// the linker keeps this static library's QML only when it is named.
static void initSourceSectionResources()
{
    Q_INIT_RESOURCE(panel);
}

void registerSourceSectionQmlTypes(QQmlEngine &engine, std::shared_ptr<AppIconSource> icons)
{
    static std::once_flag once;
    std::call_once(once, [] {
        initSourceSectionResources();
        const char *uri = "Quenlith";
        qmlRegisterType<SourceSectionModel>(uri, 1, 0, "SourceSectionModel");
        qmlRegisterType<TargetLanguageMenuModel>(uri, 1, 0, "TargetLanguageMenuModel");
        const QString madeBySection = QStringLiteral("made by its section model");
        qmlRegisterUncreatableType<AppCardListModel>(uri, 1, 0, "AppCardListModel", madeBySection);
        qmlRegisterUncreatableType<BrowserTabListModel>(uri, 1, 0, "BrowserTabListModel", madeBySection);
    });
    // Leaves an existing provider in place, because adding another under the same id would replace
    // it; the icons passed in are then unused.
    if (engine.imageProvider(QStringLiteral("appicon")))
        return;
    if (!icons)
        icons = std::make_shared<SystemAppIconSource>(SystemRunningApplications::shared());
    // The engine takes ownership of the provider, so it is not deleted here.
    engine.addImageProvider(QStringLiteral("appicon"), new AppIconProvider(std::move(icons)));
}
