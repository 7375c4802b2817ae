/*
 * Makes the subscription, payments and profile types known to QML by name and brings in the
 * resources that hold their pages, all in a single guarded step.
 */
#include "mainwindow/pages/PlansQmlTypes.h"

#include "mainwindow/dashboard/UpdateBannerModel.h"
#include "mainwindow/pages/PaymentsPageModel.h"
#include "mainwindow/pages/ProfileAvatarImage.h"
#include "mainwindow/pages/ProfilePageModel.h"
#include "mainwindow/pages/SubscriptionPageModel.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage.
static void initPlansResources()
{
    // Naming the resource set here makes the linker keep it when it sits in a static library.
    Q_INIT_RESOURCE(pages);
}

void registerPlansQmlTypes()
{
    static std::once_flag once;
    // A second caller that arrives during the first run waits until the registration is complete.
    std::call_once(once, [] {
        initPlansResources();
        const char *uri = "Quenlith";
        qmlRegisterType<SubscriptionPageModel>(uri, 1, 0, "SubscriptionPageModel");
        qmlRegisterType<PaymentsPageModel>(uri, 1, 0, "PaymentsPageModel");
        qmlRegisterType<ProfilePageModel>(uri, 1, 0, "ProfilePageModel");
        qmlRegisterType<UpdateBannerModel>(uri, 1, 0, "UpdateBannerModel");
        qmlRegisterType<ProfileAvatarImage>(uri, 1, 0, "ProfileAvatarImage");
    });
}
